/*
 * Defines the wizard's six page templates. Each function builds its DialogTemplate once, on its
 * first call, as a function-local static, and returns the same object afterwards. Each control
 * gives an id, a kind, a text and four numbers for its place and size in dialog units, plus flags
 * and an icon id where set. QT_TRANSLATE_NOOP under the context "ostrim::res" only marks texts for
 * translation extraction; the Italian strings stay unchanged in the code.
 */
#include "wizard/resources/WizardResources.h"

#include <QtGlobal>

namespace ostrim::res {

using ui::ControlKind;
using ui::DialogTemplate;
using ui::kNoId;

namespace {
// The caption shared by every template; CWizardSheet also takes it from welcomeTemplate for the
// window title.
constexpr const char* kCaption =
    QT_TRANSLATE_NOOP("ostrim::res", "Configurazione guidata Ostrim Ethernet Device ");
}

const DialogTemplate& welcomeTemplate() {
    // IDC_WELCOME_ICON has no image here; CWelcomePage fills it on each activation. The two kNoId
    // icons show IDI_DEVICE beside the power and network texts.
    static const DialogTemplate t{
        IDD_WELCOME,
        kCaption,
        309,
        154,
        {
            {1000, ControlKind::Text,
             QT_TRANSLATE_NOOP(
                 "ostrim::res",
                 "Questa procedura guidata individuerà i dispositivi Ostrim presenti sulla rete, "
                 "permettendo di "
                 "configurare le impostazioni base di rete."),
             7, 7, 295, 16},
            {IDC_WELCOME_ICON, ControlKind::Icon, "", 7, 38, 20, 20},
            {1001, ControlKind::Text,
             QT_TRANSLATE_NOOP("ostrim::res", "Prima di continuare, assicurarsi che:"), 45, 38, 223,
             11},
            {kNoId, ControlKind::Icon, "", 38, 51, 20, 20, 0, IDI_DEVICE},
            {1002, ControlKind::Text,
             QT_TRANSLATE_NOOP(
                 "ostrim::res",
                 "Il dispositivo è collegato all'alimentazione come descritto nella documentazione "
                 "allegata."),
             63, 52, 239, 20},
            {kNoId, ControlKind::Icon, "", 38, 80, 20, 20, 0, IDI_DEVICE},
            {1003, ControlKind::Text,
             QT_TRANSLATE_NOOP("ostrim::res", "Il dispositivo è collegato alla rete come descritto "
                                              "nella documentazione allegata."),
             63, 80, 239, 28},
            {1005, ControlKind::Text,
             QT_TRANSLATE_NOOP("ostrim::res", "Premere Avanti per continuare"), 7, 139, 106, 8},
        },
        kTextContext,
    };
    // The reference stays valid for the whole run, since the object is static.
    return t;
}

const DialogTemplate& discoveryTemplate() {
    // Only the device list and the two buttons carry named ids; the numbered entries are plain
    // texts.
    static const DialogTemplate t{
        IDD_DISCOVERY,
        kCaption,
        309,
        154,
        {
            {1006, ControlKind::Text,
             QT_TRANSLATE_NOOP(
                 "ostrim::res",
                 "Dalla lista sottoindicata, selezionare il dispositivo che si intende "
                 "configurare.  "
                 "Identificare il "
                 "dispositivo basandosi sul MAC Address.  Una volta individuato il dispositivo, "
                 "premere Avanti"),
             7, 7, 295, 24},
            {1007, ControlKind::Text, QT_TRANSLATE_NOOP("ostrim::res", "Dispositivi trovati:"), 7,
             31, 83, 8},
            {IDC_DEVICE_LIST, ControlKind::ListView, "", 7, 42, 297, 85, ui::Border},
            {IDC_REFRESH, ControlKind::PushButton, QT_TRANSLATE_NOOP("ostrim::res", "&Aggiorna"),
             252, 132, 50, 14},
            {IDC_WEB, ControlKind::PushButton,
             QT_TRANSLATE_NOOP("ostrim::res", "Apri interfaccia WEB"), 8, 132, 75, 14},
        },
        kTextContext,
    };
    return t;
}

const DialogTemplate& networkSettingsTemplate() {
    // GroupStart on IDC_DHCP begins the radio group that IDC_FIXED joins, and the three IpAddress
    // fields sit inside the unnamed group box. This page and the finish page are 151 units high,
    // the others 154.
    static const DialogTemplate t{
        IDD_NETWORK_SETTINGS,
        kCaption,
        309,
        151,
        {
            {1011, ControlKind::Text,
             QT_TRANSLATE_NOOP(
                 "ostrim::res",
                 "Le impostazioni della rete possono essere assegnate automaticamente se disponete "
                 "del "
                 "servizio "
                 "DHCP.  In caso contrario, contattare l'amministratore di rete per ottenere le "
                 "impostazioni adeguate."),
             7, 7, 295, 26},
            {kNoId, ControlKind::GroupBox, "", 14, 58, 188, 68},
            {IDC_DHCP, ControlKind::RadioButton,
             QT_TRANSLATE_NOOP("ostrim::res",
                               "Ottenere l'indirizzo IP automaticamente usando il DHCP"),
             28, 44, 195, 10, ui::GroupStart},
            {IDC_FIXED, ControlKind::RadioButton,
             QT_TRANSLATE_NOOP("ostrim::res", "Utilizzare i seguenti settaggi IP"), 28, 58, 110,
             10},
            {1014, ControlKind::Text, QT_TRANSLATE_NOOP("ostrim::res", "Indirizzo IP:"), 33, 76, 58,
             8},
            {IDC_IP_ADDRESS, ControlKind::IpAddress, "", 103, 73, 80, 12},
            {1015, ControlKind::Text, QT_TRANSLATE_NOOP("ostrim::res", "Subnet Mask:"), 33, 90, 58,
             8},
            {IDC_SUBNET_MASK, ControlKind::IpAddress, "", 103, 88, 80, 12},
            {1016, ControlKind::Text, QT_TRANSLATE_NOOP("ostrim::res", "Gateway Predefinito:"), 33,
             104, 69, 8},
            {IDC_GATEWAY, ControlKind::IpAddress, "", 103, 103, 80, 12},
        },
        kTextContext,
    };
    return t;
}

const DialogTemplate& summaryTemplate() {
    // CSummaryPage::onInitDialog uses label id 1035 by number; IDC_REPORT is a read-only
    // multi-line edit that CSummaryPage fills on each activation.
    static const DialogTemplate t{
        IDD_SUMMARY,
        kCaption,
        309,
        154,
        {
            {1035, ControlKind::Text,
             QT_TRANSLATE_NOOP("ostrim::res", "Rapporto di configurazione"), 7, 7, 93, 8},
            {IDC_REPORT, ControlKind::Edit, "", 7, 17, 283, 116,
             ui::MultiLine | ui::ReadOnly | ui::VScroll | ui::Border},
            {1040, ControlKind::Text,
             QT_TRANSLATE_NOOP("ostrim::res", "Premere Avanti per inviare la configurazione"), 7,
             139, 153, 8},
        },
        kTextContext,
    };
    return t;
}

const DialogTemplate& saveSettingsTemplate() {
    // IDC_STATUS starts with a placeholder that showTexts replaces on activation; IDC_PROGRESS
    // gets its 0 to 100 range there too, and IDC_DETAIL shows the error report after a failed
    // restart.
    static const DialogTemplate t{
        IDD_SAVE_SETTINGS,
        kCaption,
        309,
        154,
        {
            {1041, ControlKind::Text,
             QT_TRANSLATE_NOOP(
                 "ostrim::res",
                 "Il salvataggio della configurazione può richiedere alcuni istanti.  Durante "
                 "questa "
                 "operazione il "
                 "vostro dispositivo verrà riavviato per applicare le nuove impostazioni.  Non "
                 "annullare questa "
                 "operazione."),
             7, 7, 295, 25},
            {IDC_STATUS, ControlKind::Text, QT_TRANSLATE_NOOP("ostrim::res", "StatusText"), 40, 35,
             230, 10},
            {IDC_PROGRESS, ControlKind::ProgressBar, "", 39, 49, 231, 14, ui::Border},
            // Taller than the original 28 units, so that the whole error report
            // (four lines and more when the device's text is long) can be read.
            {IDC_DETAIL, ControlKind::Text, "", 67, 72, 175, 64},
        },
        kTextContext,
    };
    return t;
}

const DialogTemplate& finishTemplate() {
    // IDC_FINISH_ICON is empty here; CFinishPage puts the information icon into it on activation.
    static const DialogTemplate t{
        IDD_FINISH,
        kCaption,
        309,
        151,
        {
            {IDC_FINISH_ICON, ControlKind::Icon, "", 7, 7, 20, 20},
            {1053, ControlKind::Text,
             QT_TRANSLATE_NOOP("ostrim::res", "Il vostro dispositivo è stato configurato con "
                                              "successo.  Premere Fine per chiudere "
                                              "la procedura "
                                              "guidata."),
             39, 7, 263, 25},
        },
        kTextContext,
    };
    return t;
}

} // namespace ostrim::res
