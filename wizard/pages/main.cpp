// OstrimDeviceWiz: finds device servers on the local network and sets their
// network address.
#include <QApplication>
#include <QIcon>

#include "ui/InformationOptions.h"
#include "ui/Translations.h"
#include "wizard/pages/OstrimDeviceWizApp.h"

namespace {

constexpr const char* kHelp = R"(usage: OstrimDeviceWiz [--help] [--version] [QT-OPTION]...
A set-up wizard for Ostrim device servers: finds them on the local network by
multicast discovery and gives one of them DHCP or a fixed IP address, subnet
mask and gateway, then restarts it.

  -h, --help     show this text and exit
  --version      show the program's version and exit

Qt's own options (-platform, -style, ...) are accepted as well.
See also: man OstrimDeviceWiz
)";

} // namespace

int main(int argc, char** argv) {
    // Answered before the application object exists: they need no display.
    if (const auto status =
            ui::InformationOptions("OstrimDeviceWiz", kHelp, KAVREL_VERSION).answer(argc, argv)) {
        return *status;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OstrimDeviceWiz"));
    QApplication::setOrganizationName(QStringLiteral("Ostrim"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ostrimdevicewiz.svg")));
    // The menu entry, so that the desktop shows the window under its icon.
    QApplication::setDesktopFileName(QStringLiteral("org.ostrim.ostrimdevicewiz"));
    ui::installLanguage(app, QStringLiteral("ostrimdevicewiz"));
    ostrim::OstrimDeviceWizApp wizard;
    return wizard.run();
}
