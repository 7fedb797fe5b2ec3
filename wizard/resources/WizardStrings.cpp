#include "WizardStrings.h"

#include <QHash>

namespace ostrim::res {

QString loadString(int id) {
    static const QHash<int, const char*> table = {
        {3, "Benvenuti alla configurazione guidata per dispositivi LAN Ostrim"},
        {4, "Questa procedura vi guiderà nell'installazione del dispositivo."},
        {11, "Selezionare il dispositivo"},
        {12, "Collegare il dispositivo alla rete."},
        {14, "Ricerca..."},
        {15, "Indirizzo IP"},
        {16, "MAC Address"},
        {17, "Nome"},
        {18, "Prodotto"},
        {19, "Nessun dispositivo trovato."},
        {20, "Configurare le impostazioni di rete"},
        {21, "Inserire i seguenti dati per configurare il dispositivo per la vostra rete."},
        {22, " "},
        {37, "Verifica della Configurazione"},
        {38, "Verificare la configurazione prima di inviarla al dispositivo. I settaggi "
             "\n\rprecedenti verranno "
             "cancellati per applicare la nuova configurazione."},
        {40, "%s con il MAC address %s sarà configurato con le seguenti impostazioni:\r\n\r\n "
             "Parametri di "
             "Rete:\r\n    Indirizzo IP: %s\r\n    Subnet Mask: %s\r\n    Gateway Predefinito: %s "
             "\r\n"},
        {41, "Indirizzo ottenuto via DHCP"},
        {42, "Salvataggio della configurazione"},
        {43, "Le nuove impostazioni sono state salvate nel vostro dispositivo."},
        {44, "Errore, riconfigurare il dispositivo!"},
        {48, "Errore durante l'invio della configurazione al dispositivo.\r\nErrore Numero: %d\r\n "
             "Messaggio: "
             "%s\r\n"},
        {50, "Problema durante il salvataggio delle impostazioni nel dispositivo."},
        {51, "Salvataggio delle impostazioni di rete nel dispositivo..."},
        {52, "Configurazione del dispositivo completata"},
        {53, "Configurazione guidata completata con successo."},
        {55, "Riavvio del dispositivo..."},
    };
    return QString::fromUtf8(table.value(id, ""));
}

} // namespace ostrim::res
