// Which language the programs speak, from the environment a user sets: each
// case runs this program again with only those variables, so that Qt reads
// them as it does at a program's start.
#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <cstdio>

#include "ui/Translations.h"

// Each case runs this same executable as a child process with only the listed variables set, then
// reads the language the child prints.
class LanguageTest : public QObject {
    Q_OBJECT

private slots:
    void theFirstItalianOrEnglishLanguageWins() {
        struct Case {
            QStringList environment;
            const char* language;
        };
        // Italian is expected unless a variable names Italian or English first; LANGUAGE=de:en:it
        // gives English, because en comes before it in that list.
        const QList<Case> cases = {
            {{"LANG=C"}, "it"},
            {{"LANG=POSIX"}, "it"},
            {{}, "it"},
            {{"LANG=de_DE.UTF-8"}, "it"},
            {{"LANG=fr_FR.UTF-8", "LANGUAGE=fr:es"}, "it"},
            {{"LANG=en_US.UTF-8"}, "en"},
            {{"LANG=C.UTF-8", "LANGUAGE=en"}, "en"},
            {{"LANG=it_IT.UTF-8", "LANGUAGE=de:en:it"}, "en"},
            {{"LANG=en_US.UTF-8", "LANGUAGE=it:en"}, "it"},
            {{"LANG=it_IT.UTF-8", "LC_ALL=en_GB.UTF-8"}, "en"},
            {{"LANG=en_US.UTF-8", "LC_MESSAGES=it_IT.UTF-8"}, "it"},
        };
        for (const Case& c : cases) {
            QProcess child;
            QStringList environment = c.environment;
            // setEnvironment replaces the whole environment, so the child sees only the case's
            // variables and the marker.
            environment << QStringLiteral("KAVREL_TELL_LANGUAGE=1");
            child.setEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(QString::fromLatin1(child.readAllStandardOutput()).trimmed(),
                     QString::fromLatin1(c.language));
        }
    }
};

int main(int argc, char** argv) {
    // The marker makes a child print its language and exit instead of running the tests.
    if (qEnvironmentVariableIsSet("KAVREL_TELL_LANGUAGE")) {
        QCoreApplication app(argc, argv);
        // Prints "en" for English and "it" for any other result.
        std::puts(ui::userLanguage() == ui::Language::English ? "en" : "it");
        return 0;
    }
    QCoreApplication app(argc, argv);
    LanguageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LanguageTest.moc"
