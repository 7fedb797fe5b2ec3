// The module editor and removal dialogs, opened from the console's buttons and
// driven as an operator drives them: clicks on the fields and pictures, typed
// keys, Ctrl+V from the clipboard, entries picked from the open lists.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <functional>
#include <sys/stat.h>

#include "tests/gui/ManagerFixture.h"
#include "tests/gui/MessageBoxCatcher.h"
#include "ui/IpAddressEdit.h"

using namespace kavrel;
using namespace kavrel::res;

namespace {

// Bytes the editor writes for its default values: 15 lines, each ended by CR LF. They hold the
// name, address, port, five input labels, five output labels, the period and an empty line. Tests
// also derive variants from it by replacing its address or name text.
const std::string kNewDeviceFile =
    "New Device\r\n192.168.100.100\r\n2101\r\nINPUT 1\r\nINPUT 2\r\nINPUT 3\r\nINPUT 4\r\n"
    "INPUT 5\r\nOUTPUT 1\r\nOUTPUT 2\r\nOUTPUT 3\r\nOUTPUT 4\r\nOUTPUT 5\r\n500\r\n\r\n";

// Compared exactly with what MessageBoxCatcher read; fromUtf8 keeps the accented letter as one
// character.
const QString kDuplicate = QString::fromUtf8("Cambiare nome al dispositvo; Kavrel già presente");
const QString kListFull =
    QStringLiteral("Impossibile aggiungere il Kavrel; al massimo 50 dispositivi");
const QString kSaveFailed = QStringLiteral("Impossibile salvare il file dei Kavrel");
const QString kChoose = QStringLiteral("Scegliere un Kavrel");

// The lines of one record text, without their line ends.
QStringList linesOf(const std::string& bytes) {
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast(); // after the last line end
    return lines;
}

// A text that holds no byte below 0x20 other than CR LF pairs, and no DEL.
bool onlyLineEndsAreControls(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A CR is allowed only with the LF right after it, and the pair is skipped together; in
        // "A\r\r\n" the first CR is followed by another CR, so the text fails.
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            ++i;
        } else if (b < 0x20 || b == 0x7F) {
            return false;
        }
    }
    return true;
}

// Two names in the order of the sorted removal list: without regard to case.
bool sortedBefore(const QString& a, const QString& b) {
    // Both sides are lowered first, so "beta" sorts between "Alfa" and "Gamma", as the removal
    // list shows them.
    return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0;
}

} // namespace

