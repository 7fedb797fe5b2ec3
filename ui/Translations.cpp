/*
 * Picks Italian or English from the user's interface languages and installs the matching
 * translators into the application. The two installed translators are kept in file-level pointers,
 * so each install first removes and deletes what an earlier call put in, and repeated calls
 * replace translators rather than stack them.
 */
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace ui {

namespace {

// The language part of "en-GB", "it_IT.UTF-8" or "en".
QString languagePart(const QString& name) {
    // Cuts at the first separator: "it_IT.UTF-8" ends at index 2, giving "it"; "en" has none and
    // stays whole; "C" becomes "c", which matches neither language.
    const qsizetype end = name.indexOf(QRegularExpression(QStringLiteral("[-_.@]")));
    return (end < 0 ? name : name.left(end)).toLower();
}

QTranslator* programTranslator = nullptr;
QTranslator* qtTranslator = nullptr;

void removeTranslator(QTranslator*& translator) {
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
}

} // namespace

Language chooseLanguage(const QStringList& uiLanguages) {
    for (const QString& name : uiLanguages) {
        const QString language = languagePart(name);
        if (language == QLatin1String("it")) {
            return Language::Italian;
        }
        if (language == QLatin1String("en")) {
            return Language::English;
        }
    }
    return Language::Italian;
}

Language userLanguage() {
    return chooseLanguage(QLocale::system().uiLanguages());
}

Language installLanguage(QCoreApplication& app, const QString& program) {
    return installLanguage(app, program, userLanguage());
}

Language installLanguage(QCoreApplication& app, const QString& program, Language language) {
    // Both go first, so switching to Italian also drops an English translation left from an
    // earlier call.
    removeTranslator(programTranslator);
    removeTranslator(qtTranslator);
    if (language == Language::English) {
        auto* translator = new QTranslator(&app);
        if (translator->load(program + QStringLiteral("_en"), QStringLiteral(":/i18n"))) {
            QCoreApplication::installTranslator(translator);
            programTranslator = translator;
            QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
            return Language::English;
        }
        // Load failed: falls through to Italian, and the return value tells the caller which
        // language took.
        delete translator;
    }
    installItalianTranslation(app);
    return Language::Italian;
}

bool installItalianTranslation(QCoreApplication& app) {
    // Set before loading, so the locale is Italian even when Qt's translation is absent and false
    // is returned.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    removeTranslator(qtTranslator);
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_it"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    qtTranslator = translator;
    return true;
}

} // namespace ui
