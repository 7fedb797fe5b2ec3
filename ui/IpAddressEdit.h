#pragma once

#include <QFrame>
#include <QString>
#include <array>
#include <cstdint>

class QKeyEvent;
class QLineEdit;

namespace ui {

// A four-part IPv4 address field: four numbers 0..255 between dots, typed
// the way the platform's address control takes them. A third digit moves on
// to the next number, and a "." typed right after that is the same move; "."
// (or a blank) in a number that holds digits moves on; Backspace at the start
// of a number and Left/Right at its ends cross into the neighbour; a pasted
// dotted address fills the numbers; a number over 255 is refused: the number
// becomes 255 and a tooltip says why. The whole control is one tab stop.
class IpAddressEdit : public QFrame {
    Q_OBJECT

public:
    explicit IpAddressEdit(QWidget* parent);

    // The dotted text, blank parts read as 0; empty when all four are blank.
    QString text() const;
    // Fills the parts from dotted text; parts that are not numbers stay blank.
    void setText(const QString& dotted);
    void clear();
    bool isBlank() const;

    // The address with the first part in the first byte (network order).
    std::array<std::uint8_t, 4> address() const;
    void setAddress(const std::array<std::uint8_t, 4>& bytes);

    // The part editors (to find where the focus is).
    QLineEdit* part(int index) const { return parts[static_cast<std::size_t>(index)]; }

    // What the operator is told when a number over 255 is refused.
    static QString rangeMessage(int value);

signals:
    // A typed or pasted number over 255 was replaced by 255.
    void refused(int value);

protected:
    void changeEvent(QEvent* event) override;

private:
    enum class Caret { SelectAll, Start, End };

    bool eventFilter(QObject* watched, QEvent* event) override;
    int indexOf(const QObject* watched) const;
    bool keyPress(int index, QKeyEvent* key);
    bool separator(int index);
    bool crossBackward(int index);
    bool crossForward(int index);
    void partEdited(int index);
    void moveTo(int index, Caret caret);
    void paste(int index);
    void pasteNumber(int index, const QString& digits);
    void showContextMenu(int index, const QPoint& globalPos);
    void refuse(int index, int value);

    std::array<QLineEdit*, 4> parts{};
    // The part the field moved into by itself after a third digit, until the
    // next key: a "." typed then is that same move.
    int advancedInto = -1;
    // Digits typed in a row into the current part (leading zeros included,
    // though they never show), and whether the key being handled is one.
    int typedRun = 0;
    bool digitTyped = false;
};

} // namespace ui
