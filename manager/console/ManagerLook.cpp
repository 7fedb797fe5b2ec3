#include "manager/console/ManagerLook.h"

#include <QPalette>
#include <QWidget>

namespace kavrel {

void applyDialogColours(QWidget* dialog) {
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
}

} // namespace kavrel
