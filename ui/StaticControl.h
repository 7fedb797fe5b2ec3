#pragma once

#include <QLabel>
#include <QPointer>

namespace ui {

// A static text or picture. With `notify` it reports clicks; a picture knows
// which bitmap resource it shows (tests read it as the "bitmapId" property).
//
// A picture the operator works with says what it is to assistive technology
// (its Role): a button, a lamp (a read-only check box) or a switch (a check
// box whose action switches it as a click does). Buttons and switches take
// the keyboard focus, show it, and are pressed with Space.
class StaticControl : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int bitmapId READ bitmapId)

public:
    enum class Role { Static, Button, Lamp, Switch };

    explicit StaticControl(QWidget* parent, bool notify, bool centerImage);

    void setRole(Role role);
    Role role() const { return kind; }
    // A lamp's or switch's state: Qt::PartiallyChecked while it is unknown.
    // A change is announced to assistive technology.
    void setCheckState(Qt::CheckState state);
    Qt::CheckState checkState() const { return check; }
    // The text that names this control (a label beside it); its accessible
    // name, unless one is set.
    void setNamingLabel(QLabel* label) { namingLabel = label; }
    QLabel* namedBy() const { return namingLabel; }
    // Acts as a click of the operator (for Space and the accessible action).
    void click();

    // Shows bitmap resource `id` and repaints at once. A picture that is not
    // centred takes the size of its bitmap, keeping its top-left corner; a
    // centred one shows the middle of a bitmap larger than itself. Bitmaps
    // are drawn at their own size times ui::pictureScale().
    void setBitmap(int id);
    int bitmapId() const { return currentBitmap; }

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintFocus();

    bool notify;
    bool centerImage;
    bool pressed = false;
    int currentBitmap = 0;
    Role kind = Role::Static;
    Qt::CheckState check = Qt::PartiallyChecked;
    QPointer<QLabel> namingLabel;
};

} // namespace ui
