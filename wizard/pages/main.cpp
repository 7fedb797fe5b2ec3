// OstrimDeviceWiz: finds device servers on the local network and sets their
// network address.
#include <QApplication>
#include <QIcon>

#include <cstring>
#include <iostream>

#include "OstrimDeviceWizApp.h"
#include "Translations.h"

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

bool asked(int argc, char** argv, const char* option, const char* shortOption = nullptr) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0 ||
            (shortOption != nullptr && std::strcmp(argv[i], shortOption) == 0)) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Answered before the application object exists: they need no display.
    if (asked(argc, argv, "--help", "-h")) {
        std::cout << kHelp;
        return 0;
    }
    if (asked(argc, argv, "--version")) {
        std::cout << "OstrimDeviceWiz " << KAVREL_VERSION << "\n";
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OstrimDeviceWiz"));
    QApplication::setOrganizationName(QStringLiteral("Ostrim"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ostrimdevicewiz.svg")));
    // The menu entry, so that the desktop shows the window under its icon.
    QApplication::setDesktopFileName(QStringLiteral("org.ostrim.ostrimdevicewiz"));
    ui::installItalianTranslation(app);
    ostrim::OstrimDeviceWizApp wizard;
    return wizard.run();
}
