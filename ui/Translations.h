#pragma once

class QCoreApplication;

namespace ui {

// Installs Qt's own Italian texts (the text fields' context menus and other
// texts of Qt's own widgets). The programs' buttons and message boxes carry
// their own captions, so nothing of theirs depends on it. Returns false when
// the translation files (an optional package) are not installed.
bool installItalianTranslation(QCoreApplication& app);

} // namespace ui
