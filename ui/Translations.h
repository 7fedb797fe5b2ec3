#pragma once

class QCoreApplication;

namespace ui {

// Installs Qt's own Italian texts (standard buttons: "Annulla", "Sì", ...).
// Returns false when the translation files are not installed.
bool installItalianTranslation(QCoreApplication& app);

} // namespace ui
