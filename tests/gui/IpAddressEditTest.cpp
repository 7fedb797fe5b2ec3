// The IPv4 address control typed into as an operator does: keys to the
// focused widget, the mouse on the numbers, the clipboard with Ctrl+V.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "tests/gui/KeyScript.h"
#include "ui/IpAddressEdit.h"

using ui::IpAddressEdit;

namespace {

// A window with a field before and after the control, to see where Tab goes.
class Form : public QWidget {
public:
    // The layout order gives the tab chain before, control, after, which the Tab checks rely on;
    // each widget is a child of the form and is deleted with it.
    Form() {
        auto* layout = new QVBoxLayout(this);
        before = new QLineEdit(this);
        ip = new IpAddressEdit(this);
        after = new QLineEdit(this);
        layout->addWidget(before);
        layout->addWidget(ip);
        layout->addWidget(after);
        resize(240, 120);
    }
    // Plain pointers into the form's children, valid until the form is destroyed.
    QLineEdit* before = nullptr;
    IpAddressEdit* ip = nullptr;
    QLineEdit* after = nullptr;
};

} // namespace

// Each slot runs on a fresh form made in init. Keys go through keyscript, so each one reaches
// whatever widget holds the focus at that moment. Focus is checked against part(i), the line edit
// of the i-th number, counted 0 to 3 from the left.
class IpAddressEditTest : public QObject {
    Q_OBJECT

private slots:
    // A new form for each slot, so no text, focus or selection carries over from the slot before.
    void init() {
        form = std::make_unique<Form>();
        form->show();
        form->activateWindow();
        // Without an active window no widget holds the focus, and keyscript::type fails at the
        // first key with "no focus".
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // A tooltip left from an earlier refusal would let the tooltip checks pass before any new
        // refusal shows one.
        QToolTip::hideText();
    }
    // Destroys the form and, through the Qt parent chain, the control and both fields.
    void cleanup() { form.reset(); }

    // Focus arrives by Tab from the field before, then the operator types.
    void typing_data() {
        // start is set with setText before Tab; keys is a keyscript; shown is the four numbers
        // joined by dots, empty ones included; focusedPart is the number, 0 to 3, that ends with
        // the focus.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("focusedPart");

        // Tab selects part 0's "255" and typing "255" replaces it. The third digit moves on to
        // part 1, so the dot just after does not move again. "255" goes into part 1 and its dot is
        // absorbed the same way. "0" replaces part 2's "255", and the last dot and "0" fill part
        // 3.
        QTest::newRow("a dot right after a third digit is the same move") << "255.255.255.0"
                                                                          << "255.255.0.0"
                                                                          << "255.255.0.0" << 3;
        QTest::newRow("over the default address") << "192.168.100.100"
                                                  << "127.0.0.4"
                                                  << "127.0.0.4" << 3;
        QTest::newRow("dotted into blank numbers") << ""
                                                   << "10.1.2.3"
                                                   << "10.1.2.3" << 3;
        QTest::newRow("a blank separates like a dot") << ""
                                                      << "10 1 2 3"
                                                      << "10.1.2.3" << 3;
        QTest::newRow("three digits move on by themselves") << ""
                                                            << "192168001010"
                                                            << "192.168.1.10" << 3;
        QTest::newRow("leading zeros never show") << ""
                                                  << "010.001.0.00"
                                                  << "10.1.0.0" << 3;
        // The dot finds part 0 empty and leaves the focus there, so the "1" lands in part 0 and
        // the other three stay blank.
        QTest::newRow("a dot in an empty number stays there") << ""
                                                              << ".1"
                                                              << "1..." << 0;
        QTest::newRow("a dot in the last number changes nothing") << ""
                                                                  << "1.2.3.4."
                                                                  << "1.2.3.4" << 3;
        // "198" replaces the selected "192", and the third digit moves the focus on to part 1,
        // which is why the expected focus is 1 and not 0.
        QTest::newRow("the first number is selected when Tab arrives") << "192.0.2.7"
                                                                       << "198"
                                                                       << "198.0.2.7" << 1;
        // "10." leaves the focus at the start of the empty part 1. The first Backspace only moves
        // back to the end of part 0, the second deletes its "0", and "5" follows the remaining
        // "1".
        QTest::newRow("Backspace at the start goes back into the previous number")
            << ""
            << "10.<Backspace><Backspace>5"
            << "15..." << 0;
        QTest::newRow("Backspace inside a number deletes") << ""
                                                           << "12<Backspace>4"
                                                           << "14..." << 0;
        // The first Right drops the selection to the caret after "1", and the second crosses to
        // the start of part 1, where "9" goes in before "2". The first Left steps back over "9",
        // and the second crosses to the end of part 0, where "8" follows "1".
        QTest::newRow("Left and Right cross between numbers") << "1.2.3.4"
                                                              << "<Right><Right>9<Left><Left>8"
                                                              << "18.92.3.4" << 0;
        // End puts the caret after the "4" of the last number and Home before the "1" of the
        // first, giving "49" and "71".
        QTest::newRow("Home and End go to the first and last number") << "1.2.3.4"
                                                                      << "<End>9<Home>7"
                                                                      << "71.2.3.49" << 0;
        QTest::newRow("a fourth digit in the last number is not taken") << ""
                                                                        << "1.2.3.2555"
                                                                        << "1.2.3.255" << 3;
        // "a" and "b" are dropped but the dot still moves on, so "2" lands in part 1 and the focus
        // stays there.
        QTest::newRow("letters are not taken") << ""
                                               << "1a.b2"
                                               << "1.2.." << 1;
    }
    void typing() {
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(int, focusedPart);
        // The start text is set before Tab, so the arrival finds it and selects part 0's number.
        form->ip->setText(start);
        tabInto();
        typeKeys(keys);
        QCOMPARE(shownText(), shown);
        // The focus is checked on a single number's line edit, since the numbers themselves take
        // the focus.
        QCOMPARE(QApplication::focusWidget(), form->ip->part(focusedPart));
    }

