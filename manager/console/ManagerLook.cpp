/*
 * Gives the module dialogs their shared look: a white background with black text, and accessible
 * button roles with translated names on the confirm and cancel pictures.
 */
#include "manager/console/ManagerLook.h"

#include <QCoreApplication>
#include <QPalette>
#include <QWidget>
#include <utility>

#include "ui/DialogWindow.h"
#include "ui/StaticControl.h"

namespace kavrel {

void applyDialogColours(QWidget* dialog) {
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    dialog->setPalette(palette);
    // Without auto-fill the widget would not paint the Window colour set in its palette.
    dialog->setAutoFillBackground(true);
}

void describeConfirmCancel(ui::DialogWindow* dialog, int confirmId, int cancelId) {
    const std::pair<int, const char*> buttons[] = {
        {confirmId, QT_TRANSLATE_NOOP("kavrel::ManagerLook", "Conferma")},
        {cancelId, QT_TRANSLATE_NOOP("kavrel::ManagerLook", "Annulla")},
    };
    for (const auto& [id, name] : buttons) {
        auto* picture = dialog->controlAs<ui::StaticControl>(id);
        picture->setRole(ui::StaticControl::Role::Button);
        // The names are marked in the ManagerLook context and translated only here, so the
        // language in force now is used.
        picture->setAccessibleName(QCoreApplication::translate("kavrel::ManagerLook", name));
    }
}

} // namespace kavrel
