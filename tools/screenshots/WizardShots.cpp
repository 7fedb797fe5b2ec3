// Renders the wizard's pages to PNG files, against simulated device servers.
// With no scale factor set it also runs itself once more at QT_SCALE_FACTOR=2
// for the network settings page at twice the pixels.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <arpa/inet.h>
#include <cstdio>

#include "addp/src/internal.h"
#include "tools/addp-sim/Simulator.h"
#include "tools/screenshots/Shots.h"
#include "ui/IpAddressEdit.h"
#include "ui/Translations.h"
#include "wizard/pages/CWizardSheet.h"
#include "wizard/pages/DevicePasswordDialog.h"
#include "wizard/resources/WizardResources.h"

using namespace ostrim;
using namespace std::chrono_literals;

namespace {

constexpr const char* kScaledOnly = "--scaled-only";

std::uint32_t ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Locally administered MACs and documentation-range addresses.
addp::sim::DeviceConfig device(std::uint8_t n, const char* address, const char* name, bool dhcp,
                               std::uint8_t hardware, const char* product = nullptr) {
    addp::sim::DeviceConfig d;
    d.mac = {0x02, 0x00, 0x00, 0x3A, 0x10, n};
    d.ip = ip(address);
    d.mask = ip("255.255.255.0");
    d.gateway = ip("192.0.2.1");
    d.dhcp = dhcp;
    d.name = name;
    d.hardwareType = hardware;
    if (product) {
        d.productName = product;
    }
    return d;
}

void press(QPushButton* button) {
    button->click();
    shots::settle(60);
}

// Waits for the search, then chooses the row of `address`.
void chooseRow(CWizardSheet& sheet, const QString& address) {
    auto* rows = sheet.discovery.window()->controlAs<QTreeWidget>(res::IDC_DEVICE_LIST);
    shots::settle(800);
    rows->sortItems(0, Qt::AscendingOrder);
    const auto found = rows->findItems(address, Qt::MatchExactly, 0);
    if (!found.isEmpty()) {
        rows->setCurrentItem(found.first());
    }
    shots::settle(60);
}

// Starts the simulated devices; false (and a line on stderr) when they cannot run.
bool startServers(addp::sim::Simulator& servers) {
    std::string error;
    if (!servers.start(&error)) {
        std::fprintf(stderr, "cannot start the simulated devices: %s\n", error.c_str());
        return false;
    }
    return true;
}

// From the welcome page to the network settings page with `address` chosen.
void openNetworkPage(CWizardSheet& sheet, const QString& address) {
    sheet.show();
    shots::settle();
    press(sheet.nextButton());
    chooseRow(sheet, address);
    press(sheet.nextButton());
}

void fillNetworkPage(CWizardSheet& sheet) {
    sheet.networkSettings.window()
        ->controlAs<ui::IpAddressEdit>(res::IDC_IP_ADDRESS)
        ->setText("192.0.2.120");
}

void successfulRun(const QString& out) {
    addp::sim::Options options;
    options.restartSilence = 1500ms;
    addp::sim::Simulator servers(options);
    servers.addDevice(device(0x21, "192.0.2.20", "Magazzino", false, 14));
    servers.addDevice(device(0x22, "192.0.2.35", "Linea nord", true, 1));
    servers.addDevice(device(0x23, "192.0.2.41", "Ufficio", true, 0, "Ostrim Connect Wi-SP"));
    servers.addDevice(device(0x24, "192.0.2.52", "Reparto 4", false, 9));
    if (!startServers(servers)) {
        return;
    }

    WizardState state;
    CWizardSheet sheet(state);
    sheet.show();
    shots::settle();
    shots::save(&sheet, out + "/wizard-1-welcome.png");

    press(sheet.nextButton());
    chooseRow(sheet, "192.0.2.20");
    shots::save(&sheet, out + "/wizard-2-discovery.png");

    press(sheet.nextButton());
    fillNetworkPage(sheet);
    shots::save(&sheet, out + "/wizard-3-network.png");

    press(sheet.nextButton());
    shots::save(&sheet, out + "/wizard-4-summary.png");

    // The save page blocks while it waits for the device: take its picture
    // from inside the wait, when the progress moves.
    bool taken = false;
    QObject::connect(&sheet, &ui::WizardSheet::pageChanged, &sheet, [&](int index) {
        if (index != 4 || taken) {
            return;
        }
        auto* bar = sheet.saveSettings.window()->controlAs<QProgressBar>(res::IDC_PROGRESS);
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
            if (value == 27 && !taken) {
                taken = true;
                shots::save(&sheet, out + "/wizard-5-save-restarting.png");
            }
        });
    });
    press(sheet.nextButton());
    shots::settle(4000);
    shots::save(&sheet, out + "/wizard-6-finish.png");
    sheet.hide();
}

// A device that refuses the restart: the page asks for its password, the
// operator types one, the device refuses again, Annulla, and the page
// reports the device's error.
void refusedRun(const QString& out) {
    addp::sim::Simulator servers;
    auto refusing = device(0x24, "192.0.2.52", "Reparto 4", false, 9);
    refusing.refuseReboot = addp::sim::Refusal{1, 5, "Device busy"};
    servers.addDevice(refusing);
    if (!startServers(servers)) {
        return;
    }
    WizardState state;
    CWizardSheet failing(state);
    openNetworkPage(failing, "192.0.2.52");
    press(failing.nextButton());

    int asked = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto* dialog = qobject_cast<DevicePasswordDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("shot").toBool()) {
            return;
        }
        // The same dialog asks again after a refusal.
        dialog->setProperty("shot", true);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog] { dialog->setProperty("shot", false); });
        ++asked;
        if (asked == 1) {
            dialog->findChild<QLineEdit*>(QStringLiteral("password"))->setText("qualcosa");
            shots::settle(60);
            shots::save(dialog, out + "/wizard-5-password.png");
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    watch.start(20);
    press(failing.nextButton());
    shots::settle(1500);
    shots::save(&failing, out + "/wizard-5-save-failed.png");
}

// The network settings page at the scale this process runs at.
void scaledRun(const QString& out) {
    addp::sim::Simulator servers;
    servers.addDevice(device(0x21, "192.0.2.20", "Magazzino", false, 14));
    if (!startServers(servers)) {
        return;
    }
    WizardState state;
    CWizardSheet sheet(state);
    openNetworkPage(sheet, "192.0.2.20");
    fillNetworkPage(sheet);
    shots::settle();
    shots::save(&sheet, out + "/wizard-3-network-scale2.png");
}

int runScaled(const QString& out) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {out, QString::fromLatin1(kScaledOnly)});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "the run at scale 2 failed\n");
        return 1;
    }
    return child.exitCode();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OstrimDeviceWiz"));
    ui::installLanguage(app, QStringLiteral("ostrimdevicewiz")); // LANGUAGE=en: English
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    const bool scaledOnly = argc > 2 && std::string(argv[2]) == kScaledOnly;
    QDir().mkpath(out);

    addp::internal::Timings timings;
    timings.query_timeout = 300ms;
    timings.command_timeout = 2000ms;
    addp::internal::setTimings(timings);

    if (scaledOnly) {
        scaledRun(out);
        return 0;
    }
    successfulRun(out);
    refusedRun(out);
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? 0 : runScaled(out);
}
