// Starts KavrelManager's console as the program does, and reports when it shows.
#include <QApplication>

#include "bench/console/StartupProbe.h"
#include "manager/console/ConsoleDialog.h"
#include "ui/Translations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::installItalianTranslation(app);
    kavrel::ConsoleDialog console;
    ui::DialogWindow* window = console.create();
    StartupProbe probe(window);
    window->show();
    return app.exec();
}
