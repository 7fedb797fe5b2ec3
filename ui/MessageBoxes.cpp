#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <utility>

namespace ui {

namespace {

int run(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text,
        QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setObjectName(QStringLiteral("messageBox"));
    // Italian captions of our own: Qt's translations are an optional package.
    const std::pair<QMessageBox::StandardButton, const char*> captions[] = {
        {QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "Sì"}, {QMessageBox::No, "No"}};
    for (const auto& [button, label] : captions) {
        if (QAbstractButton* b = box.button(button)) {
            b->setText(QString::fromUtf8(label));
        }
    }
    return box.exec();
}

} // namespace

void warningBox(QWidget* owner, const QString& text) {
    run(owner, QMessageBox::Warning, QStringLiteral("Attenzione"), text, QMessageBox::Ok);
}

void errorBox(QWidget* owner, const QString& text) {
    run(owner, QMessageBox::Critical, QStringLiteral("Errore"), text, QMessageBox::Ok);
}

bool questionBox(QWidget* owner, const QString& caption, const QString& text) {
    return run(owner, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

} // namespace ui
