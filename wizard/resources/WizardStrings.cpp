#include "wizard/resources/WizardStrings.h"

#include <QHash>

namespace ostrim::res {

QString loadString(int id) {
    static const QHash<int, const char*> table = {
        {IDS_WELCOME_TITLE, "Benvenuti alla configurazione guidata per dispositivi LAN Ostrim"},
        {IDS_WELCOME_SUBTITLE, "Questa procedura vi guiderà nell'installazione del dispositivo."},
        {IDS_DISCOVERY_TITLE, "Selezionare il dispositivo"},
        {IDS_DISCOVERY_SUBTITLE, "Collegare il dispositivo alla rete."},
        {IDS_SEARCHING, "Ricerca..."},
        {IDS_COLUMN_ADDRESS, "Indirizzo IP"},
        {IDS_COLUMN_MAC, "MAC Address"},
        {IDS_COLUMN_NAME, "Nome"},
        {IDS_COLUMN_PRODUCT, "Prodotto"},
        {IDS_NO_DEVICE_FOUND, "Nessun dispositivo trovato."},
        {IDS_NETWORK_TITLE, "Configurare le impostazioni di rete"},
        {IDS_NETWORK_SUBTITLE,
         "Inserire i seguenti dati per configurare il dispositivo per la vostra rete."},
        {IDS_BLANK, " "},
        {IDS_SUMMARY_TITLE, "Verifica della Configurazione"},
        {IDS_SUMMARY_SUBTITLE,
         "Verificare la configurazione prima di inviarla al dispositivo. I settaggi "
         "\n\rprecedenti verranno "
         "cancellati per applicare la nuova configurazione."},
        {IDS_SUMMARY_TEXT,
         "%s con il MAC address %s sarà configurato con le seguenti impostazioni:\r\n\r\n "
         "Parametri di "
         "Rete:\r\n    Indirizzo IP: %s\r\n    Subnet Mask: %s\r\n    Gateway Predefinito: %s "
         "\r\n"},
        {IDS_ADDRESS_BY_DHCP, "Indirizzo ottenuto via DHCP"},
        {IDS_SAVE_TITLE, "Salvataggio della configurazione"},
        {IDS_SAVE_SUBTITLE, "Le nuove impostazioni sono state salvate nel vostro dispositivo."},
        {IDS_RECONFIGURE, "Errore, riconfigurare il dispositivo!"},
        {IDS_SEND_FAILED,
         "Errore durante l'invio della configurazione al dispositivo.\r\nErrore Numero: %d\r\n "
         "Messaggio: "
         "%s\r\n"},
        {IDS_SAVE_PROBLEM, "Problema durante il salvataggio delle impostazioni nel dispositivo."},
        {IDS_SAVING_NETWORK, "Salvataggio delle impostazioni di rete nel dispositivo..."},
        {IDS_FINISH_TITLE, "Configurazione del dispositivo completata"},
        {IDS_FINISH_SUBTITLE, "Configurazione guidata completata con successo."},
        {IDS_RESTARTING, "Riavvio del dispositivo..."},
        {IDS_NO_NETWORK_CARD, "Nessuna scheda di rete disponibile per la ricerca."},
    };
    return QString::fromUtf8(table.value(id, ""));
}

} // namespace ostrim::res
