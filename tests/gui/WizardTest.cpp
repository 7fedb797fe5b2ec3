// The wizard driven as an operator drives it, against simulated device
// servers: mouse clicks on the real buttons and rows, keys to the widget that
// has the focus, the clipboard with Ctrl+V. Qt's own translations are not
// loaded here, so every Italian caption must be the program's own.
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>

#include "addp/src/internal.h"
#include "tests/gui/KeyScript.h"
#include "tests/gui/ModalOperator.h"
#include "tools/addp-sim/NamespaceGuard.h"
#include "tools/addp-sim/Simulator.h"
#include "ui/IpAddressEdit.h"
#include "ui/StaticControl.h"
#include "wizard/pages/CWizardSheet.h"
#include "wizard/pages/DevicePassword.h"
#include "wizard/pages/ProductLabel.h"
#include "wizard/resources/WizardResources.h"
#include "wizard/resources/WizardStrings.h"

using namespace ostrim;
using namespace std::chrono_literals;
using addp::sim::DeviceConfig;
using addp::sim::Mac;

namespace {

// Indexes of the wizard's pages in the order the sheet shows them. They are compared with
// sheet->currentIndex() and also index the array in pageOf(), so the order here must match both.
enum Page { Welcome, Discovery, NetworkSettings, Summary, SaveSettings, Finish };

// The two failure texts: the first for a failed network step, the second for a failed save or
// restart. Tests compare each of them whole, with the message box text or with the status label of
// the save page.
const QString kNetworkFailed = "Errore, riconfigurare il dispositivo!";
const QString kRestartFailed =
    "Problema durante il salvataggio delle impostazioni nel dispositivo.";

std::uint32_t ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// The last byte alone tells the simulated devices apart; tests read it back as
// state.selectedDevice.mac[5].
Mac macOf(std::uint8_t n) {
    return {0x02, 0x00, 0x00, 0x00, 0xA0, n};
}

// The same MAC as the device list's second column shows it, in upper-case hex with two digits, so
// n = 7 gives "02:00:00:00:A0:07".
QString macTextOf(std::uint8_t n) {
    return QString::asprintf("02:00:00:00:A0:%02X", n);
}

DeviceConfig device(std::uint8_t n, bool dhcp = false,
                    std::optional<std::string> product = std::nullopt, std::uint8_t hardware = 14) {
    DeviceConfig d;
    d.mac = macOf(n);
    d.ip = ip(("192.0.2." + std::to_string(19 + n)).c_str());
    d.mask = ip("255.255.255.0");
    d.gateway = ip("192.0.2.1");
    d.dhcp = dhcp;
    d.name = "Device " + std::to_string(n);
    d.hardwareType = hardware;
    d.productName = std::move(product);
    return d;
}

// The library's waits for handles opened while this lives.
class Waits {
public:
    // Sets both library timeouts at once. Because the values reach only handles opened while the
    // object lives, a test builds it before startSheet opens the wizard's handles.
    Waits(std::chrono::milliseconds query, std::chrono::milliseconds command) {
        addp::internal::Timings t;
        t.query_timeout = query;
        t.command_timeout = command;
        addp::internal::setTimings(t);
    }
    // Puts back default-constructed Timings so later tests run with the library's own waits.
    ~Waits() { addp::internal::setTimings({}); }
    // Not copyable, so the defaults are restored exactly once.
    Waits(const Waits&) = delete;
    Waits& operator=(const Waits&) = delete;
};

// A message box as the operator saw it.
struct Box {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Button captions in the order QMessageBox::buttons() returns them; tests compare the whole
    // list, for example {"Sì", "No"}.
    QStringList buttons;
};

// Reads the box, then clicks `answer` with the mouse.
ModalOperator::Step clickInBox(QMessageBox::StandardButton answer, QList<Box>* seen) {
    // The step keeps the `seen` pointer, so the list must outlive the modal it answers. In every
    // test the list is a local declared before the click that opens the box.
    return [answer, seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Any other modal, such as a password dialog where a box was expected, is recorded with a
        // marker text and closed. The modal loop ends, and the test then fails on the text it
        // compares.
        if (!box) {
            seen->append({modal->windowTitle(), "(not a message box)", {}, {}});
            modal->close();
            return;
        }
        // Everything is read before the click, because the click closes the box.
        Box b{box->windowTitle(), box->text(), box->icon(), {}};
        for (QAbstractButton* button : box->buttons()) {
            b.buttons << button->text();
        }
        seen->append(b);
        QAbstractButton* button = box->button(answer);
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

// The password dialog as the operator saw it.
struct PasswordView {
    QString title;
    QStringList labels;
    QString checkBox;
    // The state of the box as the dialog opened it, taken before this step clicks it.
    bool ticked = false;
    QStringList buttons;
    // True only when the widget with the focus is a QLineEdit inside this dialog.
    bool focusInField = false;
    bool masked = false;
    // The field's displayText(). With Password echo mode this holds mask characters, so tests
    // check that the typed text is absent from it.
    QString shownAfterTyping;
};

// Types `password` into the field that has the focus, ticks "Ricorda la
// password" with the mouse when asked, then ends with `finish`: keys
// ("<Enter>", "<Escape>") or a click on a button ("click:Annulla").
ModalOperator::Step answerPassword(const QString& password, bool tick, const QString& finish,
                                   QList<PasswordView>* seen) {
    // Captures password, tick, finish and the `seen` pointer by value; the step may run long after
    // answerPassword returns.
    return [=](QWidget* modal) {
        PasswordView view;
        view.title = modal->windowTitle();
        // Every label's text is collected, so a dialog with an extra label changes the list the
        // tests compare with {"Password:"}.
        for (const QLabel* label : modal->findChildren<QLabel*>()) {
            view.labels << label->text();
        }
        auto* box = modal->findChild<QCheckBox*>();
        view.checkBox = box ? box->text() : QString();
        view.ticked = box && box->isChecked();
        for (const QPushButton* button : modal->findChildren<QPushButton*>()) {
            view.buttons << button->text();
        }
        // The focus is read before typing, because the keys go to whatever widget has the focus.
        auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        view.focusInField = field && modal->isAncestorOf(field);
        view.masked = field && field->echoMode() == QLineEdit::Password;
        keyscript::type(password);
        view.shownAfterTyping = field ? field->displayText() : QString();
        // Clicking an already ticked box would untick it, so the click happens only when it is
        // needed. The click lands 6 pixels from the left edge at mid-height, near where the
        // indicator is drawn rather than on the caption text.
        if (tick && box && !box->isChecked()) {
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
        }
        // Recorded before finishing, because the finishing keys or click close the dialog.
        seen->append(view);
        // "click:" is six characters, so mid(6) is the caption, for example "Annulla". Captions
        // are matched exactly, ampersands included.
        if (finish.startsWith("click:")) {
            for (QPushButton* button : modal->findChildren<QPushButton*>()) {
                if (button->text() == finish.mid(6)) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            }
            modal->close(); // no such button: the test fails on what it expected
        } else {
            // Anything without the prefix is a key script, such as "<Enter>" or "<Escape>".
            keyscript::type(finish);
        }
    };
}

} // namespace

// Each private slot is one case run on a fresh simulator and sheet; the helpers below share the
// members, and cleanup() returns them to their initial state between cases.
class WizardTest : public QObject {
    Q_OBJECT

private slots:
    // Points QSettings for the native format and user scope at the temporary directory, so the
    // stored password that settings() reads and writes stays inside this run. If the directory
    // cannot be made, nothing else runs.
    void initTestCase() {
        QVERIFY(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QCoreApplication::setApplicationName("OstrimDeviceWiz");
    }

    // The sheet is destroyed before the simulator, which is the reverse of the order in which
    // startSheet builds them. The faults are then cleared so the next case gets its sockets again.
    void cleanup() {
        sheet.reset();
        sim.reset();
        addp::internal::setFaults({});
        // Only set by setLoopback(). It is set before the ip command runs, so the interface is
        // restored here even when a case stops partway.
        if (loopbackChanged) {
            // As tests/netns-run leaves it for the other cases.
            QCOMPARE(std::system("ip link set lo up multicast on"), 0);
            loopbackChanged = false;
        }
        // Removes a remembered password, so the next case starts with no value under kPasswordKey.
        settings().clear();
        // The sheet writes its choices into `state`, so resetting it gives the next case an
        // all-zero selectedDevice; nextNeedsAChosenDevice checks exactly that.
        state = WizardState{};
        opened.clear();
    }

    // ProductLabel keeps names it does not map. The mapping is case-sensitive, as the lower-case
    // "ostrim Connect Wi-SP" shows, and an empty name stays empty.
    void productLabels() {
        const QList<QPair<const char*, QString>> cases = {
            {"Ostrim Connect Wi-SP", "Ostrim Wi-Fi Device"},
            {"Ostrim Uno EM", "Ostrim LAN Device"},
            {"Ostrim Uno IA Net", "Ostrim LAN Device"},
            {"Ostrim Uno Term W", "Ostrim LAN Device"},
            {"Linea 8", "Linea 8"},
            {"ostrim Connect Wi-SP", "ostrim Connect Wi-SP"},
            {"", ""},
        };
        for (const auto& [name, label] : cases) {
            ADDPDeviceRecord r{};
            // The record is value-initialised and at most size-1 bytes are copied, so product_name
            // stays terminated even for a name that fills the field.
            std::strncpy(r.product_name, name, sizeof r.product_name - 1);
            QCOMPARE(ProductLabel(r), label);
        }
    }

    void welcomeOffersOnlyNext() {
        startSheet({});
        QCOMPARE(sheet->currentIndex(), int(Welcome));
        // Waits, because Next may become enabled only after the page has been activated.
        QTRY_VERIFY(sheet->nextButton()->isEnabled());
        QVERIFY(!sheet->backButton()->isEnabled());
        QVERIFY(sheet->finishButton()->isHidden());
        QVERIFY(sheet->cancelButton()->isEnabled());
        // The expected title ends with a space.
        QCOMPARE(sheet->windowTitle(), QString("Configurazione guidata Ostrim Ethernet Device "));
        QVERIFY(sheet->hasWatermark() && sheet->hasHeaderImage());
        // The welcome page's icon is the style's warning icon, which the control exposes as the
        // "systemIcon" property.
        QCOMPARE(pageOf(Welcome)
                     ->controlAs<ui::StaticControl>(res::IDC_WELCOME_ICON)
                     ->property("systemIcon")
                     .toInt(),
                 int(QStyle::SP_MessageBoxWarning));
        // Without Qt's Italian translations the captions are still the wizard's own.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
        QCOMPARE(sheet->backButton()->text(), QString("< &Indietro"));
        QCOMPARE(sheet->nextButton()->text(), QString("&Avanti >"));
        QCOMPARE(sheet->finishButton()->text(), QString("&Fine"));
        QCOMPARE(sheet->cancelButton()->text(), QString("Annulla"));
    }

    // The placeholder "Ricerca..." shows at once. The wait for "Nessun dispositivo trovato."
    // allows up to 17 seconds, longer than the page's own search time-out.
    void nothingFoundAfterTheSearchTimeOut() {
        startSheet({});
        pressNext(Discovery);
        QCOMPARE(rows(), QStringList{"Ricerca..."});
        QTRY_VERIFY(sheet->backButton()->isEnabled());
        QVERIFY(!sheet->nextButton()->isEnabled());
        QVERIFY(!webButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList{"Nessun dispositivo trovato."}, 17000);
        QVERIFY(!sheet->nextButton()->isEnabled());
        QVERIFY(!webButton()->isEnabled());

        // Enter with nothing to choose stays on the page, which stays up.
        QTest::mouseClick(deviceList()->viewport(), Qt::LeftButton);
        keys("<Enter>");
        QCOMPARE(sheet->currentIndex(), int(Discovery));
        QVERIFY(pageOf(Discovery)->isVisible());

        // Refresh starts a new search, and the placeholder is back before any event loop runs.
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QCOMPARE(rows(), QStringList{"Ricerca..."});
    }

    // Three devices, one on DHCP, one with its own product name and hardware type, and one named
    // "Ostrim Connect Wi-SP", cover each way a label is shown.
    void devicesAreListedAndTheClickedOneTaken() {
        startSheet({device(1, true), device(2, false, "Linea 8", 1),
                    device(3, false, "Ostrim Connect Wi-SP")});
        pressNext(Discovery);
        waitForDevices(3);
        // Rows are keyed by MAC (column 1) because the order of answers is not fixed. Columns 0, 2
        // and 3 hold the IP address, the name and the product label.
        QMap<QString, QStringList> byMac;
        for (int i = 0; i < 3; ++i) {
            const QTreeWidgetItem* row = deviceList()->topLevelItem(i);
            byMac[row->text(1)] = {row->text(0), row->text(2), row->text(3)};
        }
        QCOMPARE(byMac.size(), 3); // each device once, however many notifications came
        QCOMPARE(byMac[macTextOf(1)], (QStringList{"192.0.2.20", "Device 1", "Ostrim LAN Device"}));
        QCOMPARE(byMac[macTextOf(2)], (QStringList{"192.0.2.21", "Device 2", "Linea 8"}));
        QCOMPARE(byMac[macTextOf(3)],
                 (QStringList{"192.0.2.22", "Device 3", "Ostrim Wi-Fi Device"}));
        // Before any click, the first row is both current and selected, and that is enough to
        // enable Next and the web button.
        QCOMPARE(deviceList()->currentItem(), deviceList()->topLevelItem(0));
        QVERIFY(deviceList()->topLevelItem(0)->isSelected());
        QTRY_VERIFY(sheet->nextButton()->isEnabled());
        QVERIFY(webButton()->isEnabled());

        const QString chosenMac = deviceList()->topLevelItem(1)->text(1);
        clickRow(deviceList()->topLevelItem(1));
        // The search handle is taken before leaving the page, so it can be checked after Next has
        // closed it.
        ADDPHandle* searching = sheet->discovery.handle();
        pressNext(NetworkSettings);
        QCOMPARE(macText(state.selectedDevice), chosenMac);
        QCOMPARE(deviceList()->topLevelItemCount(), 0);
        QCOMPARE(ADDPGetLastError(searching), -1); // the handle was closed
        // Leaving the page also stops the search timer; otherwise it would fire on a page no
        // longer shown.
        QVERIFY(!pageOf(Discovery)->timerArmed(CDiscoveryPage::kSearchTimer));
    }

    void refreshSearchesAgain() {
        startSheet({device(1)});
        pressNext(Discovery);
        waitForDevices(1);
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QCOMPARE(rows(), QStringList{"Ricerca..."});
        QVERIFY(!webButton()->isEnabled());
        // Allows 3 seconds, because this device answers without delay.
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList{"192.0.2.20"}, 3000);
    }

    void nextNeedsAChosenDevice() {
        startSheet({device(1)});
        pressNext(Discovery);
        waitForDevices(1);
        QTRY_VERIFY(sheet->nextButton()->isEnabled());

        // Ctrl+click takes the selection away: Next goes off and nothing moves on.
        QTreeWidgetItem* row = deviceList()->topLevelItem(0);
        // Ctrl+click on the selected row deselects it, the one mouse gesture that leaves the list
        // with no selection.
        QTest::mouseClick(deviceList()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          deviceList()->visualItemRect(row).center());
        QVERIFY(deviceList()->selectedItems().isEmpty());
        QTRY_VERIFY(!sheet->nextButton()->isEnabled());
        keys("<Enter>");
        QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
        // pressButton goes to the sheet directly and bypasses the disabled button, but it is
        // refused as well.
        sheet->pressButton(ui::PSBTN_NEXT); // not even by program
        QCOMPARE(sheet->currentIndex(), int(Discovery));
        QVERIFY(pageOf(Discovery)->isVisible());
        // An all-zero record means no device was ever copied into state. This holds because
        // cleanup() resets state to a fresh WizardState.
        const ADDPDeviceRecord zero{};
        QVERIFY(std::memcmp(&state.selectedDevice, &zero, sizeof zero) == 0);

        // Clicking the same row again selects it and re-enables Next.
        clickRow(row);
        QTRY_VERIFY(sheet->nextButton()->isEnabled());
        keys("<Enter>");
        QTRY_COMPARE(sheet->currentIndex(), int(NetworkSettings));
        QCOMPARE(macText(state.selectedDevice), macTextOf(1));
    }

    void webButtonAsksThenOpensTheDevicePage() {
        startSheet({device(1)});
        pressNext(Discovery);
        waitForDevices(1);
        QList<Box> boxes;
        // Each then() queues one step for the next modal. It is queued before the click because
        // the click does not return until the box is closed.
        ModalOperator op;
        op.then(clickInBox(QMessageBox::No, &boxes));
        QTest::mouseClick(webButton(), Qt::LeftButton);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].caption, QString("OstrimDeviceWiz"));
        QCOMPARE(
            boxes[0].text,
            QString::fromUtf8(
                "Attenzione! Per aprire la pagina WEB è necessario che\nil dispositivo sia nella "
                "stessa sottorete del computer in uso.\n\nAprire la pagina WEB di "
                "configurazione?"));
        QCOMPARE(boxes[0].buttons, (QStringList{QString::fromUtf8("Sì"), "No"}));
        QVERIFY(opened.isEmpty());
        // Declining leaves state without a device, so a "No" has no effect on the wizard.
        QCOMPARE(state.selectedDevice.mac[5], 0);

        op.then(clickInBox(QMessageBox::Yes, &boxes));
        QTest::mouseClick(webButton(), Qt::LeftButton);
        QCOMPARE(boxes.size(), 2);
        // The URL is built from the device's IP address with a trailing slash; opened holds it
        // because openSheet replaced openUrl.
        QCOMPARE(opened, QList<QUrl>{QUrl("http://192.0.2.20/")});
        QCOMPARE(state.selectedDevice.mac[5], 1);
    }

