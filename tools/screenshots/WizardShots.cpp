// Renders the wizard's six pages to PNG files, against simulated device servers.
#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <arpa/inet.h>
#include <cstdio>

#include "CWizardSheet.h"
#include "IpAddressEdit.h"
#include "Shots.h"
#include "Translations.h"
#include "WizardResources.h"
#include "internal.h"
#include "simulator.h"

using namespace ostrim;
using namespace std::chrono_literals;

namespace {

std::uint32_t ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

addp::sim::DeviceConfig device(std::uint8_t n, const char* address, const char* name, bool dhcp,
                               std::uint8_t hardware, const char* product = nullptr) {
    addp::sim::DeviceConfig d;
    d.mac = {0x00, 0x40, 0x9D, 0x3A, 0x10, n};
    d.ip = ip(address);
    d.mask = ip("255.255.255.0");
    d.gateway = ip("192.168.1.1");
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OstrimDeviceWiz"));
    ui::installItalianTranslation(app);
    const QString out =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);

    addp::internal::Timings timings;
    timings.queryTimeout = 300ms;
    timings.commandTimeout = 2000ms;
    addp::internal::setTimings(timings);

    addp::sim::Options options;
    options.restartSilence = 1500ms;
    addp::sim::Simulator servers(options);
    servers.addDevice(device(0x21, "192.168.1.20", "Magazzino", false, 14));
    servers.addDevice(device(0x22, "192.168.1.35", "Linea nord", true, 1));
    servers.addDevice(device(0x23, "192.168.1.41", "Ufficio", true, 0, "Ostrim Connect Wi-SP"));
    auto refusing = device(0x24, "192.168.1.52", "Reparto 4", false, 9);
    refusing.refuseReboot = addp::sim::Refusal{1, 5, "Device busy"};
    servers.addDevice(refusing);
    std::string error;
    if (!servers.start(&error)) {
        std::fprintf(stderr, "cannot start the simulated devices: %s\n", error.c_str());
        return 1;
    }

    WizardState state;
    CWizardSheet sheet(state);
    sheet.show();
    shots::settle();
    shots::save(&sheet, out + "/wizard-1-welcome.png");

    press(sheet.nextButton());
    auto* rows = sheet.discovery.window()->controlAs<QTreeWidget>(res::IDC_DEVICE_LIST);
    shots::settle(800);
    rows->sortItems(0, Qt::AscendingOrder);
    rows->setCurrentItem(rows->topLevelItem(0));
    shots::settle(60);
    shots::save(&sheet, out + "/wizard-2-discovery.png");

    press(sheet.nextButton());
    sheet.networkSettings.window()
        ->controlAs<ui::IpAddressEdit>(res::IDC_IP_ADDRESS)
        ->setText("192.168.1.120");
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

    // A device that refuses the restart: the save page reports its error.
    WizardState second;
    CWizardSheet failing(second);
    failing.show();
    shots::settle();
    press(failing.nextButton());
    auto* list = failing.discovery.window()->controlAs<QTreeWidget>(res::IDC_DEVICE_LIST);
    shots::settle(800);
    list->sortItems(0, Qt::AscendingOrder);
    list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
    press(failing.nextButton());
    press(failing.nextButton());
    press(failing.nextButton());
    shots::settle(1500);
    shots::save(&failing, out + "/wizard-5-save-failed.png");
    return 0;
}
