#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>

#include "ui/DialogTemplate.h"

class QButtonGroup;
class QTimer;

namespace ui {

// A window built from a dialog template: every control is placed at its
// position in dialog units and reachable by its id. The window also keeps
// window timers by id, receives posted private messages, answers tooltip
// requests by control id, and swallows Enter and Escape.
class DialogWindow : public QDialog {
    Q_OBJECT

public:
    enum class Kind {
        Main,  // a top-level window with caption, system menu and minimise box
        Popup, // an owned pop-up with a caption bar and no close box
        Child, // a borderless child window (the about panel, wizard pages)
    };

    DialogWindow(const DialogTemplate& dialogTemplate, Kind kind, QWidget* parent = nullptr);

    // The control with this id, or null.
    QWidget* control(int id) const { return controls.value(id, nullptr); }
    template <typename T> T* controlAs(int id) const { return qobject_cast<T*>(control(id)); }

    // Window timers: arming an armed id restarts its period.
    void armTimer(int id, int milliseconds);
    void stopTimer(int id);
    bool timerArmed(int id) const;
    std::function<void(int id)> onTimer;

    // Posted private messages (see AppMessage.h).
    std::function<void(unsigned message, std::uintptr_t wParam, std::uintptr_t lParam)>
        onAppMessage;

    // Tooltips: asked for the text of the control under the pointer; an empty
    // text shows no tooltip.
    void enableToolTips(std::function<QString(int controlId)> provider);
    QString toolTipFor(int controlId) const;

    // Called at every paint of the window, before it paints itself.
    std::function<void()> onPaint;

    // Closing from the caption; by default the window closes.
    std::function<void()> onClose;

    // Enter and Escape end no dialog of these programs.
    bool swallowEnterEscape = true;

    // Dialog units to pixels, from the dialog font as the original platform does.
    static QRect toPixels(int x, int y, int w, int h);
    static QSize toPixels(int w, int h);
    static QFont dialogFont();
    // A size the original platform gave in pixels of its 8-point dialog font,
    // scaled to this font (so that texts that fitted still fit).
    static int scaledPixels(int originalPixels);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* build(const ControlSpec& item, const QString& text, QButtonGroup*& radioGroup);

    QHash<int, QWidget*> controls;
    QHash<int, QTimer*> timers;
    std::function<QString(int)> toolTips;
};

// Hides the window and deletes it once control is back in the event loop (a
// window may end itself from one of its own handlers); `window` is null after.
void destroyWindow(QPointer<DialogWindow>& window);

} // namespace ui
