#pragma once

#include <QString>

class QWidget;

namespace ui {

// "Attenzione": exclamation icon, one OK button; owned by `owner`.
void warningBox(QWidget* owner, const QString& text);
// "Errore": stop icon, one OK button.
void errorBox(QWidget* owner, const QString& text);
// A Yes/No question; true for Yes.
bool questionBox(QWidget* owner, const QString& caption, const QString& text);

} // namespace ui
