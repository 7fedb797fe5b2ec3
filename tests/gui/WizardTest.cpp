// The wizard driven page by page against simulated device servers.
#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <arpa/inet.h>

#include "CWizardSheet.h"
#include "DevicePassword.h"
#include "IpAddressEdit.h"
#include "MessageBoxCatcher.h"
#include "ProductLabel.h"
#include "StaticControl.h"
#include "Translations.h"
#include "WizardResources.h"
#include "WizardStrings.h"
#include "internal.h"
#include "simulator.h"

using namespace ostrim;
using namespace std::chrono_literals;
using addp::sim::DeviceConfig;
using addp::sim::Mac;

namespace {

enum Page { Welcome, Discovery, NetworkSettings, Summary, SaveSettings, Finish };

std::uint32_t ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

Mac macOf(std::uint8_t n) {
    return {0x02, 0x00, 0x00, 0x00, 0xA0, n};
}

DeviceConfig device(std::uint8_t n, bool dhcp = false,
                    std::optional<std::string> product = std::nullopt, std::uint8_t hardware = 14) {
    DeviceConfig d;
    d.mac = macOf(n);
    d.ip = ip(("192.168.1." + std::to_string(19 + n)).c_str());
    d.mask = ip("255.255.255.0");
    d.gateway = ip("192.168.1.1");
    d.dhcp = dhcp;
    d.name = "Device " + std::to_string(n);
    d.hardwareType = hardware;
    d.productName = std::move(product);
    return d;
}

// The library's waits for handles opened while this lives.
class Waits {
public:
    Waits(std::chrono::milliseconds query, std::chrono::milliseconds command) {
        addp::internal::Timings t;
        t.queryTimeout = query;
        t.commandTimeout = command;
        addp::internal::setTimings(t);
    }
    ~Waits() { addp::internal::setTimings({}); }
    Waits(const Waits&) = delete;
    Waits& operator=(const Waits&) = delete;
};

} // namespace

class WizardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QCoreApplication::setApplicationName("OstrimDeviceWiz");
        ui::installItalianTranslation(*qApp);
    }

    void cleanup() {
        sheet.reset();
        sim.reset();
        QSettings(QStringLiteral("Ostrim"), QStringLiteral("OstrimDeviceWiz")).clear();
        state = WizardState{};
        opened.clear();
    }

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
            std::strncpy(r.product_name, name, sizeof r.product_name - 1);
            QCOMPARE(ProductLabel(r), label);
        }
    }

    void welcomeOffersOnlyNext() {
        startSheet({});
        QCOMPARE(sheet->currentIndex(), int(Welcome));
        QVERIFY(sheet->nextButton()->isEnabled());
        QVERIFY(!sheet->backButton()->isEnabled());
        QVERIFY(sheet->finishButton()->isHidden());
        QVERIFY(sheet->cancelButton()->isEnabled());
        QCOMPARE(sheet->windowTitle(), QString("Configurazione guidata Ostrim Ethernet Device "));
        QVERIFY(sheet->hasWatermark() && sheet->hasHeaderImage());
        QCOMPARE(page(Welcome)
                     ->controlAs<ui::StaticControl>(res::IDC_WELCOME_ICON)
                     ->property("systemIcon")
                     .toInt(),
                 int(QStyle::SP_MessageBoxWarning));
        QCOMPARE(sheet->nextButton()->text(), QString("&Avanti >"));
        QCOMPARE(sheet->cancelButton()->text(), QString("Annulla"));
    }

    void nothingFoundAfterTheSearchTimeOut() {
        startSheet({});
        next();
        QCOMPARE(sheet->currentIndex(), int(Discovery));
        QCOMPARE(rows(), QStringList{"Ricerca..."});
        QVERIFY(!sheet->nextButton()->isEnabled());
        QVERIFY(sheet->backButton()->isEnabled());
        QVERIFY(!webButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList{"Nessun dispositivo trovato."}, 17000);
        QVERIFY(!sheet->nextButton()->isEnabled());
        QVERIFY(!webButton()->isEnabled());

        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QCOMPARE(rows(), QStringList{"Ricerca..."});
    }

    void twoDevicesAreListedAndTheSecondTaken() {
        startSheet({device(1, true), device(2, false, "Linea 8", 1),
                    device(3, false, "Ostrim Connect Wi-SP")});
        next();
        QTRY_COMPARE_WITH_TIMEOUT(deviceList()->topLevelItemCount(), 3, 3000);
        QTest::qWait(300); // later notifications add nothing twice
        QCOMPARE(deviceList()->topLevelItemCount(), 3);
        QMap<QString, QStringList> byMac;
        for (int i = 0; i < 3; ++i) {
            const QTreeWidgetItem* row = deviceList()->topLevelItem(i);
            byMac[row->text(1)] = {row->text(0), row->text(2), row->text(3)};
        }
        QCOMPARE(byMac["02:00:00:00:A0:01"],
                 (QStringList{"192.168.1.20", "Device 1", "Ostrim LAN Device"}));
        QCOMPARE(byMac["02:00:00:00:A0:02"], (QStringList{"192.168.1.21", "Device 2", "Linea 8"}));
        QCOMPARE(byMac["02:00:00:00:A0:03"],
                 (QStringList{"192.168.1.22", "Device 3", "Ostrim Wi-Fi Device"}));
        QCOMPARE(deviceList()->currentItem(), deviceList()->topLevelItem(0));
        QVERIFY(deviceList()->topLevelItem(0)->isSelected());
        QVERIFY(sheet->nextButton()->isEnabled());
        QVERIFY(webButton()->isEnabled());

        deviceList()->setCurrentItem(deviceList()->topLevelItem(1));
        const QString chosenMac = deviceList()->topLevelItem(1)->text(1);
        ADDPHandle* searching = sheet->discovery.handle();
        next();
        QCOMPARE(sheet->currentIndex(), int(NetworkSettings));
        QCOMPARE(macText(state.selectedDevice), chosenMac);
        QCOMPARE(deviceList()->topLevelItemCount(), 0);
        QCOMPARE(ADDPGetLastError(searching), -1); // the handle was closed
        QVERIFY(!page(Discovery)->timerArmed(CDiscoveryPage::kSearchTimer));
    }

    void refreshSearchesAgain() {
        startSheet({device(1)});
        next();
        QTRY_COMPARE_WITH_TIMEOUT(deviceList()->topLevelItemCount(), 1, 3000);
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QCOMPARE(rows(), QStringList{"Ricerca..."});
        QVERIFY(!webButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList{"192.168.1.20"}, 3000);
    }

    void nextWithoutAChoiceMovesOnAndTakesNothing() {
        startSheet({device(1)});
        next();
        QTRY_COMPARE_WITH_TIMEOUT(deviceList()->topLevelItemCount(), 1, 3000);
        deviceList()->clearSelection();
        next();
        QCOMPARE(sheet->currentIndex(), int(NetworkSettings));
        const ADDPDeviceRecord zero{};
        QVERIFY(std::memcmp(&state.selectedDevice, &zero, sizeof zero) == 0);
        // The fields then show 0.0.0.0 with the fixed settings chosen.
        QCOMPARE(ipField(res::IDC_IP_ADDRESS)->text(), QString("0.0.0.0"));
        QVERIFY(radio(res::IDC_FIXED)->isChecked());
    }

    void webButtonAsksThenOpensTheDevicePage() {
        startSheet({device(1)});
        next();
        QTRY_COMPARE_WITH_TIMEOUT(deviceList()->topLevelItemCount(), 1, 3000);
        MessageBoxCatcher boxes(QMessageBox::No);
        QTest::mouseClick(webButton(), Qt::LeftButton);
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].caption, QString("OstrimDeviceWiz"));
        QCOMPARE(
            boxes.boxes[0].text,
            QString::fromUtf8(
                "Attenzione! Per aprire la pagina WEB è necessario che\nil dispositivo sia nella "
                "stessa sottorete del computer in uso.\n\nAprire la pagina WEB di "
                "configurazione?"));
        QVERIFY(opened.isEmpty());
        QCOMPARE(state.selectedDevice.mac[5], 0);

        boxes.setAnswer(QMessageBox::Yes);
        QTest::mouseClick(webButton(), Qt::LeftButton);
        QTRY_COMPARE(opened, QList<QUrl>{QUrl("http://192.168.1.20/")});
        QCOMPARE(state.selectedDevice.mac[5], 1);
    }

    void placeholderRowsAreNeverTakenForADevice() {
        // A device that answers after the search time-out lands below the
        // placeholder, which cannot be chosen.
        DeviceConfig late = device(4);
        late.answerDelay = 15500ms;
        startSheet({late});
        next();
        QTRY_COMPARE_WITH_TIMEOUT(rows(), QStringList{"Nessun dispositivo trovato."}, 17000);
        QTRY_COMPARE_WITH_TIMEOUT(deviceList()->topLevelItemCount(), 2, 3000);
        QCOMPARE(rows().first(), QString("Nessun dispositivo trovato."));
        QVERIFY(deviceList()->selectedItems().isEmpty());
        deviceList()->setCurrentItem(deviceList()->topLevelItem(0));
        QVERIFY(deviceList()->selectedItems().isEmpty());

        MessageBoxCatcher boxes(QMessageBox::Yes);
        QTest::mouseClick(webButton(), Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(opened.isEmpty());
        next();
        QCOMPARE(sheet->currentIndex(), int(NetworkSettings));
        QCOMPARE(state.selectedDevice.mac[5], 0);
    }

    void networkSettingsFollowTheDevice() {
        startSheet({device(1, true), device(2, false)});
        chooseDevice(0);
        QCOMPARE(sheet->currentIndex(), int(NetworkSettings));
        QVERIFY(radio(res::IDC_DHCP)->isChecked());
        QCOMPARE(sheet->networkSettings.getMode(), 0);
        for (int id : {res::IDC_IP_ADDRESS, res::IDC_SUBNET_MASK, res::IDC_GATEWAY}) {
            QVERIFY(!ipField(id)->isEnabled());
        }
        QCOMPARE(ipField(res::IDC_IP_ADDRESS)->text(), QString("192.168.1.20"));
        QCOMPARE(ipField(res::IDC_SUBNET_MASK)->text(), QString("255.255.255.0"));
        QCOMPARE(ipField(res::IDC_GATEWAY)->text(), QString("192.168.1.1"));

        // Fixed settings on a DHCP device start from its current values.
        QTest::mouseClick(radio(res::IDC_FIXED), Qt::LeftButton);
        QVERIFY(ipField(res::IDC_IP_ADDRESS)->isEnabled());
        ipField(res::IDC_IP_ADDRESS)->setText("10.1.2.3");
        ipField(res::IDC_GATEWAY)->clear();
        next();
        QCOMPARE(sheet->currentIndex(), int(Summary));
        QCOMPARE(state.useDhcp, 0);
        QCOMPARE(state.newIpAddress, ip("10.1.2.3"));
        QCOMPARE(state.newSubnetMask, ip("255.255.255.0"));
        QCOMPARE(state.newGateway, ip("0.0.0.0"));

        // Back shows the device's own values again; DHCP leaves the fixed values alone.
        back();
        QCOMPARE(ipField(res::IDC_IP_ADDRESS)->text(), QString("192.168.1.20"));
        QVERIFY(radio(res::IDC_DHCP)->isChecked());
        next();
        QCOMPARE(state.useDhcp, 1);
        QCOMPARE(state.newIpAddress, ip("10.1.2.3"));
    }

    void summaryReportsByteForByte() {
        ADDPDeviceRecord record{};
        std::memcpy(record.mac, macOf(7).data(), 6);
        std::strcpy(record.product_name, "Linea 8");
        WizardState fixed;
        fixed.selectedDevice = record;
        fixed.newIpAddress = ip("192.168.0.50");
        fixed.newSubnetMask = ip("255.255.255.0");
        fixed.newGateway = ip("192.168.0.1");
        QCOMPARE(
            CSummaryPage::buildReport(fixed),
            QString::fromUtf8(
                "Linea 8 con il MAC address 02:00:00:00:A0:07 sarà configurato con le seguenti "
                "impostazioni:\r\n\r\n Parametri di Rete:\r\n    Indirizzo IP: 192.168.0.50\r\n"
                "    Subnet Mask: 255.255.255.0\r\n    Gateway Predefinito: 192.168.0.1 \r\n"));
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
        chooseDevice(0);
        next();
        QCOMPARE(sheet->currentIndex(), int(Summary));
        const QString shown =
            page(Summary)->controlAs<QPlainTextEdit>(res::IDC_REPORT)->toPlainText();
        QVERIFY(shown.startsWith("Ostrim LAN Device con il MAC address 02:00:00:00:A0:01"));
        QVERIFY(shown.contains("    Gateway Predefinito: Indirizzo ottenuto via DHCP \n"));
    }

    void fixedSettingsAppliedAndTheDeviceBackAtTheThirdPoll() {
        Waits waits(400ms, 3000ms);
        addp::sim::Options options;
        options.restartSilence = 600ms; // polls at about 0 and 400 ms go unanswered
        startSheet({device(1)}, options);
        chooseDevice(0);
        ipField(res::IDC_IP_ADDRESS)->setText("192.168.5.5");
        next();
        next(); // to the save page
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
        QCOMPARE(progress, (QList<int>{0, 25, 26, 27, 100}));
        const auto configured = sim->device(macOf(1));
        QCOMPARE(configured->ip, ip("192.168.5.5"));
        QVERIFY(!configured->dhcp);
        QTRY_VERIFY(sheet->finishButton()->isVisible() && sheet->finishButton()->isEnabled());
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
        chooseDevice(0);
        QTest::mouseClick(radio(res::IDC_DHCP), Qt::LeftButton);
        next();
        next();
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
        const auto configured = sim->device(macOf(1));
        QVERIFY(configured->dhcp);
        QCOMPARE(configured->ip, device(1).ip); // no fixed values were sent
    }

    void wrongPasswordEndsTheWizard() {
        Waits waits(300ms, 3000ms);
        DeviceConfig guarded = device(1);
        guarded.password = "segreta";
        startSheet({guarded});
        chooseDevice(0);
        next();
        MessageBoxCatcher boxes;
        next();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 5000);
        QCOMPARE(boxes.boxes[0].caption, QString("Errore"));
        QCOMPARE(boxes.boxes[0].text, QString("Errore, riconfigurare il dispositivo!"));
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QTRY_VERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Rejected));
    }

    void thePasswordComesFromTheSettings() {
        Waits waits(300ms, 3000ms);
        QSettings(QStringLiteral("Ostrim"), QStringLiteral("OstrimDeviceWiz"))
            .setValue(kPasswordKey, "segreta");
        DeviceConfig guarded = device(1);
        guarded.password = "segreta";
        addp::sim::Options options;
        options.restartSilence = 50ms;
        startSheet({guarded}, options);
        chooseDevice(0);
        next();
        next();
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
    }

    void refusedRestartReportsTheDeviceError() {
        Waits waits(300ms, 3000ms);
        DeviceConfig stubborn = device(1);
        stubborn.refuseReboot = addp::sim::Refusal{1, 5, "x"};
        startSheet({stubborn});
        chooseDevice(0);
        next();
        next();
        QTRY_COMPARE_WITH_TIMEOUT(
            statusText(),
            QString("Problema durante il salvataggio delle impostazioni nel dispositivo."), 5000);
        QCOMPARE(
            detailText(),
            QString(
                "Errore durante l'invio della configurazione al dispositivo.\nErrore Numero: 5\n "
                "Messaggio: x\n"));
        QCOMPARE(saveProgress()->value(), 0);
        QTRY_VERIFY(sheet->backButton()->isEnabled());
        QVERIFY(!sheet->nextButton()->isEnabled());
        QCOMPARE(sheet->saveSettings.handle(), nullptr);
        QCOMPARE(sheet->currentIndex(), int(SaveSettings));
    }

    void silentDeviceAfterTheRestartTimesOutAfterFortyPolls() {
        Waits waits(60ms, 3000ms);
        addp::sim::Options options;
        options.restartSilence = 60s;
        startSheet({device(1)}, options);
        chooseDevice(0);
        next();
        next();
        QTRY_COMPARE_WITH_TIMEOUT(
            statusText(),
            QString("Problema durante il salvataggio delle impostazioni nel dispositivo."), 15000);
        QCOMPARE(progress.size(), 43); // 0, 25, 26 ... 65, then 0
        QCOMPARE(progress.at(1), 25);
        QCOMPARE(progress.at(41), 65);
        QCOMPARE(progress.last(), 0);
        QCOMPARE(
            detailText(),
            QString(
                "Errore durante l'invio della configurazione al dispositivo.\nErrore Numero: -2\n "
                "Messaggio: Operation timed out\n"));
    }

    void backAfterAFailureAndTryAgain() {
        Waits waits(300ms, 3000ms);
        DeviceConfig stubborn = device(1);
        stubborn.refuseReboot = addp::sim::Refusal{1, 5, "x"};
        addp::sim::Options options;
        options.restartSilence = 50ms;
        startSheet({stubborn}, options);
        chooseDevice(0);
        next();
        next();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->backButton()->isEnabled(), 5000);

        // The device now accepts the restart.
        sim->stop();
        sim = std::make_unique<addp::sim::Simulator>(options);
        sim->addDevice(device(1));
        QVERIFY(sim->start());
        back();
        QCOMPARE(sheet->currentIndex(), int(Summary));
        progress.clear();
        next();
        QTRY_COMPARE_WITH_TIMEOUT(sheet->currentIndex(), int(Finish), 10000);
        QCOMPARE(progress.mid(0, 2), (QList<int>{0, 25}));
    }

    void cancelClosesFromAnyPage() {
        startSheet({device(1)});
        next();
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QVERIFY(!sheet->isVisible());
        QCOMPARE(sheet->result(), int(QDialog::Rejected));
    }