    void aNumberOver255IsRefusedWithAReason_data() {
        QTest::addColumn<QString>("keys");
        // refusedValue is the number the refused signal carries, as the operator typed it.
        QTest::addColumn<int>("refusedValue");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("focusedPart");
        QTest::newRow("three digits") << "300" << 300 << "255..." << 0;
        // "25" goes into part 1, and Left puts the caret between "2" and "5". A "9" there would
        // make 295, so 295 is refused and part 1 shows 255.
        QTest::newRow("a third digit after the first two")
            << "10.25<Left>9" << 295 << "10.255.." << 1;
        QTest::newRow("in the last number") << "1.2.3.999" << 999 << "1.2.3.255" << 3;
    }
    // There is no setText, so typing starts over whatever the control shows, with part 0 selected
    // by Tab.
    void aNumberOver255IsRefusedWithAReason() {
        QFETCH(QString, keys);
        QFETCH(int, refusedValue);
        QFETCH(QString, shown);
        QFETCH(int, focusedPart);
        QSignalSpy refused(form->ip, &IpAddressEdit::refused);
        tabInto();
        typeKeys(keys);
        QCOMPARE(shownText(), shown);
        // "999" grows as 9, 99 and 999, and only the last is over 255, so exactly one signal is
        // expected.
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toInt(), refusedValue);
        QLineEdit* part = form->ip->part(focusedPart);
        QCOMPARE(QApplication::focusWidget(), part);
        QCOMPARE(part->selectedText(), QString("255")); // the next digit replaces it
        // The tooltip may appear only after events are processed, so QTRY_VERIFY waits for it.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), IpAddressEdit::rangeMessage(refusedValue));
        // Besides matching rangeMessage, the text must name the refused number itself and not only
        // the range.
        QVERIFY(QToolTip::text().contains(QString::number(refusedValue)));

