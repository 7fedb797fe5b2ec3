/*
 * Builds the address control from four QLineEdit parts with dot labels between them, and routes
 * each part's key, focus, mouse and context-menu events through eventFilter, which knows the part
 * by its index. keyPress handles caret moves and counts digit runs; the part then inserts the
 * digit, and partEdited checks the number, drops leading zeros, refuses values over 255 through
 * refuse() and moves on. The fields advancedInto, typedRun and digitTyped carry state from a key
 * to the edit it causes. Paste, by key or by menu, goes through paste().
 */
#include "ui/IpAddressEdit.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>
#include <QValidator>
#include <memory>

namespace ui {

namespace {

constexpr int kParts = 4;
constexpr int kDigits = 3;
constexpr int kLargest = 255;

// Up to three digits; the value is checked once the edit is made, so that a
// number over 255 is refused with a reason rather than silently.
class PartValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Empty text is Acceptable so a number can be cleared; values over 255 pass here so that
    // partEdited can refuse them with a message.
    State validate(QString& input, int&) const override {
        if (input.size() > kDigits) {
            return Invalid;
        }
        for (const QChar c : input) {
            if (!c.isDigit()) {
                return Invalid;
            }
        }
        return Acceptable;
    }
};

// Unlike QChar::isDigit, only ASCII 0 to 9 count; an empty or four-digit text is refused.
bool isDigits(const QString& text) {
    if (text.isEmpty() || text.size() > kDigits) {
        return false;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

bool isSeparator(const QKeyEvent* key) {
    const QString t = key->text();
    return t == QLatin1String(".") || t == QLatin1String(" ") ||
           (t == QLatin1String(",") && (key->modifiers() & Qt::KeypadModifier));
}

// The keypad flag is ignored so digits and arrows from the number pad count as plain keys.
bool plain(const QKeyEvent* key) {
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kParts; ++i) {
        auto* part = new QLineEdit(this);
        part->setFrame(false);
        part->setAlignment(Qt::AlignCenter);
        part->setMaxLength(kDigits);
        part->setValidator(new PartValidator(part));
        part->setAcceptDrops(false);
        // One tab stop for the whole address: the first number.
        part->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        // This object sees the part's events first; eventFilter finds which part through indexOf.
        part->installEventFilter(this);
        connect(part, &QLineEdit::textEdited, this, [this, i] { partEdited(i); });
        parts[static_cast<std::size_t>(i)] = part;
        layout->addWidget(part, 1);
        if (i + 1 < kParts) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            layout->addWidget(dot);
        }
    }
    setFocusProxy(parts[0]);
}

QString IpAddressEdit::rangeMessage(int value) {
    return tr("%1 non è un valore valido. Inserire un numero compreso tra 0 e 255.").arg(value);
}

int IpAddressEdit::indexOf(const QObject* watched) const {
    for (int i = 0; i < kParts; ++i) {
        if (watched == part(i)) {
            return i;
        }
    }
    return -1;
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    if (index < 0) {
        return QFrame::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        return keyPress(index, static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
        // The field's own moves keep what they set up; the operator's start over.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::OtherFocusReason) {
            advancedInto = -1;
            typedRun = 0;
        }
        // Assistive technology reads the field as one text: the focus is on it.
        if (QAccessible::isActive()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
        break;
    case QEvent::MouseButtonPress:
        advancedInto = -1;
        typedRun = 0;
        break;
    case QEvent::ContextMenu:
        showContextMenu(index, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

bool IpAddressEdit::keyPress(int index, QKeyEvent* key) {
    // The grace for a "." after an automatic move lasts one key: it is read here and cleared
    // before anything else.
    const bool justAdvanced = advancedInto == index;
    advancedInto = -1;
    digitTyped = false;
    // Paste is taken over whole so that a dotted address can spread over several parts.
    if (key->matches(QKeySequence::Paste)) {
        paste(index);
        return true;
    }
    if (isSeparator(key)) {
        // Right after the field moved on by itself the "." is that move.
        return justAdvanced || separator(index);
    }
    const bool backtab = key->key() == Qt::Key_Backtab ||
                         (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ShiftModifier);
    if (backtab && index > 0) {
        // Leave the whole control, not just this number.
        part(0)->setFocus(Qt::OtherFocusReason);
        focusNextPrevChild(false);
        return true;
    }
    const QString text = key->text();
    if (text.size() == 1 && text[0].isDigit() && plain(key)) {
        const QLineEdit* p = part(index);
        // A digit that replaces the whole text starts a new run: with "12" fully selected, typing
        // 3 sets the run to 1.
        const bool fresh = p->text().isEmpty() || p->selectedText().size() == p->text().size();
        typedRun = fresh ? 1 : typedRun + 1;
        digitTyped = true;
        return false; // the part takes it; partEdited() finishes the number
    }
    typedRun = 0;
    // Shortcuts such as Ctrl+C go to the part untouched.
    if (!plain(key)) {
        return false;
    }
    switch (key->key()) {
    // Inside a number Backspace and Left act in the part; only at its start do they cross to the
    // end of the previous one.
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        return crossBackward(index);
    case Qt::Key_Right:
        return crossForward(index);
    case Qt::Key_Home:
        moveTo(0, Caret::Start);
        return true;
    case Qt::Key_End:
        moveTo(kParts - 1, Caret::End);
        return true;
    default:
        return false;
    }
}

bool IpAddressEdit::separator(int index) {
    // A "." in an empty part or in the last part is swallowed without moving.
    if (!part(index)->text().isEmpty() && index + 1 < kParts) {
        moveTo(index + 1, Caret::SelectAll);
    }
    return true; // never typed into a number
}

bool IpAddressEdit::crossBackward(int index) {
    const QLineEdit* p = part(index);
    if (index == 0 || p->cursorPosition() != 0 || p->hasSelectedText()) {
        return false;
    }
    moveTo(index - 1, Caret::End);
    return true;
}

bool IpAddressEdit::crossForward(int index) {
    const QLineEdit* p = part(index);
    if (index + 1 == kParts || p->cursorPosition() != p->text().size() || p->hasSelectedText()) {
        return false;
    }
    moveTo(index + 1, Caret::Start);
    return true;
}

void IpAddressEdit::partEdited(int index) {
    // Read and cleared at once: textEdited also comes from deletions and cuts, which must not move
    // the caret on.
    const bool typed = digitTyped;
    digitTyped = false;
    QLineEdit* p = part(index);
    if (p->text().isEmpty()) {
        return;
    }
    const int value = p->text().toInt();
    // The validator lets up to three digits through, so 256 to 999 arrive here.
    if (value > kLargest) {
        refuse(index, value);
        return;
    }
    const QString shown = QString::number(value); // no leading zeros
    // For "007" the part is rewritten as "7"; setText raises no textEdited, so this does not come
    // back here.
    if (shown != p->text()) {
        p->setText(shown);
    }
    // Moves on after a third digit even when zeros hid it: typing 0, 0, 7 shows "7" with a run of
    // 3 and advances, as 2, 5, 5 does by its length.
    if (typed && index + 1 < kParts && (shown.size() == kDigits || typedRun >= kDigits)) {
        moveTo(index + 1, Caret::SelectAll);
        // Set after moveTo so that a "." as the next key counts as this move.
        advancedInto = index + 1;
    }
}

void IpAddressEdit::moveTo(int index, Caret caret) {
    QLineEdit* p = part(index);
    p->setFocus(Qt::OtherFocusReason);
    switch (caret) {
    case Caret::SelectAll:
        p->selectAll();
        break;
    case Caret::Start:
        p->setCursorPosition(0);
        break;
    case Caret::End:
        p->setCursorPosition(static_cast<int>(p->text().size()));
        break;
    }
    typedRun = 0;
}

void IpAddressEdit::paste(int index) {
    const QString text = QApplication::clipboard()->text().trimmed();
    const QStringList numbers = text.split(QLatin1Char('.'));
    // Text with no dot goes into the part at the caret, like typed digits.
    if (numbers.size() == 1) {
        pasteNumber(index, text);
        return;
    }
    // A whole address fills the four numbers; a part of one ("168.1") fills
    // them from the number that has the caret.
    const int first = numbers.size() == kParts ? 0 : index;
    // A partial address must fit: three numbers pasted into part 2 would run one past the last
    // part and get a beep, as does any empty or non-digit number.
    bool usable = first + numbers.size() <= kParts;
    for (const QString& n : numbers) {
        usable = usable && isDigits(n.trimmed());
    }
    if (!usable) {
        QApplication::beep();
        return;
    }
    int refusedAt = -1;
    int refusedValue = 0;
    for (int k = 0; k < numbers.size(); ++k) {
        const int value = numbers[k].trimmed().toInt();
        // Every number over 255 is clamped, but only the first is reported.
        if (value > kLargest && refusedAt < 0) {
            refusedAt = first + k;
            refusedValue = value;
        }
        part(first + k)->setText(QString::number(std::min(value, kLargest)));
    }
    // The caret ends after the last number filled; refuse then moves to the refused part and
    // selects it.
    moveTo(first + static_cast<int>(numbers.size()) - 1, Caret::End);
    if (refusedAt >= 0) {
        refuse(refusedAt, refusedValue);
    }
}

void IpAddressEdit::pasteNumber(int index, const QString& digits) {
    QLineEdit* p = part(index);
    // The pasted digits replace the selection or go in at the caret: "12" with the caret at 1 and
    // "5" pasted becomes "152"; a result over three digits gets a beep.
    const int at = p->hasSelectedText() ? p->selectionStart() : p->cursorPosition();
    QString merged = p->text();
    merged.replace(at, p->selectedText().size(), digits);
    if (!isDigits(digits) || !isDigits(merged)) {
        QApplication::beep();
        return;
    }
    p->setText(merged);
    p->setCursorPosition(at + static_cast<int>(digits.size()));
    // The same check as a typed edit: a value over 255 is refused and leading zeros drop.
    partEdited(index);
}

void IpAddressEdit::showContextMenu(int index, const QPoint& globalPos) {
    // The part's own menu, with Paste going the same road as Ctrl+V.
    QLineEdit* p = part(index);
    const std::unique_ptr<QMenu> menu(p->createStandardContextMenu());
    for (QAction* action : menu->actions()) {
        // Qt has connected its entry by name or by pointer, depending on the version.
        if (QObject::disconnect(action, SIGNAL(triggered()), p, SLOT(paste())) ||
            QObject::disconnect(action, &QAction::triggered, p, &QLineEdit::paste)) {
            action->setObjectName(QStringLiteral("edit-paste"));
            connect(action, &QAction::triggered, this, [this, index] { paste(index); });
        }
    }
    menu->exec(globalPos);
}

void IpAddressEdit::refuse(int index, int value) {
    QLineEdit* p = part(index);
    // 255 is left selected, so the next digit typed replaces it.
    p->setText(QString::number(kLargest));
    moveTo(index, Caret::SelectAll);
    QApplication::beep();
    // The tooltip sits just under the part and names the refused value.
    QToolTip::showText(p->mapToGlobal(QPoint(0, p->height())), rangeMessage(value), p);
    emit refused(value);
}

void IpAddressEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        setBackgroundRole(isEnabled() ? QPalette::Base : QPalette::Window);
    }
    QFrame::changeEvent(event);
}

bool IpAddressEdit::isBlank() const {
    for (const QLineEdit* p : parts) {
        if (!p->text().isEmpty()) {
            return false;
        }
    }
    return true;
}

QString IpAddressEdit::text() const {
    if (isBlank()) {
        return {};
    }
    const auto bytes = address();
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

void IpAddressEdit::setText(const QString& dotted) {
    const QStringList fields = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < kParts; ++i) {
        bool ok = false;
        // E.g. "10.x.3" gives 10, blank, 3, blank: a failed parse and a missing field both leave
        // ok false; negatives stay blank and values over 255 become 255.
        const int value = i < fields.size() ? fields[i].trimmed().toInt(&ok) : 0;
        part(i)->setText(ok && value >= 0 ? QString::number(std::min(value, kLargest)) : QString());
    }
}

void IpAddressEdit::clear() {
    for (QLineEdit* p : parts) {
        p->clear();
    }
}

std::array<std::uint8_t, 4> IpAddressEdit::address() const {
    std::array<std::uint8_t, 4> bytes{};
    for (int i = 0; i < kParts; ++i) {
        // Clamped before the cast so a value over 255 cannot wrap.
        bytes[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::min(part(i)->text().toInt(), kLargest));
    }
    return bytes;
}

void IpAddressEdit::setAddress(const std::array<std::uint8_t, 4>& bytes) {
    for (int i = 0; i < kParts; ++i) {
        part(i)->setText(QString::number(bytes[static_cast<std::size_t>(i)]));
    }
}

} // namespace ui
