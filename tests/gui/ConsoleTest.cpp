// The console as an operator drives it: the module list opened and an entry
// taken with the mouse or the keyboard, lamps and buttons clicked, keys sent
// where the focus is; against the simulated module, with short module waits.
#include <QDir>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

#include "manager/link/ModuleClient.h"
#include "manager/registry/FileSystem.h"
#include "tests/gui/ManagerFixture.h"
#include "tests/gui/MessageBoxCatcher.h"
#include "ui/Bitmaps.h"

using namespace kavrel;
using namespace kavrel::res;
using Mode = sim::Mode;
using Faces = std::vector<int>;

namespace {

const Faces kGreyInputs(5, IDB_LAMP_GREY);
const Faces kGreyOutputs(5, IDB_SWITCH_GREY);
// Polls come this often in most cases; the exchanges take a few ms.
constexpr int kPeriod = 100;
const std::string kPeriodText = std::to_string(kPeriod);

Faces inputFaces(std::uint8_t bits) {
    Faces out;
    for (int i = 0; i < 5; ++i) {
        out.push_back(bits >> i & 1 ? IDB_LAMP_ON : IDB_LAMP_OFF);
    }
    return out;
}

Faces outputFaces(std::uint8_t bits) {
    Faces out;
    for (int i = 0; i < 5; ++i) {
        out.push_back(bits >> i & 1 ? IDB_SWITCH_ON : IDB_SWITCH_OFF);
    }
    return out;
}

// Requests the simulated module has seen with this command letter.
int requestsOf(const sim::KavrelSimulator& module, std::uint8_t command) {
    int n = 0;
    for (const auto& r : module.requests()) {
        n += r.size() > 2 && r[2] == command;
    }
    return n;
}

// The command letters of the requests seen, without the polls' input reads.
QByteArray commandsBesidesPolls(const sim::KavrelSimulator& module) {
    QByteArray out;
    for (const auto& r : module.requests()) {
        if (r.size() > 2 && r[2] != '?') {
            out += static_cast<char>(r[2]);
        }
    }
    return out;
}

// The mask of the last set request seen, or -1.
int lastSetMask(const sim::KavrelSimulator& module) {
    int mask = -1;
    for (const auto& r : module.requests()) {
        if (r.size() > 3 && r[2] == 'I') {
            mask = r[3];
        }
    }
    return mask;
}

// One output switch: the module as chosen, what another client does to it
// before the click, how it answers the click, and what must follow.
struct SwitchCase {
    std::uint8_t chosenWith = 0; // the module's outputs when it is chosen
    int changedTo = -1;          // outputs another client sets afterwards
    Mode onRead = Mode::Normal;  // at the click
    Mode onSet = Mode::Normal;
    int lamp = 1;           // output 1..5 clicked
    QByteArray exchanges;   // command letters the click sends
    int sentMask = -1;      // mask of the set request, -1 when none is sent
    std::uint8_t after = 0; // the module's outputs afterwards
    std::uint8_t shown = 0; // outputs the lamps show afterwards
    bool failed = false;    // "Impossibile impostare l'usicta di Kavrel"
};

// A template control's place in pixels at this screen's dialog units.
QRect templateRect(int id) {
    for (const ui::ControlSpec& c : consoleTemplate().controls) {
        if (c.id == id) {
            return ui::DialogWindow::toPixels(c.x, c.y, c.w, c.h);
        }
    }
    return {};
}

// Mean difference per colour channel of two images of one size, where `b` is
// moved by (dx, dy); only the part they share counts.
double meanDifference(const QImage& a, const QImage& b, int dx, int dy) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size()) {
        return 255;
    }
    double sum = 0;
    long count = 0;
    for (int row = std::max(0, dy); row < std::min(x.height(), x.height() + dy); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row - dy));
        for (int col = std::max(0, dx); col < std::min(x.width(), x.width() + dx); ++col) {
            const QRgb u = p[col];
            const QRgb v = q[col - dx];
            sum += std::abs(qRed(u) - qRed(v)) + std::abs(qGreen(u) - qGreen(v)) +
                   std::abs(qBlue(u) - qBlue(v));
            ++count;
        }
    }
    return count ? sum / (3.0 * static_cast<double>(count)) : 255;
}