// Each test function gets a fresh fixture and a fresh catcher from init(); the fixture brings its
// own temporary working directory and simulated module. The dialogs are driven only through QTest
// mouse and key events sent to the widgets that hold the focus.
class ModuleDialogsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test; the catcher starts its timer after the fixture has changed the
    // working directory.
    void init() {
        f = std::make_unique<ManagerFixture>();
        boxes = std::make_unique<MessageBoxCatcher>();
    }
    // The catcher goes first, so its timer is gone before the fixture destroys the console and
    // restores the working directory.
    void cleanup() {
        boxes.reset();
        f.reset();
    }

    void addWithTheDefaultsThenAgain() {
        f->writeList("");
        f->start();
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        QCOMPARE(editor()->windowTitle(), QString("New Kavrel"));
        // moduleDialogOpen reads 1 while the editor is open and 0 once it has closed, as the later
        // checks in this file show.
        QCOMPARE(moduleDialogOpen, 1);
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString("New Device"));
        QCOMPARE(edit(IDC_EDIT_PORT)->text(), QString("2101"));
        QCOMPARE(address()->text(), QString("192.168.100.100"));
        QCOMPARE(period()->currentText(), QString("500"));
        // The editor opens with the focus on the first input label, not on the name.
        QCOMPARE(QApplication::focusWidget(), edit(IDC_EDIT_INPUT[0]));

        confirmEditor();
        QVERIFY(boxes->boxes.isEmpty());
        QTRY_VERIFY(!editor());
        QCOMPARE(moduleDialogOpen, 0);
        // The defaults, saved unchanged, are exactly kNewDeviceFile.
        QCOMPARE(f->readList(), kNewDeviceFile);

        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        // Unchanged defaults name "New Device" again, which the list now holds.
        confirmEditor();
        QCOMPARE(lastMessage(), kDuplicate);
        QVERIFY(editor()); // the dialog stays open
        QCOMPARE(boxes->boxes.back().caption, QString("Attenzione"));
        QCOMPARE(boxes->boxes.back().icon, QMessageBox::Warning);
    }

    void periodEntriesArePickedWithMouseOrKeys() {
        f->writeList("");
        f->start();
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        QCOMPARE(entriesOf(period()), (QStringList{"500", "1000", "1500", "2000", "2500", "3000",
                                                   "3500", "4000", "4500", "5000"}));
        // Entries run 500, 1000, 1500, ... so index 4 is 2500.
        QVERIFY(pick(period(), 4));
        QCOMPARE(period()->currentText(), QString("2500"));
        // The closed list keeps the focus; an arrow key steps to the next entry.
        QCOMPARE(QApplication::focusWidget(), period());
        QVERIFY(keyClick(Qt::Key_Down));
        QCOMPARE(period()->currentText(), QString("3000"));
        // Escape closes the open list only: the choice and the dialog stay.
        clickOn(period());
        QTRY_VERIFY(period()->view()->isVisible());
        QVERIFY(keyClick(Qt::Key_Escape));
        QTRY_VERIFY(!period()->view()->isVisible());
        QVERIFY(editor() && editor()->isVisible());
        QCOMPARE(period()->currentText(), QString("3000"));
        confirmEditor();
        QTRY_VERIFY(!editor());
        QCOMPARE(linesOf(f->readList()).at(13), QString("3000"));
    }

    void checksRunInOrderAndStopAtTheFirst() {
        struct Case {
            const char* what;
            std::function<bool(ModuleDialogsTest&)> change;
            QString message;
        };
        // The cases pin the order of the checks: port, name, input labels 1 to 5, output labels,
        // then the address. In the combined cases only the earlier check's message appears.
        const QList<Case> cases = {
            {"port empty", [](auto& t) { return t.typeOver(IDC_EDIT_PORT, ""); },
             "Digitare il valore della porta TCP"},
            {"port empty and name empty, port first",
             [](auto& t) { return t.typeOver(IDC_EDIT_PORT, "") && t.typeOver(IDC_EDIT_NAME, ""); },
             "Digitare il valore della porta TCP"},
            {"port 0", [](auto& t) { return t.typeOver(IDC_EDIT_PORT, "0"); },
             "Numero di porta TCP non valido"},
            {"port 65536", [](auto& t) { return t.typeOver(IDC_EDIT_PORT, "65536"); },
             "Numero di porta TCP non valido"},
            {"port 99999", [](auto& t) { return t.typeOver(IDC_EDIT_PORT, "99999"); },
             "Numero di porta TCP non valido"},
            {"name empty", [](auto& t) { return t.typeOver(IDC_EDIT_NAME, ""); },
             "Digitare un nome per il dispositivo"},
            {"input 1", [](auto& t) { return t.typeOver(IDC_EDIT_INPUT[0], ""); },
             "Digitare un nome per l'ingresso 1"},
            {"input 4 and output 1",
             [](auto& t) {
                 return t.typeOver(IDC_EDIT_INPUT[3], "") && t.typeOver(IDC_EDIT_OUTPUT[0], "");
             },
             "Digitare un nome per l'ingresso 4"},
            {"input 5", [](auto& t) { return t.typeOver(IDC_EDIT_INPUT[4], ""); },
             "Digitare un nome per l'ingresso 5"},
            {"output 2", [](auto& t) { return t.typeOver(IDC_EDIT_OUTPUT[1], ""); },
             "Digitare un nome per l'uscita 2"},
            {"output 5", [](auto& t) { return t.typeOver(IDC_EDIT_OUTPUT[4], ""); },
             "Digitare un nome per l'uscita 5"},
            {"address blank", [](auto& t) { return t.clearAddress(); },
             "Inserire l'indirizzo IP del Kavrel"},
        };
        f->writeList("");
        f->start();
        for (const Case& c : cases) {
            QVERIFY(openEditorWith(IDC_ADD_MODULE));
            // Each case starts from the default values of a fresh editor, so only its own change
            // can fail.
            QVERIFY2(c.change(*this), c.what);
            boxes->clear();
            confirmEditor();
            // Exactly one message: the checks stop at the first failure.
            QCOMPARE(boxes->texts(), QStringList{c.message});
            QVERIFY2(editor(), c.what);
            // The file stays empty: a rejected confirm writes nothing.
            QCOMPARE(f->readList(), std::string());
            // Cancelling closes this editor so the next case can open a new one.
            cancelEditor();
        }
    }

    void portsAndNamesThatAreAccepted() {
        f->writeList("");
        f->start();
        // 1 and 65535 are the port bounds, while 0 and 65536 were refused above. "00080" tests
        // leading zeros, and a name of three blanks counts as not empty. "8a0b" has letters the
        // port field refuses.
        const QList<QPair<QString, QString>> accepted = {
            {"1", "Uno"}, {"65535", "   "}, {"00080", "Ottanta"}, {"8a0b", "Lettere"}};
        for (const auto& [port, name] : accepted) {
            QVERIFY(openEditorWith(IDC_ADD_MODULE));
            QVERIFY(typeOver(IDC_EDIT_PORT, port));
            QVERIFY(typeOver(IDC_EDIT_NAME, name));
            confirmEditor();
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(',')));
            QTRY_VERIFY(!editor());
        }
        ModuleRecord stored;
        QVERIFY(f->console->getRegistry().getByName("Ottanta", stored));
        // The port is stored as typed, leading zeros kept.
        QCOMPARE(stored.getTcpPort(), std::string("00080"));
        QVERIFY(f->console->getRegistry().getByName("   ", stored)); // blanks are not empty
        QVERIFY(f->console->getRegistry().getByName("Lettere", stored));
        QCOMPARE(stored.getTcpPort(), std::string("80")); // the port field takes digits only
    }

    void typingStopsAtTheFieldLimits() {
        f->writeList("");
        f->start();
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        // The limits seen here are 30 characters for the name, 12 for a label and 5 digits for the
        // port; the field refuses typing past them.
        QVERIFY(typeOver(IDC_EDIT_NAME, QString(40, 'N')));
        QVERIFY(typeOver(IDC_EDIT_INPUT[2], "Temperatura esterna"));
        QVERIFY(typeOver(IDC_EDIT_OUTPUT[4], "Pompa di calore"));
        QVERIFY(typeOver(IDC_EDIT_PORT, "1234567"));
        confirmEditor();
        QTRY_VERIFY(!editor());
        const QStringList lines = linesOf(f->readList());
        // The 40 typed N become 30. "1234567" becomes "12345", and "Temperatura esterna" keeps its
        // first 12 characters, the space included.
        QCOMPARE(lines.at(0), QString(30, 'N'));
        QCOMPARE(lines.at(2), QString("12345"));
        QCOMPARE(lines.at(5), QString("Temperatura "));
        QCOMPARE(lines.at(12), QString("Pompa di cal"));
    }

    // A full list is named as the cause; a taken name keeps its own message.
    void fullListSaysSo() {
        std::string bytes;
        // Records M0 to M49 fill the list to the 50 named in kListFull.
        for (int i = 0; i < 50; ++i) {
            bytes += f->record("M" + std::to_string(i));
        }
        f->writeList(bytes);
        f->start();
        // A new name gets kListFull; "M7", already in the list, still gets kDuplicate.
        const QList<QPair<QString, QString>> cases = {{"Brand new", kListFull}, {"M7", kDuplicate}};
        for (const auto& [name, message] : cases) {
            QVERIFY(openEditorWith(IDC_ADD_MODULE));
            QVERIFY(typeOver(IDC_EDIT_NAME, name));
            boxes->clear();
            confirmEditor();
            QCOMPARE(boxes->texts(), QStringList{message});
            cancelEditor();
        }
        // Neither refused add changes the file or the registry's count.
        QCOMPARE(f->readList(), bytes);
        QCOMPARE(f->console->getRegistry().getCount(), 50u);
    }

    void editKeepsThePositionAndRenames() {
        f->writeList(f->record("A", "1000") + f->record("B", "5000") + f->record("C"));
        f->start();
        // Picking B in the console and then opening its editor stops polling and puts the
        // console's list back on entry 0.
        QVERIFY(openEditorFor("B"));
        QCOMPARE(f->window()->windowTitle(), QString("Kavrel Manager - Stop"));
        QCOMPARE(f->list()->currentIndex(), 0);
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString("B"));
        QCOMPARE(period()->currentText(), QString("5000"));
        QCOMPARE(edit(IDC_EDIT_OUTPUT[2])->text(), QString("B out3"));
        QVERIFY(typeOver(IDC_EDIT_NAME, "B renamed"));
        QVERIFY(typeOver(IDC_EDIT_INPUT[0], "Pressione"));
        // Period entry 2 is 1500, replacing B's stored 5000.
        QVERIFY(pick(period(), 2));
        confirmEditor();
        QVERIFY(boxes->boxes.isEmpty());
        QTRY_VERIFY(!editor());

        // The renamed module keeps its place between A and C.
        QCOMPARE(consoleEntries(), (QStringList{"- Nessun Kavrel -", "A", "B renamed", "C"}));
        ModuleRegistry reread;
        // A fresh registry loads the file from the working directory, so the check reads what was
        // written, not what is in memory.
        QVERIFY(reread.load());
        ModuleRecord b;
        reread.getAt(1, b);
        QCOMPARE(b.getName(), std::string("B renamed"));
        QCOMPARE(b.getInputName1(), std::string("Pressione"));
        // Output label 3 was not touched and keeps its stored text.
        QCOMPARE(b.getOutputName3(), std::string("B out3"));
        QCOMPARE(b.getPollPeriod(), std::string("1500"));
    }

    void storedPeriodsPickTheirEntry() {
        // A stored period between two entries picks the lower one: 750 gives 500 at index 0 and
        // 4999 gives 4500 at index 8. A period below 500, above 5000 or not a number picks none,
        // so the index is -1.
        const QList<QPair<std::string, int>> cases = {{"500", 0},   {"750", 0},  {"1000", 1},
                                                      {"4999", 8},  {"5000", 9}, {"300", -1},
                                                      {"6000", -1}, {"abc", -1}};
        std::string bytes;
        for (const auto& [text, index] : cases) {
            // Each record is named after its period text, for example "P750".
            bytes += f->record("P" + text, text);
        }
        f->writeList(bytes);
        f->start();
        for (const auto& [text, index] : cases) {
            QVERIFY(openEditorFor(QString::fromStdString("P" + text)));
            QCOMPARE(period()->currentIndex(), index);
            // With no entry chosen, confirming asks for a period and the editor stays open, so it
            // is cancelled.
            if (index < 0) {
                confirmEditor();
                QCOMPARE(lastMessage(),
                         QString("Scegliere un valore per la frequenza delle richieste"));
            }
            cancelEditor();
        }
        // Opening and cancelling never rewrites the stored periods, even those that matched no
        // entry.
        QCOMPARE(f->readList(), bytes);
    }

    void addAfterAnEditShowsTheDefaults() {
        f->writeList(f->record("A"));
        f->start();
        QVERIFY(openEditorFor("A"));
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString("A"));
        // The values shown for A must not carry over into the add editor.
        cancelEditor();
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString("New Device"));
        QCOMPARE(address()->text(), QString("192.168.100.100"));
    }

    void overlongTextsShowWholeAndAreCutOnConfirm() {
        // The name line has 40 bytes, the port 7 digits and the ten labels 20 bytes each, so only
        // the name line is over 31 bytes.
        std::string text = std::string(40, 'N') + "\r\n127.0.0.1\r\n2101234\r\n";
        for (int i = 0; i < 10; ++i) {
            text += std::string(20, 'L') + "\r\n";
        }
        f->writeList(text + "500\r\n\r\n");
        f->start();
        // The reader keeps 31 bytes of a line, and says so at start-up.
        QTRY_COMPARE(boxes->boxes.size(), 1);
        QVERIFY(
            boxes->boxes[0].text.contains(QString::fromUtf8("1 riga più lunga di 31 caratteri")));
        boxes->clear();
        // The registry holds the name cut to 31 bytes, so the entry is looked up by that.
        QVERIFY(openEditorFor(QString(31, 'N')));
        // The editor shows the values as read, longer than its own field limits.
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString(31, 'N'));
        QCOMPARE(edit(IDC_EDIT_INPUT[0])->text(), QString(20, 'L'));
        QCOMPARE(edit(IDC_EDIT_PORT)->text(), QString("2101234"));
        confirmEditor();
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(',')));
        ModuleRecord r;
        f->console->getRegistry().getAt(0, r);
        // Confirming cuts each value to its field limit: 31 N to 30, 20 L to 12, "2101234" to
        // "21012".
        QCOMPARE(r.getName(), std::string(30, 'N'));
        QCOMPARE(r.getInputName1(), std::string(12, 'L'));
        QCOMPARE(r.getTcpPort(), std::string("21012"));
    }

    void pastedTextsAreStoredAsWindows1252() {
        f->writeList("");
        f->start();
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        // è and € have the Windows-1252 bytes 0xE8 and 0x80; the check mark has none and is
        // written as '?'.
        QVERIFY(pasteOver(IDC_EDIT_NAME, QString::fromUtf8("Caffè € ✓")));
        confirmEditor();
        QTRY_VERIFY(!editor());
        // fromLatin1 turns each expected byte into one character, matching linesOf.
        QCOMPARE(linesOf(f->readList()).at(0), QString::fromLatin1("Caff\xE8 \x80 ?"));
    }

    // A text copied from a spreadsheet cell or a document brings its line
    // break along; a field keeps only its first line and no control character.
    void pastedLineBreaksNeverReachTheFile() {
        struct Case {
            const char* what;
            int field;
            QString before; // typed first, when the paste goes inside a text
            int cursor;     // where in `before` the paste goes
            QString pasted; // on the clipboard
            QString shown;  // in the field after Ctrl+V
            int line;       // the field's line in its record
        };
        // A field keeps the pasted text up to its first line break, and CR, LF, U+2028, vertical
        // tab and form feed each end it. Other control characters such as tab, 0x01 and DEL are
        // dropped without ending it, so "Po\tm\x01pa\x7F" shows "Pompa".
        const QList<Case> cases = {
            {"name with a trailing LF", IDC_EDIT_NAME, "", 0, "Pompa\n", "Pompa", 0},
            {"label with CR LF and more rows", IDC_EDIT_INPUT[0], "", 0, "Room\r\nB12\r\n", "Room",
             3},
            {"label with a lone CR", IDC_EDIT_INPUT[1], "", 0, "Sala\rnord", "Sala", 4},
            {"inside a text", IDC_EDIT_INPUT[2], "AB", 1, "x\ny", "AxB", 5},
            {"control characters", IDC_EDIT_INPUT[3], "", 0, QString("Po\tm\x01pa\x7F"), "Pompa",
             6},
            {"Unicode line separator", IDC_EDIT_OUTPUT[0], "", 0,
             QString::fromUtf8("Luce\u2028cucina"), "Luce", 8},
            {"vertical tab and form feed", IDC_EDIT_OUTPUT[1], "", 0, QString("Uno\vDue\fTre"),
             "Uno", 9},
            {"port from a cell", IDC_EDIT_PORT, "", 0, "2101\r\n", "2101", 2},
        };
        f->writeList("");
        f->start();
        for (int i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            QVERIFY(openEditorWith(IDC_ADD_MODULE));
            // Every case but the name one gets its own name M<i>; otherwise the second add would
            // repeat "New Device" and be refused as a duplicate.
            if (c.field != IDC_EDIT_NAME) {
                QVERIFY(typeOver(IDC_EDIT_NAME, QStringLiteral("M%1").arg(i)));
            }
            // An empty before means the paste replaces the whole field.
            if (c.before.isEmpty()) {
                QVERIFY(pasteOver(c.field, c.pasted));
            } else {
                QVERIFY(typeOver(c.field, c.before));
                // Home and then cursor Right keys place the caret. For "AB" and 1 it sits between
                // A and B, so pasting "x\ny" gives "AxB".
                QVERIFY(keyClick(Qt::Key_Home));
                for (int k = 0; k < c.cursor; ++k) {
                    QVERIFY(keyClick(Qt::Key_Right));
                }
                QVERIFY(paste(c.pasted));
            }
            QVERIFY2(edit(c.field)->text() == c.shown, c.what);
            confirmEditor();
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(',')));
            QTRY_VERIFY(!editor());
        }
        const std::string bytes = f->readList();
        // Whatever was pasted, the file holds no control byte but the CR LF line ends.
        QVERIFY(onlyLineEndsAreControls(bytes));
        const QStringList lines = linesOf(bytes);
        // Eight cases of 15 lines each make 120 lines.
        QCOMPARE(lines.size(), 15 * cases.size());
        for (int i = 0; i < cases.size(); ++i) {
            const QStringList record = lines.mid(15 * i, 15);
            // line is the field's line index in its record, for example 3 for input label 1.
            QVERIFY2(record.at(cases[i].line) == cases[i].shown, cases[i].what);
            QCOMPARE(record.at(1), QString("192.168.100.100"));
            QCOMPARE(record.at(13), QString("500"));
            QCOMPARE(record.at(14), QString());
        }
        // Read back, every record is whole.
        ModuleRegistry reread;
        QVERIFY(reread.load());
        // A field carrying a line break would split its record into extra lines; one record read
        // per case shows none did.
        QCOMPARE(reread.getCount(), unsigned(cases.size()));

        // A paste whose first line is empty leaves nothing of it.
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        // The first line of the pasted text is empty, so the port field stays empty and confirming
        // gives the empty-port message.
        QVERIFY(pasteOver(IDC_EDIT_PORT, "\r\n502"));
        QCOMPARE(edit(IDC_EDIT_PORT)->text(), QString());
        boxes->clear();
        confirmEditor();
        QCOMPARE(boxes->texts(), QStringList{"Digitare il valore della porta TCP"});
    }

    // A record from a hand-edited file may hold control characters (a lone CR
    // before the line end, a tab, Ctrl+Z); confirmed, it is written clean, and
    // its Windows-1252 letters stay as they were.
    void handEditedControlCharactersAreNotWrittenBack() {
        // The name line "Caff\xE8 \x80\t1\r" has a tab, and a CR before the CR LF. The literal is
        // split after \x1A because a \x escape takes every following hex digit, so "\x1A1" would
        // be one character.
        std::string text = "Caff\xE8 \x80\t1\r\r\n127.0.0.1\r\n2101\r\nIn\x1A"
                           "1\r\n";
        for (int i = 2; i <= 5; ++i) {
            text += "In" + std::to_string(i) + "\r\n";
        }
        // The same split keeps \x01 apart from the 1; Out5 ends with DEL.
        text += "Out\x01"
                "1\r\nOut2\r\nOut3\r\nOut4\r\nOut5\x7F\r\n1000\r\n\r\n";
        f->writeList(text);
        f->start();
        // The console's list shows the name as read, tab and CR included, with the Windows-1252
        // bytes shown as è and €.
        QVERIFY(openEditorFor(QString::fromUtf8("Caffè €\t1\r")));
        // The editor drops the control characters and keeps the rest.
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString::fromUtf8("Caffè €1"));
        QCOMPARE(edit(IDC_EDIT_INPUT[0])->text(), QString("In1"));
        confirmEditor();
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(',')));
        QTRY_VERIFY(!editor());
        // Written back, the control bytes are gone and the bytes 0xE8 and 0x80 are unchanged; the
        // literal is split after \x80 for the same hex-digit reason.
        QCOMPARE(f->readList(), std::string("Caff\xE8 \x80"
                                            "1\r\n127.0.0.1\r\n2101\r\nIn1\r\nIn2\r\nIn3\r\nIn4\r\n"
                                            "In5\r\nOut1\r\nOut2\r\nOut3\r\nOut4\r\nOut5\r\n1000"
                                            "\r\n\r\n"));
    }

    void enterAndEscapeChangeNothingInTheDialogs() {
        f->writeList(f->record("A"));
        f->start();
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        // Wherever the focus is, from the first field round to it again.
        QWidget* first = QApplication::focusWidget();
        QSet<QWidget*> visited;
        // Each focus stop gets Return, keypad Enter and Escape, then Tab moves on. The loop ends
        // when the focus is back on the first stop, or after 40 stops if it never comes back.
        do {
            QWidget* at = QApplication::focusWidget();
            QVERIFY(at && editor()->isAncestorOf(at));
            visited.insert(at);
            for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            }
            QVERIFY(editor() && editor()->isVisible());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } while (QApplication::focusWidget() != first && visited.size() < 40);
        // The round passed the port field and the period list, not only the labels.
        QVERIFY(visited.contains(edit(IDC_EDIT_PORT)));
        QVERIFY(visited.contains(period()));
        QVERIFY(boxes->boxes.isEmpty());
        // Still one dialog open: none of the keys closed or confirmed the editor.
        QCOMPARE(moduleDialogOpen, 1);
        cancelEditor();

        QVERIFY(openRemoval());
        // Entry 1 is A, the only module; the keys that follow must not remove it.
        QVERIFY(pick(removalList(), 1));
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        }
        QVERIFY(removal() && removal()->isVisible());
        QVERIFY(boxes->boxes.isEmpty());
        // The file and the registry still hold A.
        QCOMPARE(f->readList(), f->record("A"));
        QCOMPARE(f->console->getRegistry().getCount(), 1u);
    }

    // The editor's address field typed over as an operator does: the bytes in
    // the list file are the address typed.
    void typedAddressIsStored() {
        struct Case {
            const char* what;
            std::function<bool(ModuleDialogsTest&)> type;
        };
        // These are four ways of reaching the address parts. keys sends each character to whatever
        // has the focus, so the address field may move it on to the next part while typing.
        const QList<Case> cases = {
            {"double-click into it, dotted",
             [](auto& t) {
                 QTest::mouseDClick(t.address()->part(0), Qt::LeftButton);
                 return t.keys("127.0.0.4");
             }},
            {"Tab to it, dotted",
             [](auto& t) {
                 // Tab from output label 5 goes to the address field.
                 return t.typeOver(IDC_EDIT_OUTPUT[4], "OUTPUT 5") && t.keyClick(Qt::Key_Tab) &&
                        t.keys("127.0.0.4");
             }},
            {"Tab to it, number by number",
             [](auto& t) {
                 // The numbers are typed in separate calls, the dots moving on to the next part.
                 return t.typeOver(IDC_EDIT_OUTPUT[4], "OUTPUT 5") && t.keyClick(Qt::Key_Tab) &&
                        t.keys("127") && t.keys("0.") && t.keys("0.") && t.keys("4");
             }},
            {"each number clicked and typed over",
             [](auto& t) {
                 const char* numbers[] = {"127", "0", "0", "4"};
                 for (int i = 0; i < 4; ++i) {
                     QTest::mouseDClick(t.address()->part(i), Qt::LeftButton);
                     if (!t.keys(numbers[i])) {
                         return false;
                     }
                 }
                 return true;
             }},
        };
        // The console is made before any list is written; each case writes and reloads its own
        // empty list.
        f->start();
        for (const Case& c : cases) {
            f->writeList("");
            QVERIFY(f->console->getRegistry().load()); // each case adds to an empty list
            QVERIFY(openEditorWith(IDC_ADD_MODULE));
            QVERIFY2(c.type(*this), c.what);
            confirmEditor();
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(',')));
            QTRY_VERIFY(!editor());
            const QString stored = linesOf(f->readList()).value(1);
            QVERIFY2(stored == "127.0.0.4",
                     qPrintable(QStringLiteral("%1: %2").arg(c.what, stored)));
            std::string expected = kNewDeviceFile;
            // The default address is 15 characters long; once it is replaced, the rest of the
            // record must match the defaults byte for byte.
            expected.replace(expected.find("192.168.100.100"), 15, "127.0.0.4");
            QCOMPARE(f->readList(), expected);
        }
    }

    void removalListsSortedNamesAndRemovesTheChosenOne() {
        // The file order is beta, Alfa, Gamma; the removal list shows them sorted without regard
        // to case.
        f->writeList(f->record("beta") + f->record("Alfa") + f->record("Gamma"));
        f->start();
        QVERIFY(openRemoval());
        QCOMPARE(removal()->windowTitle(), QString("Delete Kavrel"));
        QCOMPARE(entriesOf(removalList()),
                 (QStringList{"- Scegliere un Kavrel -", "Alfa", "beta", "Gamma"}));
        QCOMPARE(removalList()->currentIndex(), 0);

        // Confirming with the prompt chosen removes nothing and asks for a module.
        confirmRemoval();
        QCOMPARE(lastMessage(), kChoose);

        QVERIFY(pick(removalList(), 2)); // "beta", the middle one in the file
        confirmRemoval();
        QTRY_VERIFY(!removal());
        QCOMPARE(moduleDialogOpen, 0);
        // The other two records stay in their file order.
        QCOMPARE(f->readList(), f->record("Alfa") + f->record("Gamma"));
    }

    // Opening the removal dialog and confirming never removes a module, even
    // one whose name sorts before the prompt or is the prompt's own text.
    void thePromptIsFirstWhateverTheNames() {
        // These names sort before the prompt under byte or locale order: a leading blank, a
        // parenthesis, an underscore, a dash like the prompt's, punctuation and a digit. The list
        // also includes the prompt's own text.
        const std::vector<std::string> names = {
            "Zeta", " Pompa", "(A) Pompa", "_riserva", "- Aaa",
            "!",    "alfa",   "Beta",      "0 zero",   "- Scegliere un Kavrel -"};
        std::string bytes;
        for (const std::string& name : names) {
            bytes += f->record(name);
        }
        f->writeList(bytes);
        f->start();
        QVERIFY(openRemoval());
        const QStringList entries = entriesOf(removalList());
        // One entry for each module, plus the prompt.
        QCOMPARE(entries.size(), int(names.size()) + 1);
        QCOMPARE(entries.first(), QString("- Scegliere un Kavrel -"));
        QCOMPARE(removalList()->currentIndex(), 0);
        QCOMPARE(removalList()->currentText(), QString("- Scegliere un Kavrel -"));
        const QStringList modules = entries.mid(1);
        // The entries after the prompt follow sortedBefore.
        QVERIFY2(std::is_sorted(modules.begin(), modules.end(), sortedBefore),
                 qPrintable(modules.join('|')));

        confirmRemoval();
        // With the prompt chosen, even next to a module of the same text, only kChoose appears.
        QCOMPARE(boxes->texts(), QStringList{kChoose});
        QCOMPARE(f->readList(), bytes);
        QCOMPARE(f->console->getRegistry().getCount(), unsigned(names.size()));

        // The module that bears the prompt's text is removed from its own entry.
        QVERIFY(pick(removalList(), int(modules.indexOf("- Scegliere un Kavrel -")) + 1));
        confirmRemoval();
        QTRY_VERIFY(!removal());
        const std::string removed = f->record("- Scegliere un Kavrel -");
        // The expected file is the original with that one record taken out.
        bytes.erase(bytes.find(removed), removed.size());
        QCOMPARE(f->readList(), bytes);
    }

    void removingTheLastModuleLeavesAnEmptyFile() {
        f->writeList(f->record("Solo"));
        f->start();
        QVERIFY(openRemoval());
        QVERIFY(pick(removalList(), 1));
        confirmRemoval();
        QTRY_VERIFY(!removal());
        // Zero bytes, not an empty record.
        QCOMPARE(f->readList(), std::string());
        QVERIFY(openRemoval());
        // With no modules left the prompt is the only entry, and confirming still asks for a
        // choice.
        QCOMPARE(entriesOf(removalList()), QStringList{"- Scegliere un Kavrel -"});
        confirmRemoval();
        QCOMPARE(lastMessage(), kChoose);
    }

    void sharedAndOverlongNamesInRemoval() {
        // Two records share a name; either entry removes the first of them.
        std::string overlong = std::string(31, 'L') + "\r\n127.0.0.1\r\n2101\r\n";
        for (int i = 0; i < 10; ++i) {
            overlong += "x\r\n";
        }
        overlong += "500\r\n\r\n";
        // The twins differ only in their ports, 1 and 2.
        f->writeList(f->record("Twin", "500", 1) + f->record("Twin", "500", 2) + overlong);
        f->start();
        QVERIFY(openRemoval());
        QCOMPARE(entriesOf(removalList()).count("Twin"), 2);
        // The later of the two Twin entries is picked, yet the file loses the port-1 record, the
        // first one.
        QVERIFY(pick(removalList(), int(entriesOf(removalList()).lastIndexOf("Twin"))));
        confirmRemoval();
        QTRY_VERIFY(!removal());
        QCOMPARE(f->readList(), f->record("Twin", "500", 2) + overlong);

        QVERIFY(openRemoval());
        QVERIFY(pick(removalList(), int(entriesOf(removalList()).indexOf(QString(31, 'L')))));
        confirmRemoval();
        QCOMPARE(lastMessage(), kChoose); // cut to 30, matches nothing
    }

    // A change whose save failed is undone in memory too: the list stays what
    // the file holds, confirming again tries again, and no later save writes it.
    void failedSaveLeavesTheListAsTheFileHoldsIt() {
        struct Case {
            const char* what;
            std::function<bool(ModuleDialogsTest&)> change; // opens a dialog and edits
            std::function<void(ModuleDialogsTest&)> confirm;
            std::string fileAfter; // once saving works again and it is confirmed
        };
        const std::string a = f->record("A");
        const std::string b = f->record("B");
        // Only the name line changes: "B\r\n..." becomes "B2\r\n...", while the labels stay "B
        // in1" and so on.
        std::string renamed = f->record("B");
        renamed.replace(0, 1, "B2");
        // The remove case picks entry 1 of the sorted removal list, which is A, so afterwards the
        // file holds only b.
        const QList<Case> cases = {
            {"add", [](auto& t) { return t.openEditorWith(IDC_ADD_MODULE); },
             [](auto& t) { t.confirmEditor(); }, a + b + kNewDeviceFile},
            {"edit with a rename",
             [](auto& t) { return t.openEditorFor("B") && t.typeOver(IDC_EDIT_NAME, "B2"); },
             [](auto& t) { t.confirmEditor(); }, a + renamed},
            {"remove", [](auto& t) { return t.openRemoval() && t.pick(t.removalList(), 1); },
             [](auto& t) { t.confirmRemoval(); }, b},
        };
        f->start();
        for (const Case& c : cases) {
            // Each case starts from A and B, on disk and in the registry.
            f->writeList(a + b);
            QVERIFY(f->console->getRegistry().load());
            QVERIFY2(c.change(*this), c.what);
            // Saving is blocked only after the dialog is open and changed, so only the confirm
            // meets it.
            QVERIFY(blockSaving());
            boxes->clear();
            c.confirm(*this);
            QCOMPARE(boxes->texts(), QStringList{kSaveFailed});
            // The console's list and the registry still match the file.
            QCOMPARE(consoleEntries(), (QStringList{"- Nessun Kavrel -", "A", "B"}));
            QCOMPARE(f->console->getRegistry().find("New Device"), ModuleRegistry::kNotFound);

            QVERIFY(unblockSaving());
            // Nothing reached the file while the folder was set aside.
            QCOMPARE(f->readList(), a + b);
            boxes->clear();
            c.confirm(*this); // the same dialog, the same change, now saved
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(',')));
            QTRY_VERIFY(!editor() && !removal());
            QVERIFY2(f->readList() == c.fileAfter, c.what);
        }
    }

    // The fault as an operator met it: a removal reported as failed came back
    // with the next save that worked.
    void aFailedChangeIsNotWrittenByALaterSave() {
        const std::string a = f->record("A");
        const std::string b = f->record("B");
        f->writeList(a + b);
        f->start();
        QVERIFY(openRemoval());
        // Entry 1 is A; its removal fails.
        QVERIFY(pick(removalList(), 1));
        QVERIFY(blockSaving());
        confirmRemoval();
        QCOMPARE(lastMessage(), kSaveFailed);
        cancelRemoval();
        QVERIFY(openEditorFor("B"));
        QVERIFY(typeOver(IDC_EDIT_NAME, "B2"));
        confirmEditor();
        QCOMPARE(lastMessage(), kSaveFailed);
        cancelEditor();
        QVERIFY(unblockSaving());

        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        confirmEditor();
        QTRY_VERIFY(!editor());
        // Neither A's removal nor B's rename reached the file: the first save that worked adds
        // only the new record to A and B.
        QCOMPARE(f->readList(), a + b + kNewDeviceFile);
    }

    // A list read only in part at start-up: the first change saved keeps the
    // original beside the list, later changes replace only the list.
    void aListReadInPartIsKeptBeforeTheFirstSave() {
        struct Case {
            const char* what;
            std::string bytes;
            std::function<bool(ModuleDialogsTest&)> first;
            std::string afterFirst;
            std::function<bool(ModuleDialogsTest&)> second;
            std::string afterSecond;
        };
        // These are the expected file texts: after a change the list file holds only M0 to M49, so
        // M50 to M59 are not written.
        std::string sixty;
        std::string fiftyLessM7;
        std::string fiftyLessM7M8;
        for (int i = 0; i < 60; ++i) {
            const std::string record = f->record("M" + std::to_string(i));
            sixty += record;
            // Record i goes into an expected text only if i < 50 and it is not one of the removed
            // records.
            fiftyLessM7 += i < 50 && i != 7 ? record : "";
            fiftyLessM7M8 += i < 50 && i != 7 && i != 8 ? record : "";
        }
        std::string nuovo = kNewDeviceFile;
        // "New Device" is 10 bytes long. Only the name line differs, since the labels are INPUT
        // and OUTPUT texts.
        nuovo.replace(0, 10, "Nuovo");
        const std::string abc = f->record("A") + f->record("B") + f->record("C");
        auto removeModule = [](const QString& name) {
            return [name](ModuleDialogsTest& t) {
                // Picks name by its index in the removal list, confirms, then waits for the dialog
                // to close.
                if (!t.openRemoval() ||
                    !t.pick(t.removalList(), int(entriesOf(t.removalList()).indexOf(name)))) {
                    return false;
                }
                t.confirmRemoval();
                return QTest::qWaitFor([&t] { return !t.removal(); });
            };
        };
        auto addModule = [](const QString& name) {
            return [name](ModuleDialogsTest& t) {
                if (!t.openEditorWith(IDC_ADD_MODULE) || !t.typeOver(IDC_EDIT_NAME, name)) {
                    return false;
                }
                t.confirmEditor();
                return QTest::qWaitFor([&t] { return !t.editor(); });
            };
        };
        const QList<Case> cases = {
            {"sixty modules, one removed", sixty, removeModule("M7"), fiftyLessM7,
             removeModule("M8"), fiftyLessM7M8},
            {"three modules and a cut one, one added", abc + "D\r\n127.0", addModule("New Device"),
             abc + kNewDeviceFile, addModule("Nuovo"), abc + kNewDeviceFile + nuovo},
        };
        for (const Case& c : cases) {
            // Removing the folder clears the .bak of the previous case; start() then makes a new
            // console that reads this list.
            std::filesystem::remove_all("settings");
            f->writeList(c.bytes);
            f->start();
            QTRY_COMPARE(boxes->boxes.size(), 1); // the start-up message
            boxes->clear();

            QVERIFY2(c.first(*this), c.what);
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(',')));
            QVERIFY2(f->readList() == c.afterFirst, c.what);
            // The first save keeps the original bytes as devices.txt.bak before replacing the
            // list.
            QVERIFY2(readBytes("settings/devices.txt.bak") == c.bytes, c.what);

            QVERIFY2(c.second(*this), c.what);
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(',')));
            QVERIFY2(f->readList() == c.afterSecond, c.what);
            // The second save leaves the backup as the original bytes, not the list after the
            // first change.
            QVERIFY2(readBytes("settings/devices.txt.bak") == c.bytes, c.what);
            // No other file is left in the folder.
            QCOMPARE(settingsEntries(), (QStringList{"devices.txt", "devices.txt.bak"}));
        }
    }

    // Saving never replaces what the user may not write, nor what is no
    // regular file: the editor says so and stays open, the file stays as it is.
    void aFileThatMayNotBeReplacedStaysAsItIs() {
        const std::string ab = f->record("A") + f->record("B");
        // Each case makes a settings/devices.txt that saving may not replace, and names the type
        // its path must still have afterwards.
        const struct {
            const char* what;
            std::function<void()> make;
            std::filesystem::file_type type;
        } cases[] = {
            {"read-only",
             [&] {
                 f->writeList(ab);
                 // Mode 0444 takes write permission away from everyone.
                 QCOMPARE(::chmod("settings/devices.txt", 0444), 0);
             },
             std::filesystem::file_type::regular},
            {"a FIFO",
             [] {
                 std::filesystem::create_directories("settings");
                 QCOMPARE(::mkfifo("settings/devices.txt", 0644), 0);
             },
             std::filesystem::file_type::fifo},
            {"a link to /dev/zero",
             [] {
                 std::filesystem::create_directories("settings");
                 // symlink_status below does not follow the link, so the check sees the link
                 // itself.
                 std::filesystem::create_symlink("/dev/zero", "settings/devices.txt");
             },
             std::filesystem::file_type::symlink},
        };
        for (const auto& c : cases) {
            std::filesystem::remove_all("settings");
            c.make();
            f->start();
            QCoreApplication::processEvents(); // a start-up message has come and gone
            boxes->clear();
            QVERIFY(openEditorWith(IDC_ADD_MODULE));
            confirmEditor();
            // Saving is refused with kSaveFailed and the editor stays open.
            QCOMPARE(boxes->texts(), QStringList{kSaveFailed});
            QVERIFY2(editor(), c.what);
            cancelEditor();
            QVERIFY2(std::filesystem::symlink_status("settings/devices.txt").type() == c.type,
                     c.what);
            if (c.type == std::filesystem::file_type::regular) {
                // Only the regular file has contents to compare; the FIFO and the link are checked
                // by type alone.
                QVERIFY2(f->readList() == ab, c.what);
            }
            // No backup or other file was made beside it.
            QCOMPARE(settingsEntries(), QStringList{"devices.txt"});
        }
    }

    void oneModuleDialogAtATime() {
        f->writeList(f->record("A"));
        auto* w = f->start();
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        ui::DialogWindow* first = editor();
        // Picking A starts polling, with the title "Running", while the editor stays open.
        QVERIFY(pick(f->list(), 1)); // the console stays usable
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        // Clicks on the add, remove and edit buttons are ignored while a module dialog is open.
        for (int id : {IDC_ADD_MODULE, IDC_REMOVE_MODULE, IDC_EDIT_MODULE}) {
            clickOn(f->window()->control(id));
        }
        QCOMPARE(editor(), first);
        QVERIFY(!removal());
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QVERIFY(boxes->boxes.isEmpty());
        cancelEditor();
        QCOMPARE(moduleDialogOpen, 0);
        // Once the editor has closed, another module dialog can open.
        QVERIFY(openRemoval());
    }

    void addWhilePollingStopsFirst() {
        f->writeList(f->record("A"));
        auto* w = f->start();
        QVERIFY(pick(f->list(), 1));
        // Timer 1 is armed while a module is picked.
        QVERIFY(w->timerArmed(1));
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        // Opening the editor disarms it, stops the console and puts the list back on entry 0.
        QVERIFY(!w->timerArmed(1));
        QVERIFY(!f->console->isRunning());
        QCOMPARE(f->list()->currentIndex(), 0);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
        // The first input label shows the default text rather than A's "A in1".
        QCOMPARE(f->text(IDC_INPUT_LABEL[0]), QString("INPUT 1"));
    }

    void editWithoutAModuleAsksForOne() {
        f->writeList(f->record("A"));
        f->start();
        // The console's list is on entry 0, with no module chosen, so the edit button asks for one
        // and opens nothing.
        clickOn(f->window()->control(IDC_EDIT_MODULE));
        QCOMPARE(boxes->texts(), QStringList{kChoose});
        QVERIFY(!editor());
        QCOMPARE(moduleDialogOpen, 0);
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
    }

    void addedModuleAppearsWhenTheListIsNextOpened() {
        f->writeList(f->record("A"));
        f->start();
        QVERIFY(openEditorWith(IDC_ADD_MODULE));
        QVERIFY(typeOver(IDC_EDIT_NAME, "Nuovo"));
        confirmEditor();
        QTRY_VERIFY(!editor());
        // Read without being opened, the console's list still lacks the new module; consoleEntries
        // opens it, and then Nuovo is there.
        QCOMPARE(entriesOf(f->list()), (QStringList{"- Nessun Kavrel -", "A"}));
        QCOMPARE(consoleEntries(), (QStringList{"- Nessun Kavrel -", "A", "Nuovo"}));
    }

