// The module editor and removal dialogs, opened from the console's buttons.
#include <QLineEdit>
#include <QTest>

#include "IpAddressEdit.h"
#include "ManagerFixture.h"
#include "MessageBoxCatcher.h"

using namespace kavrel;
using namespace kavrel::res;

namespace {

const std::string kNewDeviceFile =
    "New Device\r\n192.168.100.100\r\n2101\r\nINPUT 1\r\nINPUT 2\r\nINPUT 3\r\nINPUT 4\r\n"
    "INPUT 5\r\nOUTPUT 1\r\nOUTPUT 2\r\nOUTPUT 3\r\nOUTPUT 4\r\nOUTPUT 5\r\n500\r\n\r\n";

} // namespace

class ModuleDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        f = std::make_unique<ManagerFixture>();
        boxes = std::make_unique<MessageBoxCatcher>();
    }
    void cleanup() {
        boxes.reset();
        f.reset();
    }

    void addWithTheDefaultsThenAgain() {
        f->writeList("");
        f->start();
        f->click(IDC_ADD_MODULE);
        QVERIFY(editor());
        QCOMPARE(editor()->windowTitle(), QString("New Kavrel"));
        QCOMPARE(moduleDialogOpen, 1);
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString("New Device"));
        QCOMPARE(edit(IDC_EDIT_PORT)->text(), QString("2101"));
        QCOMPARE(address()->text(), QString("192.168.100.100"));
        QCOMPARE(period()->currentText(), QString("500"));
        QCOMPARE(period()->count(), 10);
        QCOMPARE(period()->itemText(9), QString("5000"));
        QCOMPARE(editor()->focusWidget(), edit(IDC_EDIT_INPUT[0]));

        confirmEditor();
        QVERIFY(boxes->boxes.isEmpty());
        QTRY_VERIFY(!editor());
        QCOMPARE(moduleDialogOpen, 0);
        QCOMPARE(f->readList(), kNewDeviceFile);

        f->click(IDC_ADD_MODULE);
        confirmEditor();
        QCOMPARE(lastMessage(),
                 QString::fromUtf8("Cambiare nome al dispositvo; Kavrel già presente"));
        QVERIFY(editor()); // the dialog stays open
        QCOMPARE(boxes->boxes.back().caption, QString("Attenzione"));
    }

    void checksRunInOrderAndStopAtTheFirst() {
        struct Case {
            const char* what;
            std::function<void(ModuleDialogsTest&)> change;
            QString message;
        };
        const QList<Case> cases = {
            {"port empty", [](auto& t) { t.edit(IDC_EDIT_PORT)->clear(); },
             "Digitare il valore della porta TCP"},
            {"port empty and name empty, port first",
             [](auto& t) {
                 t.edit(IDC_EDIT_PORT)->clear();
                 t.edit(IDC_EDIT_NAME)->clear();
             },
             "Digitare il valore della porta TCP"},
            {"port 0", [](auto& t) { t.edit(IDC_EDIT_PORT)->setText("0"); },
             "Numero di porta TCP non valido"},
            {"port 65536", [](auto& t) { t.edit(IDC_EDIT_PORT)->setText("65536"); },
             "Numero di porta TCP non valido"},
            {"port 99999", [](auto& t) { t.edit(IDC_EDIT_PORT)->setText("99999"); },
             "Numero di porta TCP non valido"},
            {"name empty", [](auto& t) { t.edit(IDC_EDIT_NAME)->clear(); },
             "Digitare un nome per il dispositivo"},
            {"input 1", [](auto& t) { t.edit(IDC_EDIT_INPUT[0])->clear(); },
             "Digitare un nome per l'ingresso 1"},
            {"input 4 and output 1",
             [](auto& t) {
                 t.edit(IDC_EDIT_INPUT[3])->clear();
                 t.edit(IDC_EDIT_OUTPUT[0])->clear();
             },
             "Digitare un nome per l'ingresso 4"},
            {"input 5", [](auto& t) { t.edit(IDC_EDIT_INPUT[4])->clear(); },
             "Digitare un nome per l'ingresso 5"},
            {"output 2", [](auto& t) { t.edit(IDC_EDIT_OUTPUT[1])->clear(); },
             "Digitare un nome per l'uscita 2"},
            {"output 5", [](auto& t) { t.edit(IDC_EDIT_OUTPUT[4])->clear(); },
             "Digitare un nome per l'uscita 5"},
            {"address blank", [](auto& t) { t.address()->clear(); },
             "Inserire l'indirizzo IP del Kavrel"},
            {"no period", [](auto& t) { t.period()->setCurrentIndex(-1); },
             "Scegliere un valore per la frequenza delle richieste"},
        };
        f->writeList("");
        f->start();
        for (const Case& c : cases) {
            f->click(IDC_ADD_MODULE);
            c.change(*this);
            boxes->clear();
            confirmEditor();
            QCOMPARE(boxes->texts(), QStringList{c.message});
            QVERIFY2(editor(), c.what);
            QCOMPARE(f->readList(), std::string());
            cancelEditor();
        }
    }

    void portsAndNamesThatAreAccepted() {
        f->writeList("");
        f->start();
        const QList<QPair<QString, QString>> accepted = {
            {"1", "Uno"}, {"65535", "   "}, {"00080", "Ottanta"}};
        for (const auto& [port, name] : accepted) {
            f->click(IDC_ADD_MODULE);
            edit(IDC_EDIT_PORT)->setText(port);
            edit(IDC_EDIT_NAME)->setText(name);
            confirmEditor();
            QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(',')));
        }
        ModuleRecord stored;
        QVERIFY(f->console->getRegistry().getByName("Ottanta", stored));
        QCOMPARE(stored.getTcpPort(), std::string("00080"));
        QVERIFY(f->console->getRegistry().getByName("   ", stored)); // blanks are not empty
    }

    void fullListRefusesANewName() {
        std::string bytes;
        for (int i = 0; i < 50; ++i) {
            bytes += f->record("M" + std::to_string(i));
        }
        f->writeList(bytes);
        f->start();
        f->click(IDC_ADD_MODULE);
        edit(IDC_EDIT_NAME)->setText("Brand new");
        confirmEditor();
        QCOMPARE(lastMessage(),
                 QString::fromUtf8("Cambiare nome al dispositvo; Kavrel già presente"));
    }

    void editKeepsThePositionAndRenames() {
        f->writeList(f->record("A", "1000") + f->record("B", "5000") + f->record("C"));
        f->start();
        f->choose(2);
        f->click(IDC_EDIT_MODULE);
        QVERIFY(editor());
        QCOMPARE(f->window()->windowTitle(), QString("Kavrel Manager - Stop"));
        QCOMPARE(f->list()->currentIndex(), 0);
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString("B"));
        QCOMPARE(period()->currentText(), QString("5000"));
        QCOMPARE(edit(IDC_EDIT_OUTPUT[2])->text(), QString("B out3"));
        edit(IDC_EDIT_NAME)->setText("B renamed");
        edit(IDC_EDIT_INPUT[0])->setText("Pressione");
        confirmEditor();
        QVERIFY(boxes->boxes.isEmpty());
        QTRY_VERIFY(!editor());

        f->list()->showPopup();
        QCOMPARE(f->entries(), (QStringList{"- Nessun Kavrel -", "A", "B renamed", "C"}));
        f->list()->hidePopup();
        ModuleRegistry reread;
        QVERIFY(reread.load());
        ModuleRecord b;
        reread.getAt(1, b);
        QCOMPARE(b.getName(), std::string("B renamed"));
        QCOMPARE(b.getInputName1(), std::string("Pressione"));
        QCOMPARE(b.getPollPeriod(), std::string("5000"));
    }

    void storedPeriodsPickTheirEntry() {
        const QList<QPair<std::string, int>> cases = {{"500", 0},   {"750", 0},  {"1000", 1},
                                                      {"4999", 8},  {"5000", 9}, {"300", -1},
                                                      {"6000", -1}, {"abc", -1}};
        std::string bytes;
        for (const auto& [text, index] : cases) {
            bytes += f->record("P" + text, text);
        }
        f->writeList(bytes);
        f->start();
        for (int i = 0; i < cases.size(); ++i) {
            f->choose(i + 1);
            f->click(IDC_EDIT_MODULE);
            QCOMPARE(period()->currentIndex(), cases[i].second);
            if (cases[i].second < 0) {
                confirmEditor();
                QCOMPARE(lastMessage(),
                         QString("Scegliere un valore per la frequenza delle richieste"));
            }
            cancelEditor();
        }
    }

    void failedSaveLeavesTheChangeInMemory() {
        f->writeList(f->record("A"));
        f->start();
        std::filesystem::remove_all("settings"); // nowhere to save now

        f->click(IDC_ADD_MODULE);
        confirmEditor();
        QCOMPARE(lastMessage(), QString("Impossibile salvare il file dei Kavrel"));
        confirmEditor();
        QCOMPARE(lastMessage(),
                 QString::fromUtf8("Cambiare nome al dispositvo; Kavrel già presente"));
        cancelEditor();

        f->choose(1);
        f->click(IDC_EDIT_MODULE);
        edit(IDC_EDIT_NAME)->setText("A2");
        confirmEditor();
        QCOMPARE(lastMessage(), QString("Impossibile salvare il file dei Kavrel"));
        confirmEditor();
        QCOMPARE(lastMessage(), QString("Errore nella modifica dei dati del Kavrel"));
        cancelEditor();
    }

    void addAfterAnEditShowsTheDefaults() {
        f->writeList(f->record("A"));
        f->start();
        f->choose(1);
        f->click(IDC_EDIT_MODULE);
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString("A"));
        cancelEditor();
        f->click(IDC_ADD_MODULE);
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString("New Device"));
        QCOMPARE(address()->text(), QString("192.168.100.100"));
    }

    void overlongTextsShowWholeAndAreCutOnConfirm() {
        std::string text = std::string(40, 'N') + "\r\n127.0.0.1\r\n2101234\r\n";
        for (int i = 0; i < 10; ++i) {
            text += std::string(20, 'L') + "\r\n";
        }
        f->writeList(text + "500\r\n\r\n");
        f->start();
        // The reader keeps 31 bytes of a line.
        f->choose(1);
        f->click(IDC_EDIT_MODULE);
        QCOMPARE(edit(IDC_EDIT_NAME)->text(), QString(31, 'N'));
        QCOMPARE(edit(IDC_EDIT_INPUT[0])->text(), QString(20, 'L'));
        QCOMPARE(edit(IDC_EDIT_PORT)->text(), QString("2101234"));
        confirmEditor();
        QVERIFY2(boxes->boxes.isEmpty(), qPrintable(boxes->texts().join(',')));
        ModuleRecord r;
        f->console->getRegistry().getAt(0, r);
        QCOMPARE(r.getName(), std::string(30, 'N'));
        QCOMPARE(r.getInputName1(), std::string(12, 'L'));
        QCOMPARE(r.getTcpPort(), std::string("21012"));
    }

    void typedTextsAreStoredAsWindows1252() {
        f->writeList("");
        f->start();
        f->click(IDC_ADD_MODULE);
        edit(IDC_EDIT_NAME)->setText(QString::fromUtf8("Caffè € ✓"));
        QCOMPARE(edit(IDC_EDIT_INPUT[0])->maxLength(), 12);
        QCOMPARE(edit(IDC_EDIT_NAME)->maxLength(), 30);
        QCOMPARE(edit(IDC_EDIT_PORT)->maxLength(), 5);
        confirmEditor();
        QVERIFY(f->readList().rfind("Caff\xE8 \x80 ?\r\n", 0) == 0);
    }

    void enterAndEscapeChangeNothingInTheDialogs() {
        f->writeList(f->record("A"));
        f->start();
        f->click(IDC_ADD_MODULE);
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(edit(IDC_EDIT_NAME), Qt::Key(key));
            QTest::keyClick(editor(), Qt::Key(key));
        }
        QVERIFY(editor() && editor()->isVisible());
        QVERIFY(boxes->boxes.isEmpty());
        cancelEditor();
        f->click(IDC_REMOVE_MODULE);
        for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
            QTest::keyClick(removal(), Qt::Key(key));
        }
        QVERIFY(removal() && removal()->isVisible());
        QCOMPARE(f->readList(), f->record("A"));
    }

    void removalListsSortedNamesAndRemovesTheChosenOne() {
        f->writeList(f->record("beta") + f->record("Alfa") + f->record("Gamma"));
        f->start();
        f->click(IDC_REMOVE_MODULE);
        QVERIFY(removal());
        QCOMPARE(removal()->windowTitle(), QString("Delete Kavrel"));
        QCOMPARE(removalEntries(),
                 (QStringList{"- Scegliere un Kavrel -", "Alfa", "beta", "Gamma"}));
        QCOMPARE(removalList()->currentIndex(), 0);

        confirmRemoval();
        QCOMPARE(lastMessage(), QString("Scegliere un Kavrel"));

        removalList()->setCurrentIndex(2); // "beta", the middle one in the file
        confirmRemoval();
        QTRY_VERIFY(!removal());
        QCOMPARE(moduleDialogOpen, 0);
        QCOMPARE(f->readList(), f->record("Alfa") + f->record("Gamma"));
    }

    void removingTheLastModuleLeavesAnEmptyFile() {
        f->writeList(f->record("Solo"));
        f->start();
        f->click(IDC_REMOVE_MODULE);
        removalList()->setCurrentIndex(1);
        confirmRemoval();
        QCOMPARE(f->readList(), std::string());
        f->click(IDC_REMOVE_MODULE);
        QCOMPARE(removalEntries(), QStringList{"- Scegliere un Kavrel -"});
        confirmRemoval();
        QCOMPARE(lastMessage(), QString("Scegliere un Kavrel"));
    }

    void removalAfterAFailedSaveFindsNothing() {
        f->writeList(f->record("A") + f->record("B"));
        f->start();
        f->click(IDC_REMOVE_MODULE);
        std::filesystem::remove_all("settings");
        removalList()->setCurrentIndex(1);
        confirmRemoval();
        QCOMPARE(lastMessage(), QString("Impossibile salvare il file dei Kavrel"));
        confirmRemoval();
        QCOMPARE(lastMessage(), QString("Scegliere un Kavrel"));
    }

    void sharedAndOverlongNamesInRemoval() {
        // Two records share a name; either entry removes the first of them.
        std::string overlong = std::string(31, 'L') + "\r\n127.0.0.1\r\n2101\r\n";
        for (int i = 0; i < 10; ++i) {
            overlong += "x\r\n";
        }
        overlong += "500\r\n\r\n";
        f->writeList(f->record("Twin", "500", 1) + f->record("Twin", "500", 2) + overlong);
        f->start();
        f->click(IDC_REMOVE_MODULE);
        QCOMPARE(removalEntries().count("Twin"), 2);
        removalList()->setCurrentIndex(removalEntries().lastIndexOf("Twin"));
        confirmRemoval();
        QCOMPARE(f->readList(), f->record("Twin", "500", 2) + overlong);

        f->click(IDC_REMOVE_MODULE);
        removalList()->setCurrentIndex(removalEntries().indexOf(QString(31, 'L')));
        confirmRemoval();
        QCOMPARE(lastMessage(), QString("Scegliere un Kavrel")); // cut to 30, matches nothing
    }

    void oneModuleDialogAtATime() {
        f->writeList(f->record("A"));
        auto* w = f->start();
        f->click(IDC_ADD_MODULE);
        ui::DialogWindow* first = editor();
        f->choose(1); // the console stays usable
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        for (int id : {IDC_ADD_MODULE, IDC_REMOVE_MODULE, IDC_EDIT_MODULE}) {
            f->click(id);
        }
        QCOMPARE(editor(), first);
        QVERIFY(!removal());
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QVERIFY(boxes->boxes.isEmpty());
        cancelEditor();
        QCOMPARE(moduleDialogOpen, 0);
        f->click(IDC_REMOVE_MODULE);
        QVERIFY(removal());
    }

    void addWhilePollingStopsFirst() {
        f->writeList(f->record("A"));
        auto* w = f->start();
        f->choose(1);
        QVERIFY(w->timerArmed(1));
        f->click(IDC_ADD_MODULE);
        QVERIFY(!w->timerArmed(1));
        QCOMPARE(f->console->isRunning(), 0);
        QCOMPARE(f->list()->currentIndex(), 0);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
        QCOMPARE(f->text(IDC_INPUT_LABEL[0]), QString("INPUT 1"));
        QVERIFY(editor());
    }

    void editWithoutAModuleAsksForOne() {
        f->writeList(f->record("A"));
        f->start();
        f->click(IDC_EDIT_MODULE);
        QCOMPARE(boxes->texts(), QStringList{"Scegliere un Kavrel"});
        QVERIFY(!editor());
        QCOMPARE(moduleDialogOpen, 0);
        f->click(IDC_ADD_MODULE);
        QVERIFY(editor());
    }

    void addedModuleAppearsWhenTheListIsNextOpened() {
        f->writeList(f->record("A"));
        f->start();
        f->click(IDC_ADD_MODULE);
        edit(IDC_EDIT_NAME)->setText("Nuovo");
        confirmEditor();
        QCOMPARE(f->entries(), (QStringList{"- Nessun Kavrel -", "A"}));
        f->list()->showPopup();
        QCOMPARE(f->entries(), (QStringList{"- Nessun Kavrel -", "A", "Nuovo"}));
        f->list()->hidePopup();
    }

private:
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
    QStringList removalEntries() const {
        QStringList out;
        for (int i = 0; i < removalList()->count(); ++i) {
            out << removalList()->itemText(i);
        }
        return out;
    }
    void clickIn(ui::DialogWindow* w, int id) {
        QTest::mouseClick(w->control(id), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(30); // let a message box be read and closed
    }
    void confirmEditor() { clickIn(editor(), IDC_EDIT_CONFIRM); }
    void cancelEditor() {
        clickIn(editor(), IDC_EDIT_CANCEL);
        QTRY_VERIFY(!editor());
    }
    void confirmRemoval() { clickIn(removal(), IDC_REMOVE_CONFIRM); }
    QString lastMessage() const {
        return boxes->boxes.isEmpty() ? QString() : boxes->boxes.back().text;
    }

    std::unique_ptr<ManagerFixture> f;
    std::unique_ptr<MessageBoxCatcher> boxes;
};

QTEST_MAIN(ModuleDialogsTest)
#include "ModuleDialogsTest.moc"
