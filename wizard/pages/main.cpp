// OstrimDeviceWiz: finds device servers on the local network and sets their
// network address.
#include <QApplication>
#include <QIcon>

#include "OstrimDeviceWizApp.h"
#include "Translations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OstrimDeviceWiz"));
    QApplication::setOrganizationName(QStringLiteral("Ostrim"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ostrimdevicewiz.svg")));
    ui::installItalianTranslation(app);
    ostrim::OstrimDeviceWizApp wizard;
    return wizard.run();
}
