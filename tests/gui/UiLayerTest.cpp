// The shared Qt layer: texts, dialog units, timers, posted messages, controls.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "AppMessage.h"
#include "Cp1252.h"
#include "DialogWindow.h"
#include "DropList.h"
#include "IpAddressEdit.h"
#include "StaticControl.h"

using namespace ui;

class UiLayerTest : public QObject {
    Q_OBJECT

private slots:
    void windows1252RoundTripsEveryByte() {
        std::string all;
        for (int b = 1; b < 256; ++b) {
            all += static_cast<char>(b);
        }
        const QString text = fromCp1252(all);
        QCOMPARE(text.size(), qsizetype(255));
        QCOMPARE(toCp1252(text), all);
        QCOMPARE(fromCp1252("\x80\x8A\x99\xE8\xFF"), QString::fromUtf8("€Š™èÿ"));
        QCOMPARE(toCp1252(QString::fromUtf8("Città € ✓ 😀")), std::string("Citt\xE0 \x80 ? ?"));
        QCOMPARE(cp1252Length(QString::fromUtf8("€uro")), 4);
    }

    void dialogUnitsFollowTheFont() {
        // Four horizontal units make one average character, eight vertical ones its height.
        const QFontMetrics metrics(DialogWindow::dialogFont());
        const QRect r = DialogWindow::toPixels(0, 0, 400, 80);
        QVERIFY(qAbs(r.width() - metrics.averageCharWidth() * 100) <= 100);
        QCOMPARE(r.height(), metrics.height() * 10);
        // Adjacent controls share their edge exactly.
        QCOMPARE(DialogWindow::toPixels(3, 3, 7, 7).right() + 1,
                 DialogWindow::toPixels(10, 3, 5, 5).left());
    }

    void controlsAreFoundByIdAndPlacedByTemplate() {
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
        QCOMPARE(w.size(), DialogWindow::toPixels(100, 60));
        QCOMPARE(w.controlAs<StaticControl>(10)->text(), QString("Etichetta"));
        QCOMPARE(w.control(11)->geometry(), DialogWindow::toPixels(5, 20, 40, 12));
        QCOMPARE(w.controlAs<QLineEdit>(11)->maxLength(), 5);
        QVERIFY(!w.control(kNoId));
        QVERIFY(!w.control(99));

        auto* edit = w.controlAs<QLineEdit>(11);
        QTest::keyClicks(edit, "12ab34");
        QCOMPARE(edit->text(), QString("1234"));

        QSignalSpy clicks(w.controlAs<StaticControl>(12), &StaticControl::clicked);
        QTest::mouseClick(w.control(12), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(clicks.count(), 1);
    }

    void enterAndEscapeAreSwallowed() {
        const DialogTemplate t{1, "", 50, 30, {{11, ControlKind::Edit, "", 5, 5, 40, 12}}};
        DialogWindow w(t, DialogWindow::Kind::Main);
        w.show();
        QSignalSpy done(&w, &QDialog::finished);
        for (QWidget* target : {static_cast<QWidget*>(&w), w.control(11)}) {
            QTest::keyClick(target, Qt::Key_Escape);
            QTest::keyClick(target, Qt::Key_Return);
        }
        QCOMPARE(done.count(), 0);
        QVERIFY(w.isVisible());
    }

    void armingATimerAgainRestartsItsPeriod() {
        const DialogTemplate t{1, "", 10, 10, {}};
        DialogWindow w(t, DialogWindow::Kind::Child);
        QList<int> fired;
        w.onTimer = [&](int id) { fired << id; };
        w.armTimer(1, 150);
        QTest::qWait(100);
        w.armTimer(1, 150); // restart: nothing fires at the 150 ms mark
        QTest::qWait(100);
        QVERIFY(fired.isEmpty());
        QTRY_COMPARE(fired, QList<int>{1});
        w.stopTimer(1);
        QVERIFY(!w.timerArmed(1));
        QTest::qWait(250);
        QCOMPARE(fired, QList<int>{1});
    }

    void messagesPostedFromAnotherThreadArriveOnTheWindowsThread() {
        const DialogTemplate t{1, "", 10, 10, {}};
        DialogWindow w(t, DialogWindow::Kind::Child);
        QList<std::tuple<unsigned, std::uintptr_t, std::uintptr_t, bool>> got;
        w.onAppMessage = [&](unsigned m, std::uintptr_t a, std::uintptr_t b) {
            got.append({m, a, b, QThread::currentThread() == w.thread()});
        };
        std::thread poster([&w] {
            postAppMessage(&w, WM_APP + 2, 0, 7);
            postAppMessage(&w, WM_APP + 1);
        });
        poster.join();
        QVERIFY(got.isEmpty()); // posted, not sent
        QTRY_COMPARE(got.size(), 2);
        QCOMPARE(got[0], std::make_tuple(WM_APP + 2, std::uintptr_t(0), std::uintptr_t(7), true));
        QCOMPARE(std::get<0>(got[1]), WM_APP + 1);
    }

    void dropListsSelectNothingUntilTold() {
        DropList plain(nullptr, false);
        plain.addEntry("b");
        plain.addEntry("a");
        QCOMPARE(plain.currentIndex(), -1);
        QCOMPARE(plain.itemText(0), QString("b"));
        plain.setCurrentIndex(1);
        plain.addEntry("c");
        QCOMPARE(plain.currentText(), QString("a"));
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
        QCOMPARE(order, (QStringList{"- Scegliere -", "Alfa", "beta", "Delta", "gamma"}));
    }

    void ipAddressFieldsReadBlankPartsAsZero() {
        IpAddressEdit ip(nullptr);
        QCOMPARE(ip.text(), QString());
        QVERIFY(ip.isBlank());
        ip.setText("192.168.100.100");
        QCOMPARE(ip.text(), QString("192.168.100.100"));
        QCOMPARE(ip.address(), (std::array<std::uint8_t, 4>{192, 168, 100, 100}));
        ip.part(2)->clear();
        QCOMPARE(ip.text(), QString("192.168.0.100"));
        ip.setText("10.300.x");
        QCOMPARE(ip.text(), QString("10.255.0.0"));
        ip.setAddress({1, 2, 3, 4});
        QCOMPARE(ip.text(), QString("1.2.3.4"));
        ip.clear();
        QCOMPARE(ip.text(), QString());
    }
};

QTEST_MAIN(UiLayerTest)
#include "UiLayerTest.moc"