// The difference of two pictures that may stand one pixel apart (rounding).
double pictureDifference(const QImage& a, const QImage& b) {
    double best = 255;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            best = std::min(best, meanDifference(a, b, dx, dy));
        }
    }
    return best;
}

} // namespace

Q_DECLARE_METATYPE(SwitchCase)
Q_DECLARE_METATYPE(kavrel::sim::Behaviour)

class ConsoleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The program lays its fonts out at the screen's dpi; the test main
        // would fix 96 and hide what a larger font dpi does to the layout.
        QCoreApplication::setAttribute(Qt::AA_Use96Dpi, false);
    }
    void init() {
        waits = std::make_unique<ShortModuleWaits>();
        f = std::make_unique<ManagerFixture>();
    }
    void cleanup() {
        f.reset();
        waits.reset();
    }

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
        const QStringList expected{"- Nessun Kavrel -", "Zeta", "Alfa",
                                   QString::fromUtf8("Caldaia è")};
        QCOMPARE(f->entries(), expected);
        QCOMPARE(f->list()->currentIndex(), 0);
        // Opening the list rebuilds it in the same order.
        QVERIFY(f->openListWithMouse());
        QCOMPARE(f->entries(), expected);
        QVERIFY(f->closeListWithEscape());
    }

    // A list file that could not be read whole is named at start-up, with what
    // a save would leave out and what happens to the original; a missing or
    // whole file says nothing. Nothing is written at start-up.
    void startUpTellsOfAListNotReadWhole() {
        const std::string three = f->record("A") + f->record("B") + f->record("C");
        std::string sixty;
        for (int i = 0; i < 60; ++i) {
            sixty += f->record("M" + std::to_string(i));
        }
        std::string crOnly = f->record("A");
        crOnly.erase(std::remove(crOnly.begin(), crOnly.end(), '\n'), crOnly.end());
        const QString partial = QString::fromUtf8(
            "Impossibile caricare tutti i Kavrel da file\n\nsettings/devices.txt è stato letto "
            "solo in parte.\nNon sono stati letti:\n- ");
        const QString keptAs =
            QString::fromUtf8("\n\nAl primo salvataggio il file originale sarà conservato come "
                              "settings/devices.txt.bak");
        const QString unreadable =
            QStringLiteral("Impossibile caricare i Kavrel da file\n\nsettings/devices.txt: ");
        const QString notSaved =
            QStringLiteral("\n\nLe modifiche all'elenco non potranno essere salvate");
        // Reading refused the way a file of mode 0200 refuses an ordinary user.
        class ReadDenied : public FileSystem {
            int openRead(const std::string&) override {
                errno = EACCES;
                return -1;
            }
        } readDenied;

        const struct {
            const char* what;
            std::function<void()> make;
            FileSystem* fileSystem;
            int modules; // entries besides "- Nessun Kavrel -"
            QString message;
        } cases[] = {
            {"no file", [] {}, nullptr, 0, {}},
            {"three modules", [&] { f->writeList(three); }, nullptr, 3, {}},
            {"sixty modules", [&] { f->writeList(sixty); }, nullptr, 50,
             partial + "10 Kavrel oltre il massimo di 50" + keptAs},
            {"CR-only line ends", [&] { f->writeList(three + crOnly); }, nullptr, 3,
             partial + "testo incompleto alla fine del file" + keptAs},
            {"garbage", [&] { f->writeList(std::string("\x89PNG\r\n\x1a\n\0\0", 10)); }, nullptr, 0,
             partial + "testo incompleto alla fine del file" + keptAs},
            {"a FIFO",
             [] {
                 std::filesystem::create_directories("settings");
                 QCOMPARE(::mkfifo("settings/devices.txt", 0644), 0);
             },
             nullptr, 0,
             unreadable + QString::fromUtf8("non è un file normale ma una FIFO.") + notSaved},
            {"a link to /dev/zero",
             [] {
                 std::filesystem::create_directories("settings");
                 std::filesystem::create_symlink("/dev/zero", "settings/devices.txt");
             },
             nullptr, 0,
             unreadable + QString::fromUtf8("non è un file normale ma un dispositivo.") + notSaved},
            {"sixty modules, read-only",
             [&] {
                 f->writeList(sixty);
                 QCOMPARE(::chmod("settings/devices.txt", 0444), 0);
             },
             nullptr, 50, partial + "10 Kavrel oltre il massimo di 50" + notSaved},
            {"not readable", [&] { f->writeList(three); }, &readDenied, 0,
             unreadable + QStringLiteral("lettura non permessa.") + keptAs},
        };
        for (const auto& c : cases) {
            std::filesystem::remove_all("settings");
            c.make();
            const auto before = std::filesystem::symlink_status("settings/devices.txt");
            const std::string bytes = std::filesystem::is_regular_file(before) ? f->readList() : "";
            MessageBoxCatcher boxes;
            f->console = std::make_unique<ConsoleDialog>();
            if (c.fileSystem) {
                f->console->getRegistry().setFileSystem(*c.fileSystem);
            }
            f->console->create()->show();
            QCoreApplication::processEvents(); // the start-up message, if any, has come
            if (c.message.isEmpty()) {
                QVERIFY2(boxes.boxes.isEmpty(), c.what);
            } else {
                QTRY_COMPARE(boxes.boxes.size(), 1);
                QCOMPARE(boxes.boxes[0].caption, QString("Attenzione"));
                QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
                QCOMPARE(boxes.texts(), QStringList{c.message});
            }
            QVERIFY2(f->entries().size() == c.modules + 1, c.what);
            QCOMPARE(f->window()->windowTitle(), QString("Kavrel Manager - Stop"));
            // Nothing written: the file as it was, and no backup yet.
            QCOMPARE(std::filesystem::symlink_status("settings/devices.txt").type(), before.type());
            if (!bytes.empty()) {
                QVERIFY2(f->readList() == bytes, c.what);
            }
            QVERIFY2(!std::filesystem::exists("settings/devices.txt.bak"), c.what);
            f->console.reset();
        }
    }

    void choosingAModuleShowsItAndPolls_data() {
        QTest::addColumn<bool>("withKeys");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }
    void choosingAModuleShowsItAndPolls() {
        QFETCH(bool, withKeys);
        f->module.setInputs(0x12);  // inputs 2 and 5
        f->module.setOutputs(0x01); // output 1
        f->writeList(f->record("Serra", kPeriodText) + f->record("Caldaia", kPeriodText));
        auto* w = f->start();
        QVERIFY(withKeys ? f->pickWithKeys(2) : f->pickWithMouse(2));
        QCOMPARE(f->list()->currentText(), QString("Caldaia"));
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QCOMPARE(f->text(IDC_INPUT_LABEL[0]), QString("Caldaia in1"));
        QCOMPARE(f->text(IDC_OUTPUT_LABEL[4]), QString("Caldaia out5"));
        QCOMPARE(f->inputFaces(), inputFaces(0x12));
        QCOMPARE(f->outputFaces(), outputFaces(0x01));
        QCOMPARE(f->face(IDC_START_STOP), IDB_PAUSE);
        QCOMPARE(requestsOf(f->module, ':'), 1);

        // Ticks read the inputs only.
        const int reads = requestsOf(f->module, '?');
        f->module.setInputs(0x01);
        f->module.setOutputs(0x1F);
        QTRY_COMPARE(f->inputFaces(), inputFaces(0x01));
        QVERIFY(requestsOf(f->module, '?') > reads);
        QCOMPARE(requestsOf(f->module, ':'), 1);
        QCOMPARE(f->outputFaces(), outputFaces(0x01));
        QCOMPARE(f->console->getFailCountdown(), 5);
    }

    void choosingTheSameModuleAgainRestartsIt() {
        f->writeList(f->record("Caldaia", kPeriodText));
        auto* w = f->start();
        QVERIFY(f->pickWithMouse(1));
        QCOMPARE(requestsOf(f->module, ':'), 1);
        QVERIFY(f->pickWithMouse(1));
        QCOMPARE(requestsOf(f->module, ':'), 2); // fresh initial reads
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QCOMPARE(f->list()->currentText(), QString("Caldaia"));
        QVERIFY(w->timerArmed(1));
    }

    void openingTheListRefreshesItAndClosingItWithoutAChoiceStops() {
        f->writeList(f->record("Caldaia", kPeriodText));
        auto* w = f->start();
        QVERIFY(f->pickWithKeys(1));
        ModuleRecord added;
        added.setName("Serra");
        f->console->getRegistry().add(added);

        QVERIFY(f->openListWithMouse());
        QCOMPARE(f->entries(), (QStringList{"- Nessun Kavrel -", "Caldaia", "Serra"}));
        QCOMPARE(f->list()->currentIndex(), -1);
        QVERIFY(f->console->isRunning()); // opening the list changes nothing else
        QVERIFY(w->timerArmed(1));
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));

        QVERIFY(f->closeListWithEscape());
        QTRY_COMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
        QCOMPARE(f->list()->currentIndex(), 0);
        QVERIFY(!f->console->isRunning());
        QVERIFY(!w->timerArmed(1));
        QCOMPARE(f->inputFaces(), kGreyInputs);
        QCOMPARE(f->outputFaces(), kGreyOutputs);
        QCOMPARE(f->text(IDC_INPUT_LABEL[0]), QString("INPUT 1"));
    }

    void choosingNoModuleStops() {
        f->writeList(f->record("Caldaia", kPeriodText));
        auto* w = f->start();
        QVERIFY(f->pickWithMouse(1));
        QVERIFY(f->pickWithKeys(0));
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
        QVERIFY(!w->timerArmed(1));
        QCOMPARE(f->inputFaces(), kGreyInputs);
        QCOMPARE(f->outputFaces(), kGreyOutputs);
        QCOMPARE(f->text(IDC_OUTPUT_LABEL[0]), QString("OUTPUT 1"));
    }

    void pauseAndResume() {
        constexpr int kPausePeriod = 150;
        f->writeList(f->record("Caldaia", std::to_string(kPausePeriod)));
        auto* w = f->start();
        f->click(IDC_START_STOP); // no module: nothing happens
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
        QCOMPARE(f->face(IDC_START_STOP), IDB_PAUSE);

        QVERIFY(f->pickWithMouse(1));
        f->click(IDC_START_STOP);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Pause"));
        QCOMPARE(f->face(IDC_START_STOP), IDB_PLAY);
        QVERIFY(!w->timerArmed(1));
        const int reads = requestsOf(f->module, '?');
        QTest::qWait(3 * kPausePeriod); // a window in which a running console reads three times
        QCOMPARE(requestsOf(f->module, '?'), reads);
        w->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(f->face(IDC_START_STOP), IDB_PLAY); // a paint keeps the paused face

        f->click(IDC_START_STOP);
        QElapsedTimer sinceResume;
        sinceResume.start();
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QCOMPARE(f->face(IDC_START_STOP), IDB_PAUSE);
        QCOMPARE(requestsOf(f->module, '?'), reads); // no read at the resume itself
        QTRY_COMPARE(requestsOf(f->module, '?'), reads + 1);
        QVERIFY2(sinceResume.elapsed() >= kPausePeriod * 9 / 10,
                 qPrintable(QString::number(sinceResume.elapsed())));
    }

    // However a module fails to answer, its lamps keep the no-module faces
    // through paints and failed polls, and the fifth failure in a row stops.
    void aModuleThatNeverAnswersLooksDeadAndStops_data() {
        QTest::addColumn<sim::Behaviour>("behaviour");
        QTest::newRow("silent") << sim::Behaviour{Mode::Silent, Mode::Silent};
        QTest::newRow("refuses") << sim::Behaviour{Mode::Nak, Mode::Nak};
        QTest::newRow("bad checksum") << sim::Behaviour{Mode::BadChecksum, Mode::BadChecksum};
        QTest::newRow("closes at once") << sim::Behaviour{Mode::Close, Mode::Close};
        QTest::newRow("closes mid-frame")
            << sim::Behaviour{Mode::CloseMidFrame, Mode::CloseMidFrame};
        QTest::newRow("echoes every request") << sim::Behaviour{Mode::Normal, Mode::Normal, true};
    }
    void aModuleThatNeverAnswersLooksDeadAndStops() {
        QFETCH(sim::Behaviour, behaviour);
        f->module.setInputs(0x1F);
        f->module.setOutputs(0x1F);
        f->module.setBehaviour(behaviour);
        f->writeList(f->record("Muto", kPeriodText));
        auto* w = f->start();
        MessageBoxCatcher boxes;
        QVERIFY(f->pickWithMouse(1));
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QCOMPARE(f->text(IDC_INPUT_LABEL[2]), QString("Muto in3"));
        QCOMPARE(f->inputFaces(), kGreyInputs);
        QCOMPARE(f->outputFaces(), kGreyOutputs);

        for (int failures = 1; failures <= 3; ++failures) {
            QTRY_VERIFY(f->console->getFailCountdown() <= 5 - failures);
            w->repaint();
            QCoreApplication::processEvents(); // the refresh a paint asks for
            QCOMPARE(f->inputFaces(), kGreyInputs);
            QCOMPARE(f->outputFaces(), kGreyOutputs);
        }

        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, 15000);
        QCOMPARE(boxes.boxes[0].caption, QString("Attenzione"));
        QCOMPARE(boxes.boxes[0].text, QString("Il Kavrel non risponde!"));
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
        QCOMPARE(f->list()->currentIndex(), 0);
        QCOMPARE(f->text(IDC_INPUT_LABEL[2]), QString("INPUT 3"));
        QCOMPARE(f->inputFaces(), kGreyInputs);
        QVERIFY(!w->timerArmed(1));

        // Stopped for good: an output click reaches no module and shows nothing.
        const int connections = f->module.stats().accepted;
        f->click(IDC_OUTPUT_LAMP[0]);
        QCOMPARE(f->module.stats().accepted, connections);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(f->outputFaces(), kGreyOutputs);
    }

    void failuresCountUntilAReadSucceeds() {
        f->module.setInputs(0x04);
        f->module.setBehaviour({Mode::Silent, Mode::Silent});
        f->writeList(f->record("Muto", kPeriodText));
        auto* w = f->start();
        MessageBoxCatcher boxes;
        QVERIFY(f->pickWithMouse(1));
        // Four failures, then a pause: they still count after the resume.
        QTRY_COMPARE(f->console->getFailCountdown(), 1);
        f->click(IDC_START_STOP);
        QCOMPARE(f->console->getFailCountdown(), 1);
        f->module.setBehaviour({});
        f->click(IDC_START_STOP);
        QCOMPARE(f->console->getFailCountdown(), 1);
        // One answer restores the count and shows the inputs.
        QTRY_COMPARE(f->console->getFailCountdown(), 5);
        QCOMPARE(f->inputFaces(), inputFaces(0x04));
        QVERIFY(boxes.boxes.isEmpty());

        // Five more failures in a row are needed for the stop.
        f->module.setBehaviour({Mode::Silent, Mode::Silent});
        QTRY_COMPARE(f->console->getFailCountdown(), 1);
        QVERIFY(boxes.boxes.isEmpty());
        QTRY_COMPARE(boxes.texts(), QStringList{"Il Kavrel non risponde!"});
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
    }

    // The input lamps turn real at this module's first good input read, the
    // output lamps at its first output read or confirmed switch; not before.
    void inputLampsTurnRealBeforeOutputLamps() {
        f->module.setInputs(0x12);
        f->module.setOutputs(0x01);
        f->module.setBehaviour({Mode::Silent, Mode::Normal});
        f->writeList(f->record("Caldaia", kPeriodText));
        auto* w = f->start();
        QVERIFY(f->pickWithMouse(1));
        QCOMPARE(f->inputFaces(), kGreyInputs);
        QCOMPARE(f->outputFaces(), kGreyOutputs);

        f->module.setBehaviour({});
        QTRY_COMPARE(f->inputFaces(), inputFaces(0x12)); // the first good tick
        w->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(f->outputFaces(), kGreyOutputs); // ticks read no outputs

        f->click(IDC_OUTPUT_LAMP[1]); // reads the outputs, then switches output 2
        QCOMPARE(f->module.outputs(), 0x03);
        QCOMPARE(f->outputFaces(), outputFaces(0x03));
    }

    void outputLampsTurnRealBeforeInputLamps() {
        f->module.setInputs(0x12);
        f->module.setOutputs(0x01);
        f->module.setBehaviour({Mode::Silent, Mode::Normal});
        f->writeList(f->record("Caldaia", kPeriodText));
        auto* w = f->start();
        QVERIFY(f->pickWithMouse(1));
        f->click(IDC_START_STOP); // paused: no tick reads the inputs

        f->module.setBehaviour({});
        f->click(IDC_OUTPUT_LAMP[3]); // a grey switch switches what the module has
        QCOMPARE(f->module.outputs(), 0x09);
        QCOMPARE(f->outputFaces(), outputFaces(0x09));
        w->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(f->inputFaces(), kGreyInputs);
        QCOMPARE(f->outputFaces(), outputFaces(0x09));
    }

    // A click switches one output: the outputs are read first and the four
    // others go back as the module has them, whoever changed them.
    void switchingAnOutput_data() {
        QTest::addColumn<SwitchCase>("c");
        auto row = [](const char* name, SwitchCase c) { QTest::newRow(name) << c; };
        const Mode ok = Mode::Normal;
        // clang-format off
        //   chosen  changed  onRead        onSet         lamp  sends  mask  after  shown  failed
        row("on",
            {0x00,   -1,      ok,           ok,           3,    ":I",  0x04, 0x04,  0x04,  false});
        row("off",
            {0x05,   -1,      ok,           ok,           1,    ":I",  0x04, 0x04,  0x04,  false});
        row("another client switched output 1 on",
            {0x00,   0x01,    ok,           ok,           3,    ":I",  0x05, 0x05,  0x05,  false});
        row("another client switched output 2 off",
            {0x03,   0x01,    ok,           ok,           5,    ":I",  0x11, 0x11,  0x11,  false});
        // The lamp showed off, so the operator asked for on.
        row("another client switched the clicked output on",
            {0x00,   0x04,    ok,           ok,           3,    ":I",  0x04, 0x04,  0x04,  false});
        row("refused: the lamps show what the module has",
            {0x04,   0x05,    ok,           Mode::Nak,    3,    ":I",  0x01, 0x05,  0x05,  true});
        row("confirmed otherwise: the lamps show what the module reports",
            {0x04,   -1,      ok,           Mode::Stuck,  1,    ":I",  0x05, 0x04,  0x04,  true});
        row("set unanswered",
            {0x04,   0x06,    ok,           Mode::Silent, 5,    ":I",  0x16, 0x06,  0x06,  true});
        row("outputs unreadable: nothing is sent",
            {0x04,   0x06,    Mode::Silent, ok,           1,    ":",   -1,   0x06,  0x04,  true});
        row("outputs read refused: nothing is sent",
            {0x04,   -1,      Mode::Nak,    ok,           3,    ":",   -1,   0x04,  0x04,  true});
        // clang-format on
    }
    void switchingAnOutput() {
        QFETCH(SwitchCase, c);
        f->module.setOutputs(c.chosenWith);
        f->writeList(f->record("Caldaia", kPeriodText));
        auto* w = f->start();
        QVERIFY(f->pickWithMouse(1));
        QCOMPARE(f->outputFaces(), outputFaces(c.chosenWith));
        if (c.changedTo >= 0) {
            ModuleClient other; // another program switching the module's outputs
            ModuleRecord listed;
            QVERIFY(f->console->getRegistry().getByName("Caldaia", listed));
            other.setModule(listed);
            ModuleState wanted;
            wanted.outputs = {c.changedTo & 1, c.changedTo >> 1 & 1, c.changedTo >> 2 & 1,
                              c.changedTo >> 3 & 1, c.changedTo >> 4 & 1};
            QCOMPARE(other.setOutputs(wanted), 1);
        }

        MessageBoxCatcher boxes;
        f->module.setBehaviour({c.onRead, c.onSet});
        f->module.clearRequests();
        f->click(IDC_OUTPUT_LAMP[c.lamp - 1]);
        QCOMPARE(commandsBesidesPolls(f->module), c.exchanges);
        QCOMPARE(lastSetMask(f->module), c.sentMask);
        QCOMPARE(f->module.outputs(), c.after);
        QCOMPARE(f->outputFaces(), outputFaces(c.shown));
        QCOMPARE(boxes.texts(), c.failed ? QStringList{"Impossibile impostare l'usicta di Kavrel"}
                                         : QStringList{});
        QVERIFY(w->timerArmed(1)); // polling goes on
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));

        // What the lamps show is what the next switch starts from.
        f->module.setBehaviour({});
        f->module.clearRequests();
        f->click(IDC_OUTPUT_LAMP[c.lamp - 1]);
        const std::uint8_t bit = 1u << (c.lamp - 1);
        const std::uint8_t next = (f->module.outputs() & ~bit) | (~c.shown & bit);
        QCOMPARE(lastSetMask(f->module), int(next));
        QCOMPARE(f->outputFaces(), outputFaces(next));
    }

    void switchingWhilePausedKeepsThePause() {
        f->writeList(f->record("Caldaia", kPeriodText));
        auto* w = f->start();
        QVERIFY(f->pickWithKeys(1));
        f->click(IDC_START_STOP);
        f->click(IDC_OUTPUT_LAMP[4]);
        QCOMPARE(f->module.outputs(), 0x10);
        QCOMPARE(f->outputFaces(), outputFaces(0x10));
        QVERIFY(!w->timerArmed(1));
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Pause"));
        QCOMPARE(f->face(IDC_START_STOP), IDB_PLAY);
    }

    void switchingWithoutAModuleDoesNothingVisible() {
        f->writeList(f->record("Caldaia", kPeriodText));
        auto* w = f->start();
        MessageBoxCatcher boxes;
        f->click(IDC_OUTPUT_LAMP[1]);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(f->outputFaces(), kGreyOutputs);
        QCOMPARE(f->module.stats().accepted, 0);
        QVERIFY(!w->timerArmed(1));
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Stop"));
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
        f->writeList(f->record("Caldaia", kPeriodText));
        auto* w = f->start();
        QVERIFY(f->pickWithKeys(1));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->list()));
        auto pressAll = [] {
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(QApplication::focusWidget(), key);
            }
        };
        pressAll();
        f->click(IDC_ABOUT);
        pressAll(); // with the about box open
        QVERIFY(w->isVisible());
        QCOMPARE(w->result(), 0);
        QVERIFY(f->console->getAboutBox().window() != nullptr);
        QCOMPARE(w->windowTitle(), QString("Kavrel Manager - Running"));
        QCOMPARE(f->list()->currentText(), QString("Caldaia"));
    }

    void aboutBoxOpensOnceAndClosesOnAClick() {
        f->module.setInputs(0x1F);
        f->writeList(f->record("Caldaia", kPeriodText));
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
        QVERIFY(f->pickWithMouse(1));
        QCOMPARE(f->inputFaces(), (Faces{146, 146, 146, 143, 143}));
        w->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(f->inputFaces(), (Faces{146, 146, 146, 143, 143}));

        // A click anywhere on the panel, also on its texts, closes it.
        QTest::mouseClick(about->control(IDC_ABOUT_VERSION), Qt::LeftButton, {}, QPoint(3, 3));
        QTRY_VERIFY(f->console->getAboutBox().window() == nullptr);
        QCOMPARE(aboutBoxOpen, 0);
        w->repaint();
        QTRY_COMPARE(f->inputFaces(), inputFaces(0x1F));
    }

    void aboutBoxOpenWhenTheDisplayResetsGreysAllInputs() {
        f->writeList(f->record("Caldaia", kPeriodText));
        f->start();
        QVERIFY(f->pickWithMouse(1));
        f->click(IDC_ABOUT);
        QVERIFY(f->pickWithKeys(0));
        QCOMPARE(f->inputFaces(), kGreyInputs);
    }

    // Run again at other screen scales and font sizes (see CMakeLists.txt):
    // the pictures keep their place in the dialog-unit layout.
    void picturesKeepTheirPlaceInTheLayout() {
        f->module.setInputs(0x0A);
        f->module.setOutputs(0x15);
        f->writeList(f->record("Caldaia", "5000"));
        auto* w = f->start();
        QVERIFY(f->pickWithMouse(1));
        QCOMPARE(f->outputFaces(), outputFaces(0x15));
        const QRect background = w->control(IDC_BACKGROUND)->geometry();
        QCOMPARE(background, templateRect(IDC_BACKGROUND));

        // Every lamp sits in its template cell, about as large as it, inside
        // the window and clear of the module picture.
        for (const int* lamps : {IDC_INPUT_LAMP, IDC_OUTPUT_LAMP}) {
            for (int i = 0; i < 5; ++i) {
                const QRect lamp = w->control(lamps[i])->geometry();
                const QRect cell = templateRect(lamps[i]);
                const QString where = QStringLiteral("lamp %1").arg(lamps[i]);
                QVERIFY2(lamp.topLeft() == cell.topLeft(), qPrintable(where));
                QVERIFY2(std::abs(lamp.width() - cell.width()) <= cell.width() / 4,
                         qPrintable(where));
                QVERIFY2(std::abs(lamp.height() - cell.height()) <= cell.height() / 4,
                         qPrintable(where));
                QVERIFY2(w->rect().contains(lamp), qPrintable(where));
                QVERIFY2(!lamp.intersects(background), qPrintable(where));
            }
        }

        // The module picture shows its middle at its own size, as the
        // bitmap is: not shifted, not cut short.
        QWidget* picture = w->control(IDC_BACKGROUND);
        const QImage shown = picture->grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        const QPixmap face = ui::bitmap(IDB_BACKGROUND, ratio, ui::pictureScale());
        QImage faceImage = face.toImage();
        faceImage.setDevicePixelRatio(1); // both in device pixels
        QImage expected(shown.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.drawImage(QPoint((expected.width() - faceImage.width()) / 2,
                                     (expected.height() - faceImage.height()) / 2),
                              faceImage);
        }
        const double difference = pictureDifference(shown, expected);
        if (difference >= 4) {
            shown.save(QDir::temp().filePath("console-picture-shown.png"));
            expected.save(QDir::temp().filePath("console-picture-expected.png"));
        }
        QVERIFY2(difference < 4, qPrintable(QString::number(difference)));
    }

private:
    std::unique_ptr<ShortModuleWaits> waits;
    std::unique_ptr<ManagerFixture> f;
};

QTEST_MAIN(ConsoleTest)
#include "ConsoleTest.moc"
