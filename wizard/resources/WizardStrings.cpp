/*
 * Maps each string id declared in WizardStrings.h to a source text and returns that text
 * translated for the running application. The id-to-text table is a function-local static built
 * once, on the first call. The texts in it are stored untranslated and only marked for extraction,
 * so the language in effect at the moment loadString is called decides what it returns.
 */
#include "wizard/resources/WizardStrings.h"

#include <QCoreApplication>
#include <QHash>
#include <QtGlobal>

#include "wizard/resources/WizardResources.h"

namespace ostrim::res {

// Looks up id in the table and translates the hit with QCoreApplication::translate under
// kTextContext. For example, IDS_SEARCHING (14) returns its text in the current language, or the
// source text itself when no translator supplies one.
QString loadString(int id) {
    // QT_TRANSLATE_NOOP leaves each literal unchanged and only marks it for the translation tools.
    // Its context string must stay identical to kTextContext, or the lookup below would miss the
    // translations. Texts with %s or %d are printf-style patterns, and a translation must keep
    // their placeholders in the same order and kind.
    static const QHash<int, const char*> table = {
        {IDS_WELCOME_TITLE,
         QT_TRANSLATE_NOOP("ostrim::res",
                           "Benvenuti alla configurazione guidata per dispositivi LAN Ostrim")},
        {IDS_WELCOME_SUBTITLE,
         QT_TRANSLATE_NOOP("ostrim::res",
                           "Questa procedura vi guiderà nell'installazione del dispositivo.")},
        {IDS_DISCOVERY_TITLE, QT_TRANSLATE_NOOP("ostrim::res", "Selezionare il dispositivo")},
        {IDS_DISCOVERY_SUBTITLE,
         QT_TRANSLATE_NOOP("ostrim::res", "Collegare il dispositivo alla rete.")},
        {IDS_SEARCHING, QT_TRANSLATE_NOOP("ostrim::res", "Ricerca...")},
        {IDS_COLUMN_ADDRESS, QT_TRANSLATE_NOOP("ostrim::res", "Indirizzo IP")},
        {IDS_COLUMN_MAC, QT_TRANSLATE_NOOP("ostrim::res", "MAC Address")},
        {IDS_COLUMN_NAME, QT_TRANSLATE_NOOP("ostrim::res", "Nome")},
        {IDS_COLUMN_PRODUCT, QT_TRANSLATE_NOOP("ostrim::res", "Prodotto")},
        {IDS_NO_DEVICE_FOUND, QT_TRANSLATE_NOOP("ostrim::res", "Nessun dispositivo trovato.")},
        {IDS_NETWORK_TITLE,
         QT_TRANSLATE_NOOP("ostrim::res", "Configurare le impostazioni di rete")},
        {IDS_NETWORK_SUBTITLE,
         QT_TRANSLATE_NOOP(
             "ostrim::res",
             "Inserire i seguenti dati per configurare il dispositivo per la vostra rete.")},
        {IDS_BLANK, " "},
        {IDS_SUMMARY_TITLE, QT_TRANSLATE_NOOP("ostrim::res", "Verifica della Configurazione")},
        {IDS_SUMMARY_SUBTITLE,
         QT_TRANSLATE_NOOP(
             "ostrim::res",
             "Verificare la configurazione prima di inviarla al dispositivo. I settaggi "
             "\n\rprecedenti verranno "
             "cancellati per applicare la nuova configurazione.")},
        {IDS_SUMMARY_TEXT,
         QT_TRANSLATE_NOOP(
             "ostrim::res",
             "%s con il MAC address %s sarà configurato con le seguenti impostazioni:\r\n\r\n "
             "Parametri di "
             "Rete:\r\n    Indirizzo IP: %s\r\n    Subnet Mask: %s\r\n    Gateway Predefinito: %s "
             "\r\n")},
        {IDS_ADDRESS_BY_DHCP, QT_TRANSLATE_NOOP("ostrim::res", "Indirizzo ottenuto via DHCP")},
        {IDS_SAVE_TITLE, QT_TRANSLATE_NOOP("ostrim::res", "Salvataggio della configurazione")},
        {IDS_SAVE_SUBTITLE,
         QT_TRANSLATE_NOOP("ostrim::res",
                           "Le nuove impostazioni sono state salvate nel vostro dispositivo.")},
        {IDS_RECONFIGURE,
         QT_TRANSLATE_NOOP("ostrim::res", "Errore, riconfigurare il dispositivo!")},
        {IDS_SEND_FAILED,
         QT_TRANSLATE_NOOP(
             "ostrim::res",
             "Errore durante l'invio della configurazione al dispositivo.\r\nErrore Numero: %d\r\n "
             "Messaggio: "
             "%s\r\n")},
        {IDS_SAVE_PROBLEM,
         QT_TRANSLATE_NOOP("ostrim::res",
                           "Problema durante il salvataggio delle impostazioni nel dispositivo.")},
        {IDS_SAVING_NETWORK,
         QT_TRANSLATE_NOOP("ostrim::res",
                           "Salvataggio delle impostazioni di rete nel dispositivo...")},
        {IDS_FINISH_TITLE,
         QT_TRANSLATE_NOOP("ostrim::res", "Configurazione del dispositivo completata")},
        {IDS_FINISH_SUBTITLE,
         QT_TRANSLATE_NOOP("ostrim::res", "Configurazione guidata completata con successo.")},
        {IDS_RESTARTING, QT_TRANSLATE_NOOP("ostrim::res", "Riavvio del dispositivo...")},
        {IDS_NO_NETWORK_CARD,
         QT_TRANSLATE_NOOP("ostrim::res", "Nessuna scheda di rete disponibile per la ricerca.")},
    };
    // An id with no entry, such as 5, yields the empty default, so the pointer is never null.
    const char* text = table.value(id, "");
    // An empty text becomes a null QString without calling translate. Every other text goes
    // through translate, including the single space of IDS_BLANK.
    return *text == '\0' ? QString() : QCoreApplication::translate(kTextContext, text);
}

} // namespace ostrim::res
