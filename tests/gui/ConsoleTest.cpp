// The console driven by control id against the simulated module.
#include <QHelpEvent>
#include <QListView>
#include <QTest>
#include <QToolTip>

#include "ManagerFixture.h"
#include "MessageBoxCatcher.h"

using namespace kavrel;
using namespace kavrel::res;
using Mode = sim::Mode;
using Faces = std::vector<int>;

namespace {

const Faces kGreyInputs(5, IDB_LAMP_GREY);
const Faces kGreyOutputs(5, IDB_SWITCH_GREY);

// Requests the simulated module has seen with this command letter.
int requestsOf(const sim::KavrelSimulator& module, std::uint8_t command) {
    int n = 0;
    for (const auto& r : module.requests()) {
        n += r.size() > 2 && r[2] == command;
    }
    return n;
}

} // namespace

class ConsoleTest : public QObject {
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<ManagerFixture>(); }
    void cleanup() { f.reset(); }

    void startsWithoutAListFile() {
        auto* w = f->start();
        QCOMPARE(f->entries(), QStringList{"- Nessun Kavrel -"});
        QCOMPARE(f->list()->currentIndex(), 0);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
        QCOMPARE(f->inputFaces(), kGreyInputs);
        QCOMPARE(f->outputFaces(), kGreyOutputs);
        QCOMPARE(f->face(IDC_START_STOP), IDB_PAUSE);
        QCOMPARE(f->text(IDC_INPUT_LABEL[0]), QString("INPUT 1"));
        QCOMPARE(f->text(IDC_OUTPUT_LABEL[4]), QString("OUTPUT 5"));
    }

    void listsTheModulesInFileOrder() {
        f->writeList(f->record("Zeta") + f->record("Alfa") + f->record("Caldaia \xE8"));
        f->start();
        QCOMPARE(f->entries(), (QStringList{"- Nessun Kavrel -", "Zeta", "Alfa",
                                            QString::fromUtf8("Caldaia è")}));
        QCOMPARE(f->list()->currentIndex(), 0);
    }

    void choosingAModuleShowsItAndPolls() {
        f->module.setInputs(0x12);  // inputs 2 and 5
        f->module.setOutputs(0x01); // output 1
        f->writeList(f->record("Caldaia"));
        auto* w = f->start();
        f->choose(1);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QCOMPARE(f->text(IDC_INPUT_LABEL[0]), QString("Caldaia in1"));
        QCOMPARE(f->text(IDC_OUTPUT_LABEL[4]), QString("Caldaia out5"));
        QCOMPARE(f->inputFaces(), (Faces{142, 143, 142, 142, 143}));
        QCOMPARE(f->outputFaces(), (Faces{140, 141, 141, 141, 141}));
        QCOMPARE(f->face(IDC_START_STOP), IDB_PAUSE);
        QCOMPARE(requestsOf(f->module, '?'), 1);
        QCOMPARE(requestsOf(f->module, ':'), 1);

        // A tick reads the inputs only, one period (500 ms) later.
        f->module.setInputs(0x01);
        QTRY_COMPARE_WITH_TIMEOUT(f->inputFaces(), (Faces{143, 142, 142, 142, 142}), 3000);
        QCOMPARE(requestsOf(f->module, ':'), 1);
        QCOMPARE(f->console->getFailCountdown(), 5);
    }

    void pauseAndResume() {
        f->writeList(f->record("Caldaia"));
        auto* w = f->start();
        f->click(IDC_START_STOP); // no module: nothing happens
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));

        f->choose(1);
        f->click(IDC_START_STOP);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Pause"));
        QCOMPARE(f->face(IDC_START_STOP), IDB_PLAY);
        QCOMPARE(f->console->isRunning(), 0);
        const int reads = requestsOf(f->module, '?');
        QTest::qWait(1200);
        QCOMPARE(requestsOf(f->module, '?'), reads);

        f->click(IDC_START_STOP);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QCOMPARE(f->face(IDC_START_STOP), IDB_PAUSE);
        QTest::qWait(300);
        QCOMPARE(requestsOf(f->module, '?'), reads); // no read at the resume itself
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(f->module, '?'), reads + 1, 2000);
    }

    void fiveFailedTicksStopWithAMessage() {
        f->module.setBehaviour({Mode::Silent, Mode::Silent});
        f->writeList(f->record("Muto"));
        auto* w = f->start();
        MessageBoxCatcher boxes;
        f->choose(1);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QCOMPARE(f->text(IDC_INPUT_LABEL[2]), QString("Muto in3"));
        QCOMPARE(f->inputFaces(), kGreyInputs); // failed first reads keep the grey faces

        // Three failures, then an answer: the countdown starts again.
        QTRY_COMPARE_WITH_TIMEOUT(f->console->getFailCountdown(), 2, 12000);
        f->module.setBehaviour({});
        QTRY_COMPARE_WITH_TIMEOUT(f->console->getFailCountdown(), 5, 5000);
        QVERIFY(boxes.boxes.isEmpty());

        f->module.setBehaviour({Mode::Silent, Mode::Silent});
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 15000);
        QCOMPARE(boxes.boxes[0].caption, QString("Attenzione"));
        QCOMPARE(boxes.boxes[0].text, QString("Il Kavrel non risponde!"));
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
        QCOMPARE(f->list()->currentIndex(), 0);
        QCOMPARE(f->text(IDC_INPUT_LABEL[2]), QString("INPUT 3"));
        QVERIFY(!w->timerArmed(1));

        // Stopped for good: no reads, no messages, even when an output is clicked.
        const auto reads = f->module.stats().accepted;
        f->click(IDC_OUTPUT_LAMP[0]);
        QTest::qWait(1500);
        QCOMPARE(f->module.stats().accepted, reads);
        QCOMPARE(boxes.boxes.size(), 1);
    }

    void dropDownRefreshesAndCloseUpWithoutChoiceStops() {
        f->writeList(f->record("Caldaia"));
        auto* w = f->start();
        f->choose(1);
        ModuleRecord added;
        added.setName("Serra");
        f->console->getRegistry().add(added);

        f->list()->showPopup();
        QCOMPARE(f->entries(), (QStringList{"- Nessun Kavrel -", "Caldaia", "Serra"}));
        QCOMPARE(f->list()->currentIndex(), -1);
        QCOMPARE(f->console->isRunning(), 1); // opening the list changes nothing else
        QVERIFY(w->timerArmed(1));

        f->list()->hidePopup();
        QTRY_COMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
        QCOMPARE(f->list()->currentIndex(), 0);
        QCOMPARE(f->console->isRunning(), 0);
        QCOMPARE(f->inputFaces(), kGreyInputs);
    }

    void choosingTheSameModuleAgainFromTheListRestartsIt() {
        f->writeList(f->record("Caldaia"));
        auto* w = f->start();
        f->choose(1);
        const int outputReads = requestsOf(f->module, ':');
        f->list()->showPopup();
        QAbstractItemView* view = f->list()->view();
        QTRY_VERIFY(view->isVisible());
        const QRect item = view->visualRect(view->model()->index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_COMPARE(requestsOf(f->module, ':'), outputReads + 1); // fresh initial reads
        QTest::qWait(50);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QCOMPARE(f->list()->currentText(), QString("Caldaia"));
    }

    void switchingAnOutput() {
        f->writeList(f->record("Caldaia"));
        auto* w = f->start();
        f->choose(1);
        f->module.clearRequests();
        f->click(IDC_OUTPUT_LAMP[2]); // output 3, off -> on
        QCOMPARE(f->module.outputs(), 0x04);
        QCOMPARE(f->module.requests().back(),
                 (std::vector<std::uint8_t>{0x02, 0x02, 0x49, 0x04, 0x4F, 0x00, 0x0D}));
        QCOMPARE(f->outputFaces(), (Faces{141, 141, 140, 141, 141}));
        QVERIFY(w->timerArmed(1));
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
    }

    void refusedSwitchShowsWhatTheModuleKept() {
        f->module.setOutputs(0x04); // output 3 on
        f->writeList(f->record("Caldaia"));
        f->start();
        f->choose(1);
        QCOMPARE(f->outputFaces(), (Faces{141, 141, 140, 141, 141}));

        MessageBoxCatcher boxes;
        f->module.setBehaviour({Mode::Normal, Mode::Nak});
        f->click(IDC_OUTPUT_LAMP[2]); // asks for output 3 off; refused
        QTRY_COMPARE(boxes.texts(), QStringList{"Impossibile impostare l'usicta di Kavrel"});
        QCOMPARE(f->module.outputs(), 0x04);
        QCOMPARE(f->outputFaces(), (Faces{141, 141, 140, 141, 141})); // still on, as on the module
        QCOMPARE(f->console->getModuleState().outputs[2], 1);

        // The next switch sends output 3 as the module has it.
        f->module.setBehaviour({});
        f->module.clearRequests();
        f->click(IDC_OUTPUT_LAMP[0]);
        QCOMPARE(f->module.requests().back()[3], 0x05);
        QCOMPARE(f->module.outputs(), 0x05);
    }

    void switchConfirmedOtherwiseShowsTheReportedOutputs() {
        f->module.setOutputs(0x04);
        f->writeList(f->record("Caldaia"));
        f->start();
        f->choose(1);
        MessageBoxCatcher boxes;
        f->module.setBehaviour({Mode::Normal, Mode::Stuck});
        f->click(IDC_OUTPUT_LAMP[0]); // asks for 1 and 3; the module keeps only 3
        QTRY_COMPARE(boxes.texts().size(), 1);
        QCOMPARE(f->outputFaces(), (Faces{141, 141, 140, 141, 141}));
    }

    void switchingWhilePausedKeepsThePause() {
        f->writeList(f->record("Caldaia"));
        auto* w = f->start();
        f->choose(1);
        f->click(IDC_START_STOP);
        f->click(IDC_OUTPUT_LAMP[4]);
        QCOMPARE(f->module.outputs(), 0x10);
        QVERIFY(!w->timerArmed(1));
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Pause"));
    }

    void switchingWithoutAModuleDoesNothingVisible() {
        f->writeList(f->record("Caldaia"));
        f->start();
        MessageBoxCatcher boxes;
        f->click(IDC_OUTPUT_LAMP[1]);
        QTest::qWait(100);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(f->outputFaces(), kGreyOutputs);
        QCOMPARE(f->console->getModuleState().outputs[1], 0);
        QCOMPARE(f->module.stats().accepted, 0);
    }

    void toolTipsOnTheActiveControlsOnly() {
        auto* w = f->start();
        const QList<QPair<int, QString>> expected = {
            {1024, "Scegliere un Kavrel"},
            {1029, "Imposta lo stato dell' uscita 1"},
            {1033, "Imposta lo stato dell' uscita 2"},
            {1034, "Imposta lo stato dell' uscita 3"},
            {1035, "Imposta lo stato dell' uscita 4"},
            {1036, "Imposta lo stato dell' uscita 5"},
            {1055, "Aggiungi un nuovo dispositivo Kavrel"},
            {1056, "Rimuovi un dispositivo Kavrel"},
            {1057, "Cambia le impostazioni per il Kavrel selezionato"},
            {1058, "About Kavrel Manager"},
            {1062, "Avvia/interrompi il controllo dello stato degli ingressi"},
        };
        for (const auto& [id, text] : expected) {
            QCOMPARE(w->toolTipFor(id), text);
        }
        for (int id : {1001, 1019, 1023, 1037, 1041, 1014, 1018}) {
            QVERIFY2(w->toolTipFor(id).isEmpty(), qPrintable(QString::number(id)));
        }
        // The request reaches the console through the control's own tooltip event.
        QWidget* lamp = w->control(1034);
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), lamp->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(lamp, &help);
        QTRY_COMPARE(QToolTip::text(), QString("Imposta lo stato dell' uscita 3"));
    }

    void enterAndEscapeEndNothing() {
        f->writeList(f->record("Caldaia"));
        auto* w = f->start();
        f->click(IDC_ABOUT);
        for (QWidget* target : {static_cast<QWidget*>(w), static_cast<QWidget*>(f->list()),
                                static_cast<QWidget*>(f->console->getAboutBox().window())}) {
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
            QTest::keyClick(target, Qt::Key_Escape);
        }
        QVERIFY(w->isVisible());
        QCOMPARE(w->result(), 0);
        QVERIFY(f->console->getAboutBox().window() != nullptr);
    }

    void aboutBoxOpensOnceAndClosesOnAClick() {
        f->module.setInputs(0x1F);
        f->writeList(f->record("Caldaia"));
        auto* w = f->start();
        f->click(IDC_ABOUT);
        ui::DialogWindow* about = f->console->getAboutBox().window();
        QVERIFY(about && about->isVisible());
        QCOMPARE(about->pos(), QPoint(0, 0));
        QCOMPARE(aboutBoxOpen, 1);
        QCOMPARE(about->controlAs<ui::StaticControl>(IDC_ABOUT_TITLE)->text(),
                 QString("Kavrel Manager."));
        QCOMPARE(about->controlAs<ui::StaticControl>(IDC_ABOUT_VERSION)->text(),
                 QString("Ver. 1.0"));
        f->click(IDC_ABOUT);
        QCOMPARE(f->console->getAboutBox().window(), about);

        // Refreshes leave the lamps under the panel alone.
        f->choose(1);
        QCOMPARE(f->inputFaces(), (Faces{146, 146, 146, 143, 143}));
        w->repaint();
        QTest::qWait(20);
        QCOMPARE(f->inputFaces(), (Faces{146, 146, 146, 143, 143}));

        // A click anywhere on the panel, also on its texts, closes it.
        QTest::mouseClick(about->control(IDC_ABOUT_VERSION), Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(f->console->getAboutBox().window() == nullptr);
        QCOMPARE(aboutBoxOpen, 0);
        w->repaint();
        QTRY_COMPARE(f->inputFaces(), (Faces{143, 143, 143, 143, 143}));
    }

    void aboutBoxOpenWhenTheDisplayResetsGreysAllInputs() {
        f->writeList(f->record("Caldaia"));
        f->start();
        f->choose(1);
        f->click(IDC_ABOUT);
        f->choose(0);
        QCOMPARE(f->inputFaces(), kGreyInputs);
    }

private:
    std::unique_ptr<ManagerFixture> f;
};

QTEST_MAIN(ConsoleTest)
#include "ConsoleTest.moc"
