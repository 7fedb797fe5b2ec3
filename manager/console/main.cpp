// KavrelManager: watches and switches Kavrel I/O modules.
#include <QApplication>

#include "manager/console/ConsoleDialog.h"
#include "ui/InformationOptions.h"
#include "ui/Translations.h"

namespace {

constexpr const char* kHelp = R"(usage: KavrelManager [--help] [--version] [QT-OPTION]...
Watches the five inputs of one Kavrel I/O module at a time as lamps and
switches its five outputs. The modules are kept in settings/devices.txt under
the working directory; the kavrel-manager launcher starts the program in
~/.local/share/KavrelManager.

  -h, --help     show this text and exit
  --version      show the program's version and exit

Qt's own options (-platform, -style, ...) are accepted as well.
See also: man KavrelManager
)";

} // namespace

int main(int argc, char** argv) {
    // Answered before the application object exists: they need no display.
    if (const auto status =
            ui::InformationOptions("KavrelManager", kHelp, KAVREL_VERSION).answer(argc, argv)) {
        return *status;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KavrelManager"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kavrelmanager.svg")));
    // The menu entry, so that the desktop shows the window under its icon.
    QApplication::setDesktopFileName(QStringLiteral("org.kavrel.kavrelmanager"));
    ui::installLanguage(app, QStringLiteral("kavrelmanager"));
    // The console needs the application object, so it is made here rather
    // than as a static; it lives until the program ends all the same.
    kavrel::ConsoleDialog console;
    return console.run();
}
