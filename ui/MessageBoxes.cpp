/*
 * Builds every message box through one helper that applies the program's accessibility setup,
 * names the box and puts translated captions on whichever of the OK, Yes and No buttons the box
 * has. It then runs the box modally and returns the button pressed.
 */
#include "ui/MessageBoxes.h"

#include "ui/Accessibility.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <utility>

namespace ui {

namespace {

int run(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
        QMessageBox::StandardButtons buttons) {
    installAccessibility();
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setObjectName(QStringLiteral("messageBox"));
    // Captions of our own, translated with the program's texts: Qt's
    // translations are an optional package.
    const std::pair<QMessageBox::StandardButton, QString> captions[] = {
        {QMessageBox::Ok, QCoreApplication::translate("ui::MessageBoxes", "OK")},
        {QMessageBox::Yes, QCoreApplication::translate("ui::MessageBoxes", "Sì")},
        {QMessageBox::No, QCoreApplication::translate("ui::MessageBoxes", "No")}};
    for (const auto& [button, label] : captions) {
        // button() gives null for a button not in the set, so a warning relabels only OK.
        if (QAbstractButton* b = box.button(button)) {
            b->setText(label);
        }
    }
    // exec blocks in a nested event loop until the box is closed.
    return box.exec();
}

} // namespace

void warningBox(QWidget* owner, const QString& text) {
    run(owner, QMessageBox::Warning, QCoreApplication::translate("ui::MessageBoxes", "Attenzione"),
        text, QMessageBox::Ok);
}

void errorBox(QWidget* owner, const QString& text) {
    run(owner, QMessageBox::Critical, QCoreApplication::translate("ui::MessageBoxes", "Errore"),
        text, QMessageBox::Ok);
}

bool questionBox(QWidget* owner, const QString& caption, const QString& text) {
    // Anything but Yes, including closing the box, gives false.
    return run(owner, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace ui