        // The refused number stays 255 and the operator goes on from there.
        typeKeys(focusedPart < 3 ? "." : "");
        // The value is read through address() rather than the shown text, to see that the stored
        // number is 255 and not the typed one.
        QCOMPARE(form->ip->address()[static_cast<std::size_t>(focusedPart)], 255);
    }

    void typingOverANumberTheMouseSelected() {
        form->ip->setText("192.0.2.7");
        QLineEdit* third = form->ip->part(2);
        // A double click selects part 2's "2". "51" replaces it, the dot moves to part 3, and "9"
        // replaces its "7".
        QTest::mouseDClick(third, Qt::LeftButton, Qt::NoModifier, third->rect().center());
        QCOMPARE(QApplication::focusWidget(), third);
        QCOMPARE(third->selectedText(), QString("2"));
        typeKeys("51.9");
        QCOMPARE(shownText(), QString("192.0.51.9"));

        // A click places the caret: digits go in where it is.
        QLineEdit* first = form->ip->part(0);
        // Two pixels in from the right edge puts the caret after "192"; two Backspaces leave "1",
        // and "8" follows it.
        QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier,
                          QPoint(first->width() - 2, first->height() / 2));
        typeKeys("<Backspace><Backspace>8");
        QCOMPARE(shownText(), QString("18.0.51.9"));
    }

    void theControlIsOneTabStop() {
        form->ip->setText("1.2.3.4");
        tabInto();
        // Arriving by Tab selects the whole of part 0.
        QCOMPARE(form->ip->part(0)->selectedText(), QString("1"));
        typeKeys("<Tab>");
        QCOMPARE(QApplication::focusWidget(), form->after);
        // Shift+Tab back into the control lands on part 0, not on the last number.
        typeKeys("<ShiftTab>");
        QCOMPARE(QApplication::focusWidget(), form->ip->part(0));
        typeKeys("<ShiftTab>");
        QCOMPARE(QApplication::focusWidget(), form->before);

        // From any number Tab and Shift+Tab leave the whole control.
        for (int i = 1; i < 4; ++i) {
            // Parts 1 to 3 are reached by mouse, since Tab enters only at part 0.
            QLineEdit* part = form->ip->part(i);
            QTest::mouseClick(part, Qt::LeftButton, Qt::NoModifier, part->rect().center());
            QCOMPARE(QApplication::focusWidget(), part);
            typeKeys("<Tab>");
            QCOMPARE(QApplication::focusWidget(), form->after);
            // The click brings the focus back into the same part, because the Tab above took it to
            // the field after.
            QTest::mouseClick(part, Qt::LeftButton, Qt::NoModifier, part->rect().center());
            typeKeys("<ShiftTab>");
            QCOMPARE(QApplication::focusWidget(), form->before);
        }
    }

    // Ctrl+V in the number that has the focus.
    void paste_data() {
        QTest::addColumn<QString>("start");
        // keysBefore is typed after Tab to put the caret in some number before Ctrl+V; the
        // clipboard is set only after those keys.
        QTest::addColumn<QString>("keysBefore");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("focusedPart");
        QTest::addColumn<int>("refusedValue"); // 0: nothing refused

        QTest::newRow("a whole address fills the four numbers") << "192.168.100.100"
                                                                << ""
                                                                << "10.1.2.3"
                                                                << "10.1.2.3" << 3 << 0;
        // "1.2." leaves the caret in part 2, yet a whole address still fills all four numbers from
        // part 0.
        QTest::newRow("a whole address from any number") << "192.168.100.100"
                                                         << "1.2."
                                                         << "10.1.2.3"
                                                         << "10.1.2.3" << 3 << 0;
        QTest::newRow("blanks and a line break around it") << ""
                                                           << ""
                                                           << " 203.0.113.9\r\n"
                                                           << "203.0.113.9" << 3 << 0;
        QTest::newRow("leading zeros are dropped") << ""
                                                   << ""
                                                   << "010.001.000.009"
                                                   << "10.1.0.9" << 3 << 0;
        // "1." puts the caret in part 1. "168.1" fills parts 1 and 2, part 3 keeps its "4", and
        // the focus ends in part 2, the last number filled.
        QTest::newRow("part of an address fills from the caret's number") << "1.2.3.4"
                                                                          << "1."
                                                                          << "168.1"
                                                                          << "1.168.1.4" << 2 << 0;
        QTest::newRow("one number replaces the selection") << "1.2.3.4"
                                                           << ""
                                                           << "42"
                                                           << "42.2.3.4" << 0 << 0;
        // Right drops the selection to the caret after "12", so "123" would make the five digits
        // "12123". Nothing changes and no refusal is signalled.
        QTest::newRow("one number that makes too many digits is not taken") << "12.2.3.4"
                                                                            << "<Right>"
                                                                            << "123"
                                                                            << "12.2.3.4" << 0 << 0;
        // The first three numbers are taken, and 300 is refused and shows as 255, with its signal
        // and tooltip as for typing.
        QTest::newRow("a number over 255 is refused") << ""
                                                      << ""
                                                      << "10.1.2.300"
                                                      << "10.1.2.255" << 3 << 300;
        QTest::newRow("an address with five numbers is not taken") << "1.2.3.4"
                                                                   << ""
                                                                   << "1.2.3.4.5"
                                                                   << "1.2.3.4" << 0 << 0;
        QTest::newRow("text that is no address is not taken") << "1.2.3.4"
                                                              << ""
                                                              << "host.example"
                                                              << "1.2.3.4" << 0 << 0;
        // One empty number makes the whole text rejected, with no signal.
        QTest::newRow("an empty number is not taken") << "1.2.3.4"
                                                      << ""
                                                      << "10..2.3"
                                                      << "1.2.3.4" << 0 << 0;
    }
    void paste() {
        QFETCH(QString, start);
        QFETCH(QString, keysBefore);
        QFETCH(QString, clipboard);
        QFETCH(QString, shown);
        QFETCH(int, focusedPart);
        QFETCH(int, refusedValue);
        QSignalSpy refused(form->ip, &IpAddressEdit::refused);
        form->ip->setText(start);
        tabInto();
        typeKeys(keysBefore);
        QApplication::clipboard()->setText(clipboard);
        typeKeys("<Paste>");
        QCOMPARE(shownText(), shown);
        QCOMPARE(QApplication::focusWidget(), form->ip->part(focusedPart));
        // A refusedValue of 0 expects no signal at all.
        QCOMPARE(refused.size(), refusedValue ? 1 : 0);
        if (refusedValue) {
            QCOMPARE(refused.at(0).at(0).toInt(), refusedValue);
            // QTRY_COMPARE waits for the tooltip, which may come after the paste's events.
            QTRY_COMPARE(QToolTip::text(), IpAddressEdit::rangeMessage(refusedValue));
        }
    }

    void pasteFromThePartsMenu() {
        form->ip->setText("192.168.100.100");
        QApplication::clipboard()->setText("198.51.100.4");
        QLineEdit* second = form->ip->part(1);
        QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, second->rect().center());
        // The menu opens modally: choose its Paste entry with the mouse once it is up.
        bool chosen = false;
        // A zero timer fires inside the menu's own event loop once the menu is up. chosen is
        // captured by reference; this holds because that loop runs inside the sendEvent call
        // below, while the local still exists.
        QTimer::singleShot(0, this, [&chosen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no popup up the timer returns, chosen stays false, and QVERIFY fails.
            if (!menu) {
                return;
            }

            for (QAction* action : menu->actions()) {
                // The entry is found by its object name and is taken only when it is enabled.
                if (action->objectName() == "edit-paste" && action->isEnabled()) {
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                      menu->actionGeometry(action).center());
                    chosen = true;
                    return;
                }
            }
            // Closing the menu ends its modal loop, so sendEvent returns and the test fails on
            // chosen instead of waiting forever.
            menu->close();
        });
        // A mouse context menu request at the part's centre, in local and screen coordinates;
        // sendEvent delivers it synchronously.
        QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, second->rect().center(),
                                      second->mapToGlobal(second->rect().center()));
        QApplication::sendEvent(second, &menuRequest);
        QVERIFY(chosen);
        // Pasted from part 1, the whole address still fills all four numbers.
        QCOMPARE(shownText(), QString("198.51.100.4"));
    }

    void aDisabledControlKeepsItsNumbers() {
        form->ip->setText("192.0.2.1");
        form->ip->setEnabled(false);
        // Disabling must not clear or change the text.
        QCOMPARE(form->ip->text(), QString("192.0.2.1"));
        // The focus is placed on the field before directly, because tabInto expects a part to take
        // the focus.
        form->before->setFocus(Qt::TabFocusReason);
        typeKeys("<Tab>");
        QCOMPARE(QApplication::focusWidget(), form->after); // no tab stop while disabled
    }

