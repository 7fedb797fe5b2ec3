/*
 * Shows the about panel as a child window pinned to the console's top-left corner, and closes it
 * when the left button is released anywhere on it. The shared aboutBoxOpen flag is set by
 * ConsoleDialog::onAbout and cleared here on close, which lets the box open again and lets the
 * console redraw the input lamps the box covered.
 */
#include "manager/console/AboutBox.h"

#include <QMouseEvent>

#include "manager/console/ConsoleFlags.h"
#include "manager/console/ManagerLook.h"
#include "manager/resources/ManagerResources.h"

namespace kavrel {

namespace {

// Closes the panel on the left button's release anywhere on it.
class ReleaseWatcher : public QObject {
public:
    ReleaseWatcher(QObject* parent, std::function<void()> onRelease)
        : QObject(parent), released(std::move(onRelease)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            released();
        }
        // The base filter's result is returned, so the release still reaches the panel.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> released;
};

} // namespace

AboutBox::~AboutBox() {
    close();
}

void AboutBox::create(QWidget* console) {
    panel = new ui::DialogWindow(res::aboutTemplate(), ui::DialogWindow::Kind::Child, console);
    applyDialogColours(panel);
    panel->move(0, 0);
    // The watcher is parented to the panel, so it lives only as long as the panel does.
    panel->installEventFilter(new ReleaseWatcher(panel, [this] { close(); }));
    panel->show();
    panel->raise();
}

void AboutBox::close() {
    if (panel) {
        // Resetting the flag lets ConsoleDialog::onAbout open the box again.
        aboutBoxOpen = 0;
        ui::destroyWindow(panel);
    }
}

} // namespace kavrel