private:
    // Null while the dialog is closed; the tests wait for that with QTRY_VERIFY(!editor()).
    ui::DialogWindow* editor() const { return f->console->getEditor().window(); }
    ui::DialogWindow* removal() const { return f->console->getRemovalDialog().window(); }
    QLineEdit* edit(int id) const { return editor()->controlAs<QLineEdit>(id); }
    ui::IpAddressEdit* address() const {
        return editor()->controlAs<ui::IpAddressEdit>(IDC_EDIT_ADDRESS);
    }
    ui::DropList* period() const { return editor()->controlAs<ui::DropList>(IDC_EDIT_PERIOD); }
    ui::DropList* removalList() const {
        return removal()->controlAs<ui::DropList>(IDC_REMOVE_LIST);
    }
    static QStringList entriesOf(const ui::DropList* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            out << list->itemText(i);
        }
        return out;
    }

    static void clickOn(QWidget* w) {
        // The click lands in the middle of the widget, as a hand's would on a button.
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Waits until `w` is the active window, as it is once the operator can type into it.
    [[nodiscard]] static bool activeWindowIs(QWidget* w) {
        return QTest::qWaitFor([w] { return w && QApplication::activeWindow() == w; });
    }

    // A click on one of the console's buttons opens the editor, ready for typing.
    [[nodiscard]] bool openEditorWith(int buttonId) {
        clickOn(f->window()->control(buttonId));
        // The editor must exist and become the active window within qWaitFor's default time.
        return editor() && activeWindowIs(editor());
    }
    // The module picked from the console's list, then its edit button.
    [[nodiscard]] bool openEditorFor(const QString& name) {
        const int index = consoleEntries().indexOf(name);
        // index > 0 rules out both a name that is not found, -1, and the console's entry 0.
        return index > 0 && pick(f->list(), index) && openEditorWith(IDC_EDIT_MODULE);
    }
    [[nodiscard]] bool openRemoval() {
        clickOn(f->window()->control(IDC_REMOVE_MODULE));
        return removal() && activeWindowIs(removal());
    }

    // The operator opens the list with a click, steps to entry `index` with the
    // arrow keys and takes it with Enter.
    [[nodiscard]] static bool pick(ui::DropList* list, int index) {
        clickOn(list);
        QAbstractItemView* view = list->view();
        // The open popup must hold the focus, or the keys would not reach it.
        if (!QTest::qWaitFor([view] { return view->isVisible(); }) ||
            QApplication::focusWidget() != view) {
            return false;
        }
        QTest::keyClick(view, Qt::Key_Home);
        for (int i = 0; i < index; ++i) {
            QTest::keyClick(view, Qt::Key_Down);
        }
        QTest::keyClick(view, Qt::Key_Return);
        // Succeeds only if the popup closed and the list's current index is the one stepped to.
        return QTest::qWaitFor([view] { return !view->isVisible(); }) &&
               list->currentIndex() == index;
    }
    // The console's module list as the operator sees it when opening it.
    QStringList consoleEntries() {
        // Opened and then closed with Escape, so the choice stays as it was; an empty result means
        // the popup did not open or did not close.
        clickOn(f->list());
        QAbstractItemView* view = f->list()->view();
        if (!QTest::qWaitFor([view] { return view->isVisible(); })) {
            return {};
        }
        const QStringList out = entriesOf(f->list());
        QTest::keyClick(view, Qt::Key_Escape);
        if (!QTest::qWaitFor([view] { return !view->isVisible(); })) {
            return {};
        }
        return out;
    }

    // Keys typed one by one, each into whatever has the focus when it comes
    // (a field may move the focus on by itself).
    [[nodiscard]] static bool keys(const QString& text) {
        for (const QChar c : text) {
            QWidget* at = QApplication::focusWidget();
            if (!at) {
                return false;
            }
            // Each character is sent as its Latin-1 code.
            QTest::keyClick(at, c.toLatin1());
        }
        return true;
    }
    [[nodiscard]] static bool keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* at = QApplication::focusWidget();
        if (!at) {
            return false;
        }
        QTest::keyClick(at, key, modifiers);
        return true;
    }
    // A click into the field, Ctrl+A, and `text` typed over everything (an
    // empty text deletes it).
    [[nodiscard]] bool typeOver(int fieldId, const QString& text) {
        QLineEdit* field = edit(fieldId);
        clickOn(field);
        // If the click did not give the field the focus, nothing is typed.
        if (QApplication::focusWidget() != field) {
            return false;
        }
        // Ctrl+A selects everything so the typed text replaces it; an empty text is done with
        // Delete instead.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Delete);
            return true;
        }
        return keys(text);
    }
    // `text` goes to the clipboard and Ctrl+V into the focused field.
    [[nodiscard]] bool paste(const QString& text) {
        // This sets the system clipboard, so its previous content is lost.
        QGuiApplication::clipboard()->setText(text);
        return keyClick(Qt::Key_V, Qt::ControlModifier);
    }
    [[nodiscard]] bool pasteOver(int fieldId, const QString& text) {
        QLineEdit* field = edit(fieldId);
        clickOn(field);
        // The same click, focus check and Ctrl+A as typeOver, then a paste instead of typing.
        return QApplication::focusWidget() == field && keyClick(Qt::Key_A, Qt::ControlModifier) &&
               paste(text);
    }
    // Every number of the address selected with a double-click and deleted.
    [[nodiscard]] bool clearAddress() {
        for (int i = 0; i < 4; ++i) {
            // Each of the four parts is double-clicked to select its number, then Delete removes
            // it.
            QTest::mouseDClick(address()->part(i), Qt::LeftButton);
            if (!keyClick(Qt::Key_Delete)) {
                return false;
            }
        }
        // Blank only if all four parts ended up empty.
        return address()->isBlank();
    }

    // A message box opened by a click is read and closed before the click returns.
    void confirmEditor() { clickOn(editor()->control(IDC_EDIT_CONFIRM)); }
    // Waits until the editor has gone, so the next open finds none left.
    void cancelEditor() {
        clickOn(editor()->control(IDC_EDIT_CANCEL));
        QTRY_VERIFY(!editor());
    }
    void confirmRemoval() { clickOn(removal()->control(IDC_REMOVE_CONFIRM)); }
    void cancelRemoval() {
        clickOn(removal()->control(IDC_REMOVE_CANCEL));
        QTRY_VERIFY(!removal());
    }
    static std::string readBytes(const char* path) {
        std::ifstream in(path, std::ios::binary);
        // A missing file gives an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static QStringList settingsEntries() {
        QStringList out;
        for (const auto& e : std::filesystem::directory_iterator("settings")) {
            out << QString::fromStdString(e.path().filename().string());
        }
        // Sorted, so the comparison does not depend on directory order.
        out.sort();
        return out;
    }
    QString lastMessage() const {
        // An empty string when no box was caught.
        return boxes->boxes.isEmpty() ? QString() : boxes->boxes.back().text;
    }

    // Saving fails for real, root included: the settings folder is set aside
    // and a plain file takes its name, so no file can be made in it. The list
    // file itself is kept as it was and comes back with unblockSaving().
    [[nodiscard]] static bool blockSaving() {
        std::error_code error;
        // With an error_code, a failed rename reports through error instead of throwing.
        std::filesystem::rename("settings", "settings.aside", error);
        std::ofstream("settings") << "not a folder";
        // True only if the folder moved aside and a plain file now stands at its path.
        return !error && std::filesystem::is_regular_file("settings");
    }
    [[nodiscard]] static bool unblockSaving() {
        std::error_code error;
        std::filesystem::remove("settings", error);
        // The plain file goes first, so the folder can take its name back.
        std::filesystem::rename("settings.aside", "settings", error);
        return !error && std::filesystem::is_directory("settings");
    }

    std::unique_ptr<ManagerFixture> f;
    std::unique_ptr<MessageBoxCatcher> boxes;
};

QTEST_MAIN(ModuleDialogsTest)
#include "ModuleDialogsTest.moc"
