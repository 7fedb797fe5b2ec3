#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace ui {

// The languages the programs speak. Their own texts are Italian; English is a
// translation loaded over them.
enum class Language { Italian, English };

// The first of the user's interface languages that is Italian or English, in
// the order given; Italian when none is (C and POSIX included).
Language chooseLanguage(const QStringList& uiLanguages);

// The language the user's environment asks for (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG, read by Qt in that order).
Language userLanguage();

// Installs the program's texts in the user's language: for English the
// program's own translation (`program`_en.qm among the resources under
// ":/i18n"), for Italian Qt's own Italian texts (the text fields' context
// menus), an optional package. Returns the language installed; Italian when
// the English translation cannot be loaded.
Language installLanguage(QCoreApplication& app, const QString& program);

// Installs one language whatever the environment says (tests, screenshots).
Language installLanguage(QCoreApplication& app, const QString& program, Language language);

// Qt's own Italian texts alone, for programs that have no translation of their own.
bool installItalianTranslation(QCoreApplication& app);

} // namespace ui
