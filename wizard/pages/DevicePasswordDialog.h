#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

namespace ostrim {

// Asks for the password of a device that refused the one the wizard sent:
// a masked field, "Ricorda la password" and OK / Annulla. Enter is OK,
// Escape Annulla. The typed text is never shown.
class DevicePasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit DevicePasswordDialog(QWidget* owner);

    // Runs the dialog with an empty field and the focus in it (the check box
    // keeps its state from an earlier try); true for OK.
    bool ask();
    QString password() const;
    bool remember() const;
    // Empties the field, so the text does not stay in the window.
    void forget();

private:
    QLineEdit* field = nullptr;
    QCheckBox* keep = nullptr;
};

} // namespace ostrim
