// The shared Qt layer: texts, dialog units, timers, posted messages, controls.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "ui/AppMessage.h"
#include "ui/Cp1252.h"
#include "ui/DialogWindow.h"
#include "ui/DropList.h"
#include "ui/IpAddressEdit.h"
#include "ui/StaticControl.h"

using namespace ui;

// Drives the shared Qt layer through QtTest, one private slot per behaviour, each building its own
// DialogWindow from a DialogTemplate or a standalone control. Templates list controls by id, kind,
// text, dialog-unit rectangle and flags; the window builds them, and the tests reach them again
// through control and controlAs. Input comes from QTest key and mouse clicks, hand-made drag and
// input-method events, the clipboard and a second thread, and QTRY macros spin the event loop
// until timer and posted-message callbacks have run. Slots share no state.
class UiLayerTest : public QObject {
    Q_OBJECT

private slots:
    void windows1252RoundTripsEveryByte() {
        std::string all;
        // Byte 0 is left out, so the string holds the 255 bytes 1 to 255.
        for (int b = 1; b < 256; ++b) {
            all += static_cast<char>(b);
        }
        const QString text = fromCp1252(all);
        // One character per byte: a length of 255 shows no byte was dropped or expanded.
        QCOMPARE(text.size(), qsizetype(255));
        QCOMPARE(toCp1252(text), all);
        QCOMPARE(fromCp1252("\x80\x8A\x99\xE8\xFF"), QString::fromUtf8("€Š™èÿ"));
        // Characters with no single-byte form come back as '?', and the emoji, two UTF-16 units,
        // still gives only one '?'.
        QCOMPARE(toCp1252(QString::fromUtf8("Città € ✓ 😀")), std::string("Citt\xE0 \x80 ? ?"));
        // The length is counted in encoded bytes, so the euro sign counts as one and "€uro" gives
        // 4.
        QCOMPARE(cp1252Length(QString::fromUtf8("€uro")), 4);
    }

    void dialogUnitsFollowTheFont() {
        // Four horizontal units make one average character, eight vertical ones its height.
        const QFontMetrics metrics(DialogWindow::dialogFont());
        const QRect r = DialogWindow::toPixels(0, 0, 400, 80);
        // 400 horizontal units are 100 average characters; the 100-pixel tolerance allows up to
        // one pixel of rounding per character.
        QVERIFY(qAbs(r.width() - metrics.averageCharWidth() * 100) <= 100);
        // 80 vertical units are exactly ten font heights, with no tolerance.
        QCOMPARE(r.height(), metrics.height() * 10);
        // Adjacent controls share their edge exactly.
        QCOMPARE(DialogWindow::toPixels(3, 3, 7, 7).right() + 1,
                 DialogWindow::toPixels(10, 3, 5, 5).left());
    }

