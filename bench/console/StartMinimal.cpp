// The yardstick: the smallest Qt Widgets dialog, measured the same way.
#include <QApplication>
#include <QDialog>
#include <QLabel>

#include "bench/console/StartupProbe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    QLabel label(QStringLiteral("Hello"), &dialog);
    StartupProbe probe(&dialog);
    dialog.show();
    return app.exec();
}
