/*
 * Extends QComboBox so that a sorted list keeps case-insensitive locale order behind its head
 * entries, an insertion never creates a selection the list lacked, and droppedDown and closedUp
 * bracket each opening, whether by mouse or by pick(). Only activated is forwarded as chosen, so
 * an index set from code reports no choice.
 */
#include "ui/DropList.h"

#include <QTimer>

namespace ui {

DropList::DropList(QWidget* parent, bool sortEntries) : QComboBox(parent), sorted(sortEntries) {
    setEditable(false);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(this, &QComboBox::activated, this, &DropList::chosen);
}

int DropList::addEntry(const QString& text) {
    int at = count();
    if (sorted) {
        // Alphabetical without regard to case, in the user's collation, after
        // the head entries.
        at = headEntries;
        // Equal texts go after their equals: with a head entry, then "a" and "B", adding "b"
        // passes indexes 1 and 2 and lands at 3.
        while (at < count() &&
               QString::localeAwareCompare(itemText(at).toLower(), text.toLower()) <= 0) {
            ++at;
        }
    }
    return insertEntry(at, text);
}

int DropList::addHeadEntry(const QString& text) {
    const int at = insertEntry(headEntries, text);
    ++headEntries;
    return at;
}

int DropList::insertEntry(int at, const QString& text) {
    const int selected = currentIndex();
    insertItem(at, text);
    // QComboBox selects the first item put into an empty list; this undoes that.
    if (selected < 0) {
        setCurrentIndex(-1);
    }
    return at;
}

void DropList::removeAll() {
    clear();
    headEntries = 0;
    setCurrentIndex(-1);
}

bool DropList::pick(int index) {
    emit droppedDown();
    if (index < 0 || index >= count()) {
        emit closedUp();
        return false;
    }
    setCurrentIndex(index);
    emit activated(index);
    emit closedUp();
    return true;
}

void DropList::showPopup() {
    emit droppedDown();
    QComboBox::showPopup();
}

void DropList::hidePopup() {
    QComboBox::hidePopup();
    // A choice is reported after the list hides; let it arrive first.
    QTimer::singleShot(0, this, &DropList::closedUp);
}

} // namespace ui
