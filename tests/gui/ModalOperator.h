#pragma once

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

// Acts on the modal windows (message boxes, dialogs) that open while it
// lives, as an operator would: for each window shown, once it is the active
// window, it runs the next step, which types keys or clicks with the mouse.
// A modal window runs its own event loop inside the code that opened it, so
// the test cannot reach it from its own line of code; this does, from a timer
// that runs in that loop. A window that opens with no step left stays open,
// and the test fails on its own waits.
class ModalOperator : public QObject {
public:
    using Step = std::function<void(QWidget* modal)>;

    ModalOperator() {
        connect(&timer, &QTimer::timeout, this, &ModalOperator::look);
        timer.start(10);
    }

    void then(Step step) { steps.push_back(std::move(step)); }
    bool done() const { return steps.empty(); }

    // The captions of the windows operated, in order.
    QStringList titles;

private:
    void look() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || steps.empty() || !modal->isVisible() || !modal->isActiveWindow() ||
            modal->property("operated").toBool()) {
            return;
        }
        // Once per showing: the same dialog may be shown again later.
        modal->setProperty("operated", true);
        modal->installEventFilter(this);
        titles << modal->windowTitle();
        Step step = std::move(steps.front());
        steps.pop_front();
        step(modal);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            watched->setProperty("operated", false);
        }
        return QObject::eventFilter(watched, event);
    }

    QTimer timer;
    std::deque<Step> steps;
};
