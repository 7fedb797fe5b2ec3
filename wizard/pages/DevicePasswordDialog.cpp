/*
 * Builds the password dialog in code: a masked field with its label, a remember check box and OK
 * and Annulla buttons, laid out at a fixed size. ask clears the field and runs the dialog modally;
 * the caller then reads password and remember, and calls forget to clear the field.
 */
#include "wizard/pages/DevicePasswordDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/DialogWindow.h"

namespace ostrim {

DevicePasswordDialog::DevicePasswordDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("devicePasswordDialog"));
    setWindowTitle(tr("Password del dispositivo"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(ui::DialogWindow::dialogFont());
    setModal(true);

    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("password"));
    field->setEchoMode(QLineEdit::Password);
    // These hints ask input methods not to show, predict or capitalise what is typed.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    // The width comes from 110 by 12 dialog units, so it follows the dialog font.
    field->setMinimumWidth(ui::DialogWindow::toPixels(110, 12).width());
    keep = new QCheckBox(tr("Ricorda la password"), this);

    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Annulla"), this);
    ok->setDefault(true);
    // Only OK is default, so Enter accepts even while Annulla has the focus.
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    auto* label = new QLabel(tr("Password:"), this);
    label->setBuddy(field);
    form->addRow(label, field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(keep);
    layout->addLayout(buttons);
    // SetFixedSize keeps the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool DevicePasswordDialog::ask() {
    forget();
    field->setFocus();
    return exec() == QDialog::Accepted;
}

QString DevicePasswordDialog::password() const {
    return field->text();
}

bool DevicePasswordDialog::remember() const {
    return keep->isChecked();
}

void DevicePasswordDialog::forget() {
    field->clear();
}

} // namespace ostrim
