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
    // Removes every entry; the list then has no selection and shows no text.
    void removeAll();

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
    bool sorted;
};

} // namespace ui
