// KavrelManager: watches and switches Kavrel I/O modules.
#include <QApplication>

#include "ConsoleDialog.h"
#include "Translations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KavrelManager"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kavrelmanager.svg")));
    ui::installItalianTranslation(app);
    // The console needs the application object, so it is made here rather
    // than as a static; it lives until the program ends all the same.
    kavrel::ConsoleDialog console;
    return console.run();
}