private:
    // The focus reaches part 0 by a real Tab from the field before, so the control sees a Tab
    // arrival, which is what selects the first number.
    void tabInto() {
        form->before->setFocus(Qt::OtherFocusReason);
        // The Tab goes to whatever holds the focus, so this waits until the field before has it.
        QTRY_COMPARE(QApplication::focusWidget(), form->before);
        typeKeys("<Tab>");
        QCOMPARE(QApplication::focusWidget(), form->ip->part(0));
    }
    void typeKeys(const QString& keys) {
        QString problem;
        // A failed script reports why: an unknown key name, or no focus when a key was due.
        QVERIFY2(keyscript::type(keys, &problem), qPrintable(problem));
    }
    // The numbers as they show, blanks included.
    QString shownText() const {
        // Each part is read on its own, so blank numbers show as nothing between dots, as in
        // "1...".
        QStringList numbers;
        for (int i = 0; i < 4; ++i) {
            numbers << form->ip->part(i)->text();
        }
        return numbers.join('.');
    }

    // Made in init and destroyed in cleanup.
    std::unique_ptr<Form> form;
};

// QTEST_MAIN builds the application object these widget tests need and runs each slot, with its
// _data rows, between init and cleanup.
QTEST_MAIN(IpAddressEditTest)
#include "IpAddressEditTest.moc"