private:
    void startSheet(const std::vector<DeviceConfig>& devices, addp::sim::Options options = {}) {
        sim = std::make_unique<addp::sim::Simulator>(options);
        for (const auto& d : devices) {
            sim->addDevice(d);
        }
        std::string error;
        QVERIFY2(sim->start(&error), error.c_str());
        sheet = std::make_unique<CWizardSheet>(state);
        sheet->discovery.openUrl = [this](const QUrl& url) { opened << url; };
        // Follow the save page's progress from its first activation on: the
        // value at each activation, then every change.
        progress.clear();
        connect(sheet.get(), &ui::WizardSheet::pageChanged, this, [this](int index) {
            if (index != SaveSettings) {
                return;
            }
            QProgressBar* bar = pageOf(SaveSettings)->controlAs<QProgressBar>(res::IDC_PROGRESS);
            progress << bar->value();
            if (!bar->property("followed").toBool()) {
                bar->setProperty("followed", true);
                connect(bar, &QProgressBar::valueChanged, this, [this](int v) { progress << v; });
            }
        });
        sheet->show();
        QTest::qWait(30);
    }
    ui::DialogWindow* page(Page p) const { return sheet->currentPage() ? pageOf(p) : nullptr; }
    ui::DialogWindow* pageOf(Page p) const {
        ui::WizardPage* pages[] = {&sheet->welcome, &sheet->discovery,    &sheet->networkSettings,
                                   &sheet->summary, &sheet->saveSettings, &sheet->finish};
        return pages[p]->window();
    }
    void next() {
        QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
        QTest::qWait(30);
    }
    void back() {
        QTest::mouseClick(sheet->backButton(), Qt::LeftButton);
        QTest::qWait(30);
    }
    // From the welcome page: wait for the devices and take row `row`.
    void chooseDevice(int row) {
        next();
        QTRY_VERIFY_WITH_TIMEOUT(deviceList()->topLevelItemCount() > row &&
                                     deviceList()->topLevelItem(0)->text(0) != "Ricerca...",
                                 3000);
        QTest::qWait(250);                              // every device has answered
        deviceList()->sortItems(1, Qt::AscendingOrder); // rows by MAC, whatever the arrival order
        deviceList()->setCurrentItem(deviceList()->topLevelItem(row));
        next();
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
    QProgressBar* saveProgress() const {
        return pageOf(SaveSettings)->controlAs<QProgressBar>(res::IDC_PROGRESS);
    }
    QString statusText() const {
        return pageOf(SaveSettings)
                   ? pageOf(SaveSettings)->controlAs<ui::StaticControl>(res::IDC_STATUS)->text()
                   : QString();
    }
    QString detailText() const {
        return pageOf(SaveSettings)->controlAs<ui::StaticControl>(res::IDC_DETAIL)->text();
    }

    QTemporaryDir settingsDir;
    std::unique_ptr<addp::sim::Simulator> sim;
    WizardState state;
    std::unique_ptr<CWizardSheet> sheet;
    QList<QUrl> opened;
    QList<int> progress;
};

QTEST_MAIN(WizardTest)
#include "WizardTest.moc"
