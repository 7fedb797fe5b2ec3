#pragma once

#include <QComboBox>

namespace ui {

// A drop-down list the operator can only pick from. It tells when its list
// opens and closes, and reports a choice only when the operator makes one.
class DropList : public QComboBox {
    Q_OBJECT

public:
    explicit DropList(QWidget* parent, bool sorted);

    // Adds an entry (at its sorted place in a sorted list); returns its index.
    // Unlike QComboBox, adding to an empty list selects nothing.
    int addEntry(const QString& text);
    // Adds an entry that stays ahead of every sorted entry, whatever its text
    // (a prompt such as "- Scegliere un Kavrel -"); head entries keep the
    // order they were added in. Returns its index.
    int addHeadEntry(const QString& text);
    // How many head entries the list starts with.
    int headEntryCount() const { return headEntries; }
    // Removes every entry; the list then has no selection and shows no text.
    void removeAll();

    // The operator opens the list, picks entry `index` and the list closes
    // (as assistive technology asks for it); false when there is no such entry.
    bool pick(int index);

    void showPopup() override;
    void hidePopup() override;

signals:
    // Before the list opens (entries may still be changed).
    void droppedDown();
    // After the list has closed, once any choice made in it has been reported.
    void closedUp();
    // The operator chose entry `index`.
    void chosen(int index);

private:
    int insertEntry(int at, const QString& text);

    bool sorted;
    int headEntries = 0;
};

} // namespace ui