    void placeholderRowsAreNeverTakenForADevice() {
        // A device that answers after the search time-out lands below the
        // placeholder, which cannot be chosen.
        DeviceConfig late = device(4);
        // The 15.5 second delay falls after the page has shown "Nessun dispositivo trovato." and
        // within the 17 second wait, so the device's row is appended second.
        late.answerDelay = 15500ms;
        startSheet({late});
        pressNext(Discovery);
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList{"Nessun dispositivo trovato."}, 17000);
        // The placeholder row is kept, and the late device is added below it rather than replacing
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(deviceList()->topLevelItemCount(), 2, 3000);
        QCOMPARE(rows().first(), QString("Nessun dispositivo trovato."));
        QVERIFY(deviceList()->selectedItems().isEmpty());
        clickRow(deviceList()->topLevelItem(0));
        QVERIFY(deviceList()->selectedItems().isEmpty());
        // The late answer enables the web button even though nothing is selected.
        QTRY_VERIFY(webButton()->isEnabled());
        QVERIFY(!sheet->nextButton()->isEnabled());

        // The web button has no device to ask about.
        QList<Box> boxes;
        ModalOperator op;
        op.then(clickInBox(QMessageBox::Yes, &boxes));
        QTest::mouseClick(webButton(), Qt::LeftButton);
        // No box opens, so the queued step is never used.
        QVERIFY(boxes.isEmpty());
        QVERIFY(opened.isEmpty());
        keys("<Enter>");
        QCOMPARE(sheet->currentIndex(), int(Discovery));