    void controlsAreFoundByIdAndPlacedByTemplate() {
        // Each control row gives id, kind, text, then x, y, width and height in dialog units, then
        // flags; the edit's last value, 5, is checked below as its maximum length.
        const DialogTemplate t{1,
                               "Prova",
                               100,
                               60,
                               {{10, ControlKind::Text, "Etichetta", 5, 5, 40, 8, AlignRight},
                                {11, ControlKind::Edit, "", 5, 20, 40, 12, DigitsOnly, 0, 5},
                                {12, ControlKind::Picture, "", 50, 5, 20, 20, Notify, 0},
                                {kNoId, ControlKind::Frame, "", 0, 0, 100, 60}}};
        DialogWindow w(t, DialogWindow::Kind::Main);
        QCOMPARE(w.windowTitle(), QString("Prova"));
        // The two-argument toPixels gives a size, so the whole window is sized in dialog units
        // like its controls.
        QCOMPARE(w.size(), DialogWindow::toPixels(100, 60));
        QCOMPARE(w.controlAs<StaticControl>(10)->text(), QString("Etichetta"));
        QCOMPARE(w.control(11)->geometry(), DialogWindow::toPixels(5, 20, 40, 12));
        QCOMPARE(w.controlAs<QLineEdit>(11)->maxLength(), 5);
        // The frame was given kNoId, so it cannot be looked up, just like the unknown id 99.
        QVERIFY(!w.control(kNoId));
        QVERIFY(!w.control(99));

        auto* edit = w.controlAs<QLineEdit>(11);
        // DigitsOnly drops the typed letters one by one and keeps the digits in order.
        QTest::keyClicks(edit, "12ab34");
        QCOMPARE(edit->text(), QString("1234"));

        QSignalSpy clicks(w.controlAs<StaticControl>(12), &StaticControl::clicked);
        // The picture was marked Notify; a click at (2, 2), inside its rectangle, must emit
        // clicked exactly once.
        QTest::mouseClick(w.control(12), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(clicks.count(), 1);
    }

    // Whatever way a text comes into a one-line field, only its first line
    // stays and no control character: the fields feed a line-based file.
    void oneLineFieldsTakeTheFirstLineOfWhatComesIn() {
        // Text arrives by a Ctrl+V paste over a full selection or at the cursor, by a drag and
        // drop, or as an input-method commit.
        enum class Way { PasteOverAll, PasteAtCursor, Drop, InputMethod };
        struct Case {
            const char* what;
            int field;
            Way way;
            QString pasted;
            QString expected;
        };
        // Field 11 starts as "Pompa" (12 at most), field 12 as "21" (digits only).
        const QList<Case> cases = {
            {"trailing LF", 11, Way::PasteOverAll, "Caldaia\n", "Caldaia"},
            {"CR LF rows", 11, Way::PasteOverAll, "Riga 1\r\nRiga 2\r\n", "Riga 1"},
            {"inside the text", 11, Way::PasteAtCursor, "x\ny", "Pomxpa"},
            {"tab and other controls", 11, Way::PasteOverAll,
             QString("A\tB\x01"
                     "C\x1B"),
             "ABC"},
            {"C1 control and next line", 11, Way::PasteOverAll,
             QString::fromUtf8("Uno\u0090\u0085Due"), "Uno"},
            {"line separator", 11, Way::PasteOverAll, QString::fromUtf8("Su\u2029Giu"), "Su"},
            {"an empty first line", 11, Way::PasteAtCursor, "\nRiga", "Pompa"},
            {"the field's limit counts what came in", 11, Way::PasteOverAll, "Pressione mandata\n",
             "Pressione ma"},
            {"dropped text", 11, Way::Drop, "Lampada\nsala", "Lampada"},
            {"input method text", 11, Way::InputMethod, "Sera\rmattina", "Sera"},
            {"digits from a cell", 12, Way::PasteOverAll, "2101\r\n", "2101"},
            {"digits then letters on the next line", 12, Way::PasteAtCursor, "0\nabc", "201"},
            {"letters stay refused", 12, Way::PasteOverAll, "21a0", "21"},
        };
        // Field 11 takes any text up to 12 characters; field 12 takes only digits, up to 5.
        const DialogTemplate t{1,
                               "",
                               120,
                               40,
                               {{11, ControlKind::Edit, "", 5, 5, 100, 12, 0, 0, 12},
                                {12, ControlKind::Edit, "", 5, 20, 100, 12, DigitsOnly, 0, 5}}};
        for (const Case& c : cases) {
            // A new window for each case, so every case starts from an empty field and a fresh
            // focus.
            DialogWindow w(t, DialogWindow::Kind::Main);
            w.show();
            // Clicks and keys are only delivered to the field once the window is active.
            QVERIFY(QTest::qWaitForWindowActive(&w));
            auto* field = w.controlAs<QLineEdit>(c.field);
            QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
            QCOMPARE(QApplication::focusWidget(), field);
            QTest::keyClicks(field, c.field == 11 ? "Pompa" : "21");
            // Over the whole text, or inside it: "Pom|pa", "2|1".
            QTest::keyClick(field, Qt::Key_Home);
            if (c.way == Way::PasteOverAll) {
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            } else {
                for (int i = c.field == 11 ? 3 : 1; i > 0; --i) {
                    QTest::keyClick(field, Qt::Key_Right);
                }
            }
            if (c.way == Way::Drop) {
                // Selecting all and deleting empties the field, so after the drop it holds only
                // the dropped text.
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(field, Qt::Key_Delete);
                QMimeData data;
                data.setText(c.pasted);
                const QPoint at = field->rect().center();
                // A real drag sends enter and move before the drop, and all three are sent here in
                // that order at the field's centre.
                QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(field, &enter);
                QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(field, &move);
                QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
                QApplication::sendEvent(field, &drop);
            } else if (c.way == Way::InputMethod) {
                // The commit string replaces the selection, so the field ends with exactly what
                // the input method sent after filtering.
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                QInputMethodEvent typed;
                typed.setCommitString(c.pasted);
                QApplication::sendEvent(field, &typed);
            } else {
                QGuiApplication::clipboard()->setText(c.pasted);
                // The paste goes to the widget that has focus, which the check above showed is the
                // field.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
            }
            // On failure the message names the case and the text the field actually holds.
            QVERIFY2(field->text() == c.expected,
                     qPrintable(QStringLiteral("%1: \"%2\"").arg(c.what, field->text())));
        }
    }

    void enterAndEscapeAreSwallowed() {
        const DialogTemplate t{1, "", 50, 30, {{11, ControlKind::Edit, "", 5, 5, 40, 12}}};
        DialogWindow w(t, DialogWindow::Kind::Main);
        w.show();
        QSignalSpy done(&w, &QDialog::finished);
        // Both keys are tried on the window itself and on its edit field.
        for (QWidget* target : {static_cast<QWidget*>(&w), w.control(11)}) {
            QTest::keyClick(target, Qt::Key_Escape);
            QTest::keyClick(target, Qt::Key_Return);
        }
        // No key closed the dialog: finished was never emitted and the window is still shown.
        QCOMPARE(done.count(), 0);
        QVERIFY(w.isVisible());
    }

    // Other timers of the window mark the moments, so that the order in which
    // they fire is the outcome, whatever the machine's load. Timer 1 (300 ms)
    // is armed again at the 150 ms mark by timer 2, and fires after timer 3
    // (375 ms) only if arming again restarted its period. Each timer is
    // stopped when it fires; timer 1, periodic, then stays silent past timer 4,
    // due half a period after timer 1's next firing would have been.
    void armingATimerAgainRestartsItsPeriodAndStoppingSilencesIt() {
        constexpr int kPeriod = 300;
        const DialogTemplate t{1, "", 10, 10, {}};
        DialogWindow w(t, DialogWindow::Kind::Child);
        QList<int> fired;
        // The handler stops every timer as it fires; timer 2, at 150 ms, arms timer 1 again for a
        // new 300 ms.
        w.onTimer = [&](int id) {
            fired << id;
            w.stopTimer(id);
            if (id == 2) {
                w.armTimer(1, kPeriod);
            }
        };
        w.armTimer(1, kPeriod);
        w.armTimer(2, kPeriod / 2);
        // Timer 3 is due at 375 ms; timer 1 re-armed at 150 ms is due at 450 ms, after timer 3,
        // while without the restart it would fire at 300 ms, before.
        w.armTimer(3, kPeriod * 5 / 4);
        QTRY_COMPARE(fired, (QList<int>{2, 3, 1}));
        // Stopping inside the callback leaves the periodic timer disarmed.
        QVERIFY(!w.timerArmed(1));
        // Timer 4 comes due 450 ms from now, a full period and a half after timer 1 fired.
        w.armTimer(4, kPeriod * 3 / 2);
        QTRY_COMPARE(fired, (QList<int>{2, 3, 1, 4}));
    }

    void messagesPostedFromAnotherThreadArriveOnTheWindowsThread() {
        const DialogTemplate t{1, "", 10, 10, {}};
        DialogWindow w(t, DialogWindow::Kind::Child);
        QList<std::tuple<unsigned, std::uintptr_t, std::uintptr_t, bool>> got;
        w.onAppMessage = [&](unsigned m, std::uintptr_t a, std::uintptr_t b) {
            got.append({m, a, b, QThread::currentThread() == w.thread()});
        };
        // The posts come from a std::thread with no event loop of its own.
        std::thread poster([&w] {
            postAppMessage(&w, WM_APP + 2, 0, 7);
            postAppMessage(&w, WM_APP + 1);
        });
        // After the join both messages have been posted, but the window's thread has not yet run
        // its event loop.
        poster.join();
        QVERIFY(got.isEmpty()); // posted, not sent
        // QTRY_COMPARE spins the event loop until both posted messages are handled.
        QTRY_COMPARE(got.size(), 2);
        // Messages arrive in posting order with their arguments intact, and the handler runs on
        // the window's own thread.
        QCOMPARE(got[0], std::make_tuple(WM_APP + 2, std::uintptr_t(0), std::uintptr_t(7), true));
        QCOMPARE(std::get<0>(got[1]), WM_APP + 1);
    }

    void dropListsSelectNothingUntilTold() {
        // With false the list keeps insertion order, so "b" stays at index 0.
        DropList plain(nullptr, false);
        plain.addEntry("b");
        plain.addEntry("a");
        QCOMPARE(plain.currentIndex(), -1);
        QCOMPARE(plain.itemText(0), QString("b"));
        plain.setCurrentIndex(1);
        // Adding an entry leaves the current selection on "a".
        plain.addEntry("c");
        QCOMPARE(plain.currentText(), QString("a"));
        // Clearing also leaves no current entry, so the current text is empty.
        plain.removeAll();
        QCOMPARE(plain.currentText(), QString());

        DropList sorted(nullptr, true);
        for (const char* s : {"- Scegliere -", "beta", "Alfa", "gamma", "Delta"}) {
            sorted.addEntry(s);
        }
        QStringList order;
        for (int i = 0; i < sorted.count(); ++i) {
            order << sorted.itemText(i);
        }
        // Names sort without regard to case: "Alfa", "beta", "Delta", "gamma".
        QCOMPARE(order, (QStringList{"- Scegliere -", "Alfa", "beta", "Delta", "gamma"}));

        // A head entry stays first, even before names that sort ahead of it.
        DropList headed(nullptr, true);
        // Each of these names sorts ahead of "- Scegliere -" in character order.
        for (const char* s : {"beta", " blank", "(A) Pompa", "_riserva"}) {
            headed.addEntry(s);
        }
        headed.addHeadEntry("- Scegliere -");
        headed.addEntry("!");
        QCOMPARE(headed.itemText(0), QString("- Scegliere -"));
        QCOMPARE(headed.headEntryCount(), 1);
        // Four entries, the head entry, and "!" make six.
        QCOMPARE(headed.count(), 6);
        headed.removeAll();
        // Clearing drops the head entry too, so later entries are sorted from the top again.
        QCOMPARE(headed.headEntryCount(), 0);
        headed.addEntry("b");
        headed.addEntry("a");
        QCOMPARE(headed.itemText(0), QString("a"));
    }

    void ipAddressFieldsReadBlankPartsAsZero() {
        IpAddressEdit ip(nullptr);
        // A new field with every part blank reads as an empty text and counts as blank.
        QCOMPARE(ip.text(), QString());
        QVERIFY(ip.isBlank());
        ip.setText("192.168.100.100");
        QCOMPARE(ip.text(), QString("192.168.100.100"));
        QCOMPARE(ip.address(), (std::array<std::uint8_t, 4>{192, 168, 100, 100}));
        ip.part(2)->clear();
        // One blank part among filled ones reads as 0 rather than making the whole text empty.
        QCOMPARE(ip.text(), QString("192.168.0.100"));
        ip.setText("10.300.x");
        // 300 is clamped to 255, and the unreadable "x" and the missing fourth part become 0.
        QCOMPARE(ip.text(), QString("10.255.0.0"));
        ip.setAddress({1, 2, 3, 4});
        QCOMPARE(ip.text(), QString("1.2.3.4"));
        ip.clear();
        QCOMPARE(ip.text(), QString());
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(UiLayerTest)
#include "UiLayerTest.moc"
