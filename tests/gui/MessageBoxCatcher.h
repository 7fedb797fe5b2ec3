/*
 * Polls the top-level widgets every 10 ms from a timer, so it also runs inside the nested event
 * loop of a modal box. Each visible box is marked with a "caught" property, so it is recorded only
 * once. The click is queued rather than made at once, so the box's own loop handles it.
 */
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Reads and closes every message box that opens while it lives, as an
// operator would: records caption, text and icon, then presses `answer` (or
// the box's only button).
class MessageBoxCatcher : public QObject {
public:
    struct Box {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
    };

    explicit MessageBoxCatcher(QMessageBox::StandardButton reply = QMessageBox::NoButton)
        : answer(reply) {
        connect(&timer, &QTimer::timeout, this, &MessageBoxCatcher::look);
        timer.start(10);
    }

    QList<Box> boxes;

    QStringList texts() const {
        QStringList out;
        for (const Box& b : boxes) {
            out << b.text;
        }
        return out;
    }
    void clear() { boxes.clear(); }
    void setAnswer(QMessageBox::StandardButton reply) { answer = reply; }

private:
    void look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || box->property("caught").toBool()) {
                continue;
            }
            box->setProperty("caught", true);
            boxes.append({box->windowTitle(), box->text(), box->icon()});
            QAbstractButton* button =
                answer != QMessageBox::NoButton ? box->button(answer) : nullptr;
            // When answer is NoButton or the box lacks that button, the box's first button is
            // pressed; a box without buttons is recorded but stays open.
            if (!button && !box->buttons().isEmpty()) {
                button = box->buttons().first();
            }
            if (button) {
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            }
        }
    }

    QTimer timer;
    QMessageBox::StandardButton answer;
};