        // The device row below it can be.
        clickRow(deviceList()->topLevelItem(1));
        pressNext(NetworkSettings);
        QCOMPARE(state.selectedDevice.mac[5], 4);
    }

    // A computer with no address to search from (lo down in the test's own
    // namespace): the page says so at once, not after the search time-out,
    // and "Aggiorna" tries again. Loopback brought up as the kernel does,
    // without the MULTICAST flag, then finds the device.
    void noNetworkCardIsNamedAndRefreshSearchesAgain() {
        // The loopback interface goes down before the sheet opens, and no simulator is started, so
        // the first search has no interface to use.
        setLoopback("down");
        openSheet();
        pressNext(Discovery);
        const QStringList noCard{"Nessuna scheda di rete disponibile per la ricerca."};
        // Uses a plain QTRY_COMPARE and not the long search time-out, because the message must
        // appear at once.
        QTRY_COMPARE(rows(), noCard);
        // Readable whole, not cut at the first column's width.
        QVERIFY(deviceList()->visualRect(deviceList()->model()->index(0, 0)).width() >
                deviceList()->fontMetrics().horizontalAdvance(noCard.first()));
        // With no interface the page does not wait, so its search timer stays off.
        QVERIFY(!pageOf(Discovery)->timerArmed(CDiscoveryPage::kSearchTimer));
        QVERIFY(!webButton()->isEnabled());
        QTRY_VERIFY(sheet->backButton()->isEnabled());
        QVERIFY(!sheet->nextButton()->isEnabled());
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QCOMPARE(rows(), QStringList{"Ricerca..."});
        // Each refresh tries again and reports the same message while loopback is down.
        QTRY_COMPARE(rows(), noCard);

        // The simulator is started only once loopback is back up.
        setLoopback("up");
        startSimulator({device(1)});
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        waitForDevices(1);
        QCOMPARE(rows(), QStringList{"192.0.2.20"});
        QTRY_VERIFY(sheet->nextButton()->isEnabled());
        QVERIFY(webButton()->isEnabled());
    }

    // chooseDevice(1, 2) picks the DHCP device from two, so the page must show that device's mode
    // and addresses, not another's.
    void networkSettingsFollowTheDevice() {
        startSheet({device(1, true), device(2, false)});
        chooseDevice(1, 2);
        QVERIFY(radio(res::IDC_DHCP)->isChecked());
        // getMode() gives 0 here, while the DHCP radio is checked.
        QCOMPARE(sheet->networkSettings.getMode(), 0);
        for (int id : {res::IDC_IP_ADDRESS, res::IDC_SUBNET_MASK, res::IDC_GATEWAY}) {
            QVERIFY(!ipField(id)->isEnabled());
        }
        QCOMPARE(ipField(res::IDC_IP_ADDRESS)->text(), QString("192.0.2.20"));
        QCOMPARE(ipField(res::IDC_SUBNET_MASK)->text(), QString("255.255.255.0"));
        QCOMPARE(ipField(res::IDC_GATEWAY)->text(), QString("192.0.2.1"));

        // Fixed settings on a DHCP device start from its current values; a
        // field emptied with Backspace is stored as 0.0.0.0.
        QTest::mouseClick(radio(res::IDC_FIXED), Qt::LeftButton, Qt::NoModifier,
                          QPoint(6, radio(res::IDC_FIXED)->height() / 2));
        QVERIFY(radio(res::IDC_FIXED)->isChecked());
        QVERIFY(ipField(res::IDC_IP_ADDRESS)->isEnabled());
        // Tab moves from the radio to the IP field, and the dotted address fills it. Two more Tabs
        // reach the gateway field, and End puts the cursor after its last digit.
        keys("<Tab>198.51.100.7<Tab><Tab><End>");
        keys(QString("<Backspace>").repeated(int(QString("192.0.2.1").size())));
        QVERIFY(ipField(res::IDC_GATEWAY)->isBlank());
        pressNext(Summary);
        QCOMPARE(state.useDhcp, 0);
        QCOMPARE(state.newIpAddress, ip("198.51.100.7"));
        QCOMPARE(state.newSubnetMask, ip("255.255.255.0"));
        QCOMPARE(state.newGateway, ip("0.0.0.0"));

        // Back shows the device's own values again; DHCP leaves the fixed values alone.
        pressBack(NetworkSettings);
        QCOMPARE(ipField(res::IDC_IP_ADDRESS)->text(), QString("192.0.2.20"));
        QVERIFY(radio(res::IDC_DHCP)->isChecked());
        pressNext(Summary);
        QCOMPARE(state.useDhcp, 1);
        QCOMPARE(state.newIpAddress, ip("198.51.100.7"));
    }

    // Device 1 has fixed settings and device 2 uses DHCP, so the radio that takes the focus can be
    // checked for both modes.
    void tabOrderFollowsThePage() {
        startSheet({device(1, false), device(2, true)});
        reachNetworkSettingsByKeyboard(1, 2);
        // The pair is one tab stop, the chosen one; Tab then goes through the fields.
        QCOMPARE(QApplication::focusWidget(), radio(res::IDC_FIXED));
        // Tab reaches the first part of each address field, so each field is a single stop going
        // forward.
        const QList<QWidget*> forward = {ipField(res::IDC_IP_ADDRESS)->part(0),
                                         ipField(res::IDC_SUBNET_MASK)->part(0),
                                         ipField(res::IDC_GATEWAY)->part(0)};
        for (QWidget* expected : forward) {
            keys("<Tab>");
            QCOMPARE(QApplication::focusWidget(), expected);
        }
        // Three Shift+Tabs go back through the three fields to the radio.
        keys("<ShiftTab><ShiftTab><ShiftTab>");
        QCOMPARE(QApplication::focusWidget(), radio(res::IDC_FIXED));
        // Shift+Tab from the chosen radio leaves the page and skips the other radio.
        keys("<ShiftTab>");
        QVERIFY(QApplication::focusWidget() != radio(res::IDC_DHCP));
        QVERIFY(!pageOf(NetworkSettings)->isAncestorOf(QApplication::focusWidget()));

        // The arrow keys move between the two choices and choose.
        QTest::mouseClick(radio(res::IDC_FIXED), Qt::LeftButton, Qt::NoModifier,
                          QPoint(6, radio(res::IDC_FIXED)->height() / 2));
        keys("<Up>");
        QCOMPARE(QApplication::focusWidget(), radio(res::IDC_DHCP));
        QVERIFY(radio(res::IDC_DHCP)->isChecked());
        QVERIFY(!ipField(res::IDC_IP_ADDRESS)->isEnabled());
        // With DHCP chosen the fields are disabled and take no focus, so Tab leaves the page.
        keys("<Tab>"); // the fields are off: out of the page
        QVERIFY(!pageOf(NetworkSettings)->isAncestorOf(QApplication::focusWidget()));
        keys("<ShiftTab>");
        QCOMPARE(QApplication::focusWidget(), radio(res::IDC_DHCP));
        keys("<Down>");
        QVERIFY(radio(res::IDC_FIXED)->isChecked());
        QVERIFY(ipField(res::IDC_IP_ADDRESS)->isEnabled());
        keys("<Tab>");
        QCOMPARE(QApplication::focusWidget(), ipField(res::IDC_IP_ADDRESS)->part(0));
        // Enter inside an address field acts as Next.
        keys("<Enter>");
        QTRY_COMPARE(sheet->currentIndex(), int(Summary));
        QCOMPARE(state.useDhcp, 0);

        // A device on DHCP: its choice is the tab stop.
        pressBack(NetworkSettings);
        pressBack(Discovery);
        waitForDevices(2);
        clickRow(rowOf(macTextOf(2)));
        QTRY_VERIFY(sheet->nextButton()->isEnabled()); // as the operator sees it
        keys("<Enter>");
        QTRY_COMPARE(sheet->currentIndex(), int(NetworkSettings));
        QCOMPARE(QApplication::focusWidget(), radio(res::IDC_DHCP));
    }

    void summaryReportsByteForByte() {
        ADDPDeviceRecord record{};
        // The last MAC byte is 7, which the report shows as ":07".
        std::memcpy(record.mac, macOf(7).data(), 6);
        std::strcpy(record.product_name, "Linea 8");
        WizardState fixed;
        fixed.selectedDevice = record;
        fixed.newIpAddress = ip("192.0.2.50");
        fixed.newSubnetMask = ip("255.255.255.0");
        fixed.newGateway = ip("192.0.2.1");
        // The report uses CRLF line breaks, three indented settings lines, and a space after the
        // gateway value.
        QCOMPARE(
            CSummaryPage::buildReport(fixed),
            QString::fromUtf8(
                "Linea 8 con il MAC address 02:00:00:00:A0:07 sarà configurato con le seguenti "
                "impostazioni:\r\n\r\n Parametri di Rete:\r\n    Indirizzo IP: 192.0.2.50\r\n"
                "    Subnet Mask: 255.255.255.0\r\n    Gateway Predefinito: 192.0.2.1 \r\n"));
        // Only useDhcp and the product name change. The fixed addresses stay in the state, yet all
        // three lines say DHCP, and the product name is shown through ProductLabel as "Ostrim LAN
        // Device".
        WizardState dhcp = fixed;
        dhcp.useDhcp = 1;
        std::strcpy(dhcp.selectedDevice.product_name, "Ostrim Uno EM");
        QCOMPARE(
            CSummaryPage::buildReport(dhcp),
            QString::fromUtf8(
                "Ostrim LAN Device con il MAC address 02:00:00:00:A0:07 sarà configurato con le "
                "seguenti impostazioni:\r\n\r\n Parametri di Rete:\r\n    Indirizzo IP: Indirizzo "
                "ottenuto via DHCP\r\n    Subnet Mask: Indirizzo ottenuto via DHCP\r\n    Gateway "
                "Predefinito: Indirizzo ottenuto via DHCP \r\n"));

        // The page shows the report of the current state.
        startSheet({device(1, true)});
        chooseDevice(1, 1);
        pressNext(Summary);
        // The page is checked with "\n" where buildReport writes "\r\n", because the text is read
        // back through toPlainText().
        QVERIFY(report().startsWith("Ostrim LAN Device con il MAC address 02:00:00:00:A0:01"));
        QVERIFY(report().contains("    Gateway Predefinito: Indirizzo ottenuto via DHCP \n"));
    }

    // The three fields typed as an operator types them, to the bytes the
    // device receives.
    void typedAddressesReachTheDevice_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("dotted, from field to field with Tab") << "dotted";
        QTest::newRow("numbers separated by blanks") << "blanks";
        // Each row names a value of `how` that enterAddress() understands.
        QTest::newRow("number by number, each selected with the mouse") << "mouse";
        QTest::newRow("pasted with Ctrl+V") << "paste";
    }
    void typedAddressesReachTheDevice() {
        QFETCH(QString, how);
        // A 300 ms query wait with 100 ms of silence after the restart means the device answers
        // the first poll after the restart, which keeps the case short.
        Waits waits(300ms, 3000ms);
        addp::sim::Options options;
        options.restartSilence = 100ms;
        startSheet({device(1)}, options);
        // Reached by keyboard, so each later Tab starts from the focused radio.
        reachNetworkSettingsByKeyboard(1, 1);
        const QList<QPair<int, QString>> fields = {{res::IDC_IP_ADDRESS, "10.1.2.3"},
                                                   {res::IDC_SUBNET_MASK, "255.255.0.0"},
                                                   {res::IDC_GATEWAY, "10.1.0.1"}};
        for (const auto& [id, value] : fields) {
            enterAddress(ipField(id), value, how);
        }
        keys("<Enter>");
        QTRY_COMPARE(sheet->currentIndex(), int(Summary));
        // The report must show exactly what was typed before the settings are sent.
        QVERIFY(report().contains("    Indirizzo IP: 10.1.2.3\n"));
        QVERIFY(report().contains("    Subnet Mask: 255.255.0.0\n"));
        QVERIFY(report().contains("    Gateway Predefinito: 10.1.0.1 \n"));
        keys("<Enter>");
        // Allows 10 seconds for sending the settings and restarting the device.
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
        // The device's configuration as the simulator now holds it, after the wizard wrote it.
        const auto configured = sim->device(macOf(1));
        QCOMPARE(configured->ip, ip("10.1.2.3"));
        QCOMPARE(configured->mask, ip("255.255.0.0"));
        QCOMPARE(configured->gateway, ip("10.1.0.1"));
        QVERIFY(!configured->dhcp);
        QTRY_VERIFY(sheet->finishButton()->isEnabled());
        // Enter on the last page closes the sheet as Accepted, like a click on Finish.
        keys("<Enter>");
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Accepted));
    }

    void fixedSettingsAppliedAndTheDeviceBackAtTheThirdPoll() {
        Waits waits(400ms, 3000ms);
        addp::sim::Options options;
        // With a 400 ms wait per poll and 600 ms of silence, the first two polls get no answer and
        // the third does.
        options.restartSilence = 600ms; // polls at about 0 and 400 ms go unanswered
        startSheet({device(1)}, options);
        chooseDevice(1, 1);
        QLineEdit* first = ipField(res::IDC_IP_ADDRESS)->part(0);
        QTest::mouseClick(first, Qt::LeftButton);
        // SelectAll replaces the first part's text, and the whole dotted address is typed from
        // there.
        keys("<SelectAll>198.51.100.5");
        pressNext(Summary);
        pressNext(SaveSettings);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
        // The save page starts at 0 and stands at 25 before any poll. Each poll that goes
        // unanswered adds one, giving 26 and 27, and the answer to the third poll jumps to 100.
        QCOMPARE(progress, (QList<int>{0, 25, 26, 27, 100}));
        const auto configured = sim->device(macOf(1));
        QCOMPARE(configured->ip, ip("198.51.100.5"));
        QVERIFY(!configured->dhcp);
        QTRY_VERIFY(sheet->finishButton()->isVisible() && sheet->finishButton()->isEnabled());
        // Back stays disabled once the settings are saved.
        QVERIFY(!sheet->backButton()->isEnabled());

        QTest::mouseClick(sheet->finishButton(), Qt::LeftButton);
        QCOMPARE(sheet->result(), int(QDialog::Accepted));
        QVERIFY(!sheet->isVisible());
    }

    void dhcpAppliedWithTheSwitchOn() {
        Waits waits(300ms, 3000ms);
        addp::sim::Options options;
        options.restartSilence = 100ms;
        startSheet({device(1, false)}, options);
        chooseDevice(1, 1);
        QTest::mouseClick(radio(res::IDC_DHCP), Qt::LeftButton, Qt::NoModifier,
                          QPoint(6, radio(res::IDC_DHCP)->height() / 2));
        QVERIFY(radio(res::IDC_DHCP)->isChecked());
        pressNext(Summary);
        pressNext(SaveSettings);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
        const auto configured = sim->device(macOf(1));
        QVERIFY(configured->dhcp);
        QCOMPARE(configured->ip, device(1).ip); // no fixed values were sent
    }

    // Escape is Cancel and Enter is Next (or Finish) wherever the focus is;
    // no key hides a page.
    void enterAndEscapeActOnTheWizard_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("key");
        // A value of -1 means the sheet must close as Rejected; any other value is the Page index
        // expected after the key.
        QTest::addColumn<int>("after"); // -1: the wizard closed

        // The focus column names a place for placeFocus(); an empty value leaves the focus where
        // the page put it.
        QTest::newRow("Escape on the welcome page") << int(Welcome) << ""
                                                    << "<Escape>" << -1;
        QTest::newRow("Escape in the device list") << int(Discovery) << "list"
                                                   << "<Escape>" << -1;
        QTest::newRow("Escape on the refresh button") << int(Discovery) << "refresh"
                                                      << "<Escape>" << -1;
        QTest::newRow("Escape on a choice") << int(NetworkSettings) << "radio"
                                            << "<Escape>" << -1;
        QTest::newRow("Escape in an address field") << int(NetworkSettings) << "address"
                                                    << "<Escape>" << -1;
        QTest::newRow("Escape in the report") << int(Summary) << "report"
                                              << "<Escape>" << -1;
        QTest::newRow("Escape on the Back button") << int(Summary) << "backButton"
                                                   << "<Escape>" << -1;
        QTest::newRow("Enter on the welcome page") << int(Welcome) << ""
                                                   << "<Enter>" << int(Discovery);
        QTest::newRow("Enter in the device list") << int(Discovery) << "list"
                                                  << "<Enter>" << int(NetworkSettings);
        QTest::newRow("Enter on a choice") << int(NetworkSettings) << "radio"
                                           << "<Enter>" << int(Summary);
        QTest::newRow("Enter in an address field") << int(NetworkSettings) << "address"
                                                   << "<Enter>" << int(Summary);
        QTest::newRow("Enter in the report") << int(Summary) << "report"
                                             << "<Enter>" << int(SaveSettings);
    }
    // The >= checks stack up, so a later page is reached through every earlier one in order.
    void enterAndEscapeActOnTheWizard() {
        QFETCH(int, page);
        QFETCH(QString, focus);
        QFETCH(QString, key);
        QFETCH(int, after);
        Waits waits(300ms, 3000ms);
        addp::sim::Options options;
        options.restartSilence = 100ms;
        startSheet({device(1)}, options);
        if (page >= Discovery) {
            pressNext(Discovery);
            waitForDevices(1);
        }
        if (page >= NetworkSettings) {
            clickRow(deviceList()->topLevelItem(0));
            pressNext(NetworkSettings);
        }
        if (page >= Summary) {
            pressNext(Summary);
        }
        // placeFocus() also checks that the focus really landed where the row names.
        placeFocus(focus);
        if (after >= 0) { // the operator presses Enter once Next shows enabled
            QTRY_VERIFY(sheet->nextButton()->isEnabled());
        }
        keys(key);
        if (after < 0) {
            QVERIFY(!sheet->isVisible());
            QCOMPARE(sheet->result(), int(QDialog::Rejected));
            return;
        }
        QTRY_COMPARE(sheet->currentIndex(), after);
        QVERIFY(sheet->isVisible());
        // The page must be shown as well as indexed; no key may hide it.
        QVERIFY(pageOf(Page(after))->isVisible());
    }

    void enterOnTheFinishPageFinishes() {
        Waits waits(300ms, 3000ms);
        addp::sim::Options options;
        options.restartSilence = 100ms;
        startSheet({device(1)}, options);
        chooseDevice(1, 1);
        pressNext(Summary);
        pressNext(SaveSettings);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
        QTRY_VERIFY(sheet->finishButton()->isEnabled());
        // Some widget has the focus, so the Enter key has a receiver in this window.
        QVERIFY(QApplication::focusWidget());
        keys("<Enter>");
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Accepted));
    }

    // A device whose password is not the one in the settings refuses the
    // network step; the operator types its password.
    void aRefusedPasswordCanBeTyped_data() {
        // dhcp selects the DHCP radio before saving.
        QTest::addColumn<bool>("dhcp");
        // Each answer: "typed|tick|finish", finish being keys or "click:BUTTON".
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("configured");
        // An empty value also stands for no setting at all, because a missing value's toString()
        // is empty.
        QTest::addColumn<QString>("remembered"); // the setting afterwards; empty: none

        QTest::newRow("typed and taken, Enter is OK")
            << false << QStringList{"segreta||<Enter>"} << true << "";
        QTest::newRow("typed, taken and remembered")
            << false << QStringList{"segreta|tick|<Enter>"} << true << "segreta";
        QTest::newRow("OK with the mouse, on DHCP")
            << true << QStringList{"segreta||click:OK"} << true << "";
        // The first, wrong answer ticks the box and the second does not, and the correct password
        // is the one remembered.
        QTest::newRow("a wrong password asks again")
            << false << QStringList{"sbagliata|tick|<Enter>", "segreta||<Enter>"} << true
            << "segreta";
        // Annulla ends the step with the network error box, and the sheet closes as Rejected.
        QTest::newRow("Annulla ends as before")
            << false << QStringList{"segreta|tick|click:Annulla"} << false << "";
        QTest::newRow("Escape is Annulla") << false << QStringList{"|tick|<Escape>"} << false << "";
        QTest::newRow("a wrong password, then Annulla")
            << false << QStringList{"sbagliata|tick|<Enter>", "|tick|click:Annulla"} << false << "";
    }
    void aRefusedPasswordCanBeTyped() {
        QFETCH(bool, dhcp);
        QFETCH(QStringList, answers);
        QFETCH(bool, configured);
        QFETCH(QString, remembered);
        Waits waits(300ms, 3000ms);
        addp::sim::Options options;
        options.restartSilence = 100ms;
        DeviceConfig guarded = device(1);
        // The device's password differs from the empty setting, so the first request is refused
        // and the dialog opens.
        guarded.password = "segreta";
        startSheet({guarded}, options);
        chooseDevice(1, 1);
        if (dhcp) {
            QTest::mouseClick(radio(res::IDC_DHCP), Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, radio(res::IDC_DHCP)->height() / 2));
        }
        pressNext(Summary);

        QList<PasswordView> views;
        QList<Box> boxes;
        ModalOperator op;
        for (const QString& answer : answers) {
            // Each answer has exactly two '|', so parts[2] always exists; an empty first part
            // types nothing.
            const QStringList parts = answer.split('|');
            // All the steps are queued before the click that starts saving, one for each dialog in
            // the order they are expected.
            op.then(answerPassword(parts[0], parts[1] == "tick", parts[2], &views));
        }
        // When the operator gives up, an error box follows the last dialog, and it is answered
        // with OK.
        if (!configured) {
            op.then(clickInBox(QMessageBox::Ok, &boxes));
        }
        // pressNext waits for the save page, while the queued steps answer the dialogs as they
        // open.
        pressNext(SaveSettings);
        if (configured) {
            QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
            QCOMPARE(sim->device(macOf(1))->dhcp, dhcp);
            QVERIFY(boxes.isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!sheet->isVisible(), 10000);
            QCOMPARE(sheet->result(), int(QDialog::Rejected));
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].caption, QString("Errore"));
            QCOMPARE(boxes[0].text, kNetworkFailed);
            QCOMPARE(boxes[0].icon, QMessageBox::Critical);
            QCOMPARE(boxes[0].buttons, QStringList{"OK"});
        }
        // Every queued step was used, so no expected window failed to appear.
        QVERIFY(op.done());
        QCOMPARE(views.size(), answers.size());
        for (const PasswordView& view : views) {
            QCOMPARE(view.title, QString("Password del dispositivo"));
            QCOMPARE(view.labels, QStringList{"Password:"});
            QCOMPARE(view.checkBox, QString("Ricorda la password"));
            QCOMPARE(view.buttons, (QStringList{"OK", "Annulla"}));
            QVERIFY(view.focusInField);
            QVERIFY(view.masked);
            // Neither the right password nor the wrong one may show in clear text.
            QVERIFY(!view.shownAfterTyping.contains("segreta"));
            QVERIFY(!view.shownAfterTyping.contains("sbagliata"));
        }
        // The first dialog opens unticked.
        QCOMPARE(views.first().ticked, false);
        // The field itself is emptied as soon as the dialog is done with.
        for (const auto* field : sheet->findChildren<QLineEdit*>("password")) {
            QVERIFY(field->text().isEmpty());
        }
        QCOMPARE(settings().value(kPasswordKey).toString(), remembered);
    }

    // The stored password matches the device's, so saving needs no dialog.
    void thePasswordComesFromTheSettings() {
        Waits waits(300ms, 3000ms);
        settings().setValue(kPasswordKey, "segreta");
        DeviceConfig guarded = device(1);
        guarded.password = "segreta";
        addp::sim::Options options;
        options.restartSilence = 50ms;
        startSheet({guarded}, options);
        chooseDevice(1, 1);
        pressNext(Summary);
        // No window is expected; one that opens anyway is answered and noted.
        QList<PasswordView> views;
        QList<Box> boxes;
        ModalOperator op;
        // These steps only answer windows that should not open, so a stray dialog or box cannot
        // block the case.
        op.then(answerPassword("", false, "<Escape>", &views));
        op.then(clickInBox(QMessageBox::Ok, &boxes));
        pressNext(SaveSettings);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
        // titles stays empty because no modal opened at all.
        QVERIFY(op.titles.isEmpty());
    }

    void aTimeOutIsNoRefusal() {
        // The device answers the command after the library stopped waiting.
        Waits waits(300ms, 300ms);
        DeviceConfig slow = device(1);
        // An 800 ms answer against a 300 ms command wait: the library gives up before the device
        // answers.
        slow.answerDelay = 800ms;
        startSheet({slow});
        chooseDevice(1, 1);
        pressNext(Summary);
        QList<Box> boxes;
        ModalOperator op;
        op.then(clickInBox(QMessageBox::Ok, &boxes));
        // The second OK is used only if a password dialog came first and the first step closed it
        // as a non-box.
        op.then(clickInBox(QMessageBox::Ok, &boxes)); // answers the box after a wrong dialog
        pressNext(SaveSettings);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isVisible(), 10000);
        QCOMPARE(op.titles, QStringList{"Errore"}); // no password dialog
        // The timed-out command gives the plain network failure text with nothing after it.
        QCOMPARE(boxes[0].text, kNetworkFailed);
    }

    // The network card goes before the settings are sent: the box names the
    // cause below its own words, and the wizard closes as for any failure.
    void networkStepWithoutANetworkCardNamesTheCause() {
        startSheet({device(1)});
        chooseDevice(1, 1);
        pressNext(Summary);
        // Loopback goes down after the Summary page is reached, so the device is still chosen but
        // can no longer be reached.
        setLoopback("down");
        QList<Box> boxes;
        ModalOperator op;
        op.then(clickInBox(QMessageBox::Ok, &boxes));
        pressNext(SaveSettings);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isVisible(), 5000);
        QCOMPARE(op.titles, QStringList{"Errore"}); // no password dialog
        // The library's code and message follow the wizard's text after a blank line.
        QCOMPARE(boxes[0].text,
                 kNetworkFailed +
                     "\n\nErrore durante l'invio della configurazione al dispositivo.\nErrore "
                     "Numero: -4\n Messaggio: No network interface with an IPv4 address\n");
    }

    // A restart that fails on this computer, not on the device: the report
    // gives the library's code and text, never "Operation succeeded".
    void restartFailingOnThisComputerReportsTheCause() {
        Waits waits(300ms, 3000ms);
        startSheet({device(1)});
        chooseDevice(1, 1);
        pressNext(Summary);
        // The settings get their socket, the restart does not.
        addp::internal::Faults faults;
        // The values follow the comment above: the settings get their socket and the restart does
        // not. EMFILE is the error the failed socket reports.
        faults.sockets = {EMFILE, 1};
        addp::internal::setFaults(faults);
        pressNext(SaveSettings);
        // The save page shows the failure itself rather than closing; its detail gives -5 and the
        // system's text for EMFILE.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), kRestartFailed, 10000);
        QCOMPARE(detailText(),
                 QString("Errore durante l'invio della configurazione al dispositivo.\nErrore "
                         "Numero: -5\n Messaggio: Cannot open a socket: Too many open files\n"));
        // The settings went out; the restart never left this computer.
        QList<int> sent;
        // Request types in the order the simulator received them: 3 for the settings, 5 for the
        // restart.
        for (const addp::sim::Request& request : sim->requests()) {
            sent << request.type;
        }
        QVERIFY(sent.contains(3));
        QVERIFY(!sent.contains(5));
        // After the failure Back is enabled again, so the operator can return to the summary.
        QTRY_VERIFY(sheet->backButton()->isEnabled());
    }

    void refusedRestartAsksThenReportsTheDeviceError() {
        Waits waits(300ms, 3000ms);
        DeviceConfig stubborn = device(1);
        // The refusal's 5 and "x" come back as the code and message in the detail text.
        stubborn.refuseReboot = addp::sim::Refusal{1, 5, "x"};
        startSheet({stubborn});
        chooseDevice(1, 1);
        pressNext(Summary);
        QList<PasswordView> views;
        ModalOperator op;
        // The first dialog gets a different password, which the restart also refuses; the second
        // is cancelled with the mouse.
        op.then(answerPassword("altra", false, "<Enter>", &views));
        op.then(answerPassword("", false, "click:Annulla", &views));
        pressNext(SaveSettings);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), kRestartFailed, 10000);
        QCOMPARE(views.size(), 2); // the restart refused the typed password too
        QCOMPARE(
            detailText(),
            QString(
                "Errore durante l'invio della configurazione al dispositivo.\nErrore Numero: 5\n "
                "Messaggio: x\n"));
        // The bar goes back to 0 on failure.
        QCOMPARE(saveProgress()->value(), 0);
        QTRY_VERIFY(sheet->backButton()->isEnabled());
        QVERIFY(!sheet->nextButton()->isEnabled());
        // The save page has closed its handle, and the sheet stays on that page.
        QCOMPARE(sheet->saveSettings.handle(), nullptr);
        QCOMPARE(sheet->currentIndex(), int(SaveSettings));
        // Nothing is stored, since no answer ticked the box.
        QVERIFY(settings().value(kPasswordKey).isNull());
    }

    void silentDeviceAfterTheRestartTimesOutAfterFortyPolls() {
        // A 60 ms wait per poll with 60 s of silence: the device never answers within the 40
        // polls.
        Waits waits(60ms, 3000ms);
        addp::sim::Options options;
        options.restartSilence = 60s;
        startSheet({device(1)}, options);
        chooseDevice(1, 1);
        pressNext(Summary);
        pressNext(SaveSettings);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), kRestartFailed, 15000);
        // 43 values: 0 on activation, 25, then 26 to 65, one per unanswered poll (40 values), and
        // 0 when the wait gives up.
        QCOMPARE(progress.size(), 43); // 0, 25, 26 ... 65, then 0
        QCOMPARE(progress.at(1), 25);
        QCOMPARE(progress.at(41), 65);
        QCOMPARE(progress.last(), 0);
        QCOMPARE(
            detailText(),
            QString(
                "Errore durante l'invio della configurazione al dispositivo.\nErrore Numero: -2\n "
                "Messaggio: Operation timed out\n"));
        // On the wire: the restart, then exactly 40 queries for this device.
        const auto requests = sim->requests();
        // Everything after the first restart request is what the wait sent.
        const auto restart = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
            return r.type == 5;
        });
        QVERIFY(restart != requests.end());
        QCOMPARE(std::count_if(restart + 1, requests.end(),
                               [](const auto& r) { return r.type == 1 && r.target == macOf(1); }),
                 40);
        // Only queries follow the restart; nothing else is sent after it.
        QCOMPARE(std::count_if(restart + 1, requests.end(), [](const auto& r) { return r.type != 1; }),
                 0);
    }

    void backAfterAFailureAndTryAgain() {
        Waits waits(300ms, 3000ms);
        DeviceConfig stubborn = device(1);
        stubborn.refuseReboot = addp::sim::Refusal{1, 5, "x"};
        addp::sim::Options options;
        options.restartSilence = 50ms;
        startSheet({stubborn}, options);
        chooseDevice(1, 1);
        pressNext(Summary);
        QList<PasswordView> views;
        ModalOperator op;
        // Escape ends the password dialog the refused restart opens, so the first run fails.
        op.then(answerPassword("", false, "<Escape>", &views));
        pressNext(SaveSettings);
        QTRY_VERIFY_WITH_TIMEOUT(sheet->backButton()->isEnabled(), 5000);

        // The device now accepts the restart.
        sim->stop();
        sim = std::make_unique<addp::sim::Simulator>(options);
        sim->addDevice(device(1));
        QVERIFY(sim->start());
        pressBack(Summary);
        // Cleared so that the second run's values start at index 0. Because the bar is followed
        // only once, the activation value and each change are recorded once.
        progress.clear();
        pressNext(SaveSettings);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
        QCOMPARE(progress.mid(0, 2), (QList<int>{0, 25}));
    }

    void cancelClosesFromAnyPage_data() {
        QTest::addColumn<int>("page");
        for (int p : {Welcome, Discovery, NetworkSettings, Summary}) {
            // Row names count pages from 1.
            QTest::addRow("page %d", p + 1) << p;
        }
    }
    void cancelClosesFromAnyPage() {
        QFETCH(int, page);
        startSheet({device(1)});
        if (page >= Discovery) {
            pressNext(Discovery);
        }
        if (page >= NetworkSettings) {
            waitForDevices(1);
            // No row is clicked: the first row is selected by default, so Next is enabled.
            pressNext(NetworkSettings);
        }
        if (page >= Summary) {
            pressNext(Summary);
        }
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Rejected));
    }

private:
    // A new QSettings object on each call, under the path set in initTestCase().
    static QSettings settings() { return QSettings("Ostrim", "OstrimDeviceWiz"); }

    // The simulator starts first, so its devices are already answering when the sheet's first
    // search begins.
    void startSheet(const std::vector<DeviceConfig>& devices, addp::sim::Options options = {}) {
        startSimulator(devices, options);
        openSheet();
    }
    void startSimulator(const std::vector<DeviceConfig>& devices, addp::sim::Options options = {}) {
        sim = std::make_unique<addp::sim::Simulator>(options);
        for (const auto& d : devices) {
            sim->addDevice(d);
        }
        std::string error;
        // The simulator's own error text becomes the failure message.
        QVERIFY2(sim->start(&error), error.c_str());
    }
    // Sets lo "up" (as the kernel brings it up: no MULTICAST flag) or "down",
    // only ever in the test's own private namespace.
    void setLoopback(const char* how) {
        std::string why;
        // Refuses to touch loopback outside the private namespace, and stops before setting the
        // flag.
        QVERIFY2(addp::sim::inPrivateNamespace(&why), why.c_str());
        loopbackChanged = true;
        QCOMPARE(std::system(("ip link set lo " + std::string(how)).c_str()), 0);
    }
    void openSheet() {
        // The sheet works on `state`, which is a member, so tests can read its choices.
        sheet = std::make_unique<CWizardSheet>(state);
        // Each URL the web button would open is appended to `opened`, which tests compare.
        sheet->discovery.openUrl = [this](const QUrl& url) { opened << url; };
        // Follow the save page's progress from its first activation on: the
        // value at each activation, then every change.
        progress.clear();
        // The value recorded at each activation comes first; the valueChanged connection then adds
        // every change.
        connect(sheet.get(), &ui::WizardSheet::pageChanged, this, [this](int index) {
            if (index != SaveSettings) {
                return;
            }
            QProgressBar* bar = saveProgress();
            progress << bar->value();
            // The property marks a bar that is already followed. Entering the page again would
            // otherwise connect a second time and record each change twice.
            if (!bar->property("followed").toBool()) {
                bar->setProperty("followed", true);
                connect(bar, &QProgressBar::valueChanged, this, [this](int v) { progress << v; });
            }
        });
        sheet->show();
        sheet->activateWindow();
        // The keys go to the focused widget, so the window must be active before any case types.
        QVERIFY(QTest::qWaitForWindowActive(sheet.get()));
    }
    ui::DialogWindow* pageOf(Page p) const {
        // Same order as Page; pageOf returns each page's window, which holds its controls.
        ui::WizardPage* pages[] = {&sheet->welcome, &sheet->discovery,    &sheet->networkSettings,
                                   &sheet->summary, &sheet->saveSettings, &sheet->finish};
        return pages[p]->window();
    }
    void keys(const QString& script) {
        QString problem;
        // The script's own problem text becomes the failure message, for example an unknown key
        // name.
        QVERIFY2(keyscript::type(script, &problem), qPrintable(problem));
    }
    // The operator waits for the button, clicks it and sees the page change.
    void pressNext(Page expected) {
        QTRY_VERIFY(sheet->nextButton()->isEnabled());
        QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet->currentIndex(), int(expected));
    }
    void pressBack(Page expected) {
        QTRY_VERIFY(sheet->backButton()->isEnabled());
        QTest::mouseClick(sheet->backButton(), Qt::LeftButton);
        QTRY_COMPARE(sheet->currentIndex(), int(expected));
    }
    void waitForDevices(int count) {
        // The first row must not be the placeholder as well, because during a search it counts as
        // one row.
        QTRY_VERIFY_WITH_TIMEOUT(deviceList()->topLevelItemCount() == count &&
                                     deviceList()->topLevelItem(0)->text(0) != "Ricerca...",
                                 5000);
    }
    void clickRow(QTreeWidgetItem* row) {
        // Clicks the row's centre in viewport coordinates, so the row must be visible.
        QTest::mouseClick(deviceList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          deviceList()->visualItemRect(row).center());
    }
    // Returns null when no row has that MAC; callers check the result with QVERIFY.
    QTreeWidgetItem* rowOf(const QString& mac) const {
        for (int i = 0; i < deviceList()->topLevelItemCount(); ++i) {
            if (deviceList()->topLevelItem(i)->text(1) == mac) {
                return deviceList()->topLevelItem(i);
            }
        }
        return nullptr;
    }
    // From the welcome page: wait for `count` devices, click device `n`'s row, Next.
    void chooseDevice(std::uint8_t n, int count) {
        pressNext(Discovery);
        waitForDevices(count);
        QTreeWidgetItem* row = rowOf(macTextOf(n));
        QVERIFY(row);
        clickRow(row);
        pressNext(NetworkSettings);
    }
    // The same by keyboard once the row is clicked: Enter is Next.
    void reachNetworkSettingsByKeyboard(std::uint8_t n, int count) {
        QTRY_VERIFY(sheet->nextButton()->isEnabled());
        keys("<Enter>");
        QTRY_COMPARE(sheet->currentIndex(), int(Discovery));
        waitForDevices(count);
        QTreeWidgetItem* row = rowOf(macTextOf(n));
        QVERIFY(row);
        clickRow(row);
        QTRY_VERIFY(sheet->nextButton()->isEnabled());
        keys("<Enter>");
        QTRY_COMPARE(sheet->currentIndex(), int(NetworkSettings));
    }
    // One address into `field`, which the focus reaches by Tab (or the mouse).
    void enterAddress(ui::IpAddressEdit* field, const QString& value, const QString& how) {
        const QStringList numbers = value.split('.');
        if (how == "mouse") {
            for (int i = 0; i < 4; ++i) {
                QLineEdit* part = field->part(i);
                // A double click selects the part's whole text, so the digits typed next replace
                // it.
                QTest::mouseDClick(part, Qt::LeftButton, Qt::NoModifier, part->rect().center());
                QCOMPARE(part->selectedText(), part->text());
                keys(numbers[i]);
            }
            return;
        }
        keys("<Tab>");
        QCOMPARE(QApplication::focusWidget(), field->part(0));
        if (how == "paste") {
            // The whole dotted address goes to the clipboard and is pasted into the first part.
            QApplication::clipboard()->setText(value);
            keys("<Paste>");
        } else {
            keys(how == "blanks" ? numbers.join(' ') : value);
        }
    }
    void placeFocus(const QString& where) {
        QWidget* target = nullptr;
        if (where == "list") {
            clickRow(deviceList()->topLevelItem(0));
            target = deviceList();
        } else if (where == "refresh") {
            // Tab from the list reaches the refresh button.
            clickRow(deviceList()->topLevelItem(0));
            keys("<Tab>");
            target = refreshButton();
        } else if (where == "radio") {
            target = radio(res::IDC_FIXED);
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, target->height() / 2));
        } else if (where == "address") {
            // The second part of the IP field, so the key comes from inside the field rather than
            // its first part.
            target = ipField(res::IDC_IP_ADDRESS)->part(1);
            QTest::mouseClick(target, Qt::LeftButton);
        } else if (where == "report") {
            auto* box = pageOf(Summary)->controlAs<QPlainTextEdit>(res::IDC_REPORT);
            QTest::mouseClick(box->viewport(), Qt::LeftButton);
            target = box;
        } else if (where == "backButton") {
            target = sheet->backButton();
            QTRY_VERIFY(target->isEnabled());
            // setFocus is used directly, since Tab would need a different number of presses on
            // each page.
            target->setFocus(Qt::TabFocusReason); // reached with Tab in the real flow
        }
        // An empty or unknown name leaves target null, and nothing is checked.
        if (target) {
            QCOMPARE(QApplication::focusWidget(), target);
        }
    }
    QTreeWidget* deviceList() const {
        return pageOf(Discovery)->controlAs<QTreeWidget>(res::IDC_DEVICE_LIST);
    }
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < deviceList()->topLevelItemCount(); ++i) {
            out << deviceList()->topLevelItem(i)->text(0);
        }
        return out;
    }
    QPushButton* webButton() const {
        return pageOf(Discovery)->controlAs<QPushButton>(res::IDC_WEB);
    }
    QPushButton* refreshButton() const {
        return pageOf(Discovery)->controlAs<QPushButton>(res::IDC_REFRESH);
    }
    QRadioButton* radio(int id) const {
        return pageOf(NetworkSettings)->controlAs<QRadioButton>(id);
    }
    ui::IpAddressEdit* ipField(int id) const {
        return pageOf(NetworkSettings)->controlAs<ui::IpAddressEdit>(id);
    }
    QString report() const {
        return pageOf(Summary)->controlAs<QPlainTextEdit>(res::IDC_REPORT)->toPlainText();
    }
    QProgressBar* saveProgress() const {
        return pageOf(SaveSettings)->controlAs<QProgressBar>(res::IDC_PROGRESS);
    }
    QString statusText() const {
        // Reads the status only when the save page's window exists.
        return pageOf(SaveSettings)
                   ? pageOf(SaveSettings)->controlAs<ui::StaticControl>(res::IDC_STATUS)->text()
                   : QString();
    }
    QString detailText() const {
        return pageOf(SaveSettings)->controlAs<ui::StaticControl>(res::IDC_DETAIL)->text();
    }

    // Lives for the whole run, because QSettings keeps its path for every case.
    QTemporaryDir settingsDir;
    std::unique_ptr<addp::sim::Simulator> sim;
    // The sheet writes into this state; cleanup() resets it.
    WizardState state;
    // Declared after `state`, so at destruction the sheet goes before the state it uses.
    std::unique_ptr<CWizardSheet> sheet;
    QList<QUrl> opened;
    // Values of the save page's bar, filled by the connections made in openSheet().
    QList<int> progress;
    bool loopbackChanged = false;
};

// Creates the application and runs every private slot in order; the included .moc file provides
// the meta-object code for the Q_OBJECT class declared in this file.
QTEST_MAIN(WizardTest)
#include "WizardTest.moc"
