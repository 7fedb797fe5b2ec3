#include "ui/StaticControl.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/Bitmaps.h"

namespace ui {

StaticControl::StaticControl(QWidget* parent, bool notifyClicks, bool centered)
    : QLabel(parent), notify(notifyClicks), centerImage(centered) {
    // Without notify, clicks go through to the window below, as the about box needs.
    setAttribute(Qt::WA_TransparentForMouseEvents, !notify);
}

void StaticControl::setRole(Role role) {
    kind = role;
    const bool operated = role == Role::Button || role == Role::Switch;
    setFocusPolicy(operated ? Qt::StrongFocus : Qt::NoFocus);
}

void StaticControl::setCheckState(Qt::CheckState state) {
    if (state == check) {
        return;
    }
    const bool wasMixed = check == Qt::PartiallyChecked;
    const bool wasChecked = check == Qt::Checked;
    check = state;
    QAccessible::State changed;
    changed.checked = wasChecked != (state == Qt::Checked);
    changed.checkStateMixed = wasMixed != (state == Qt::PartiallyChecked);
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void StaticControl::click() {
    if (notify && isEnabled()) {
        emit clicked();
    }
}

void StaticControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
        (kind == Role::Button || kind == Role::Switch)) {
        event->accept();
        click();
        return;
    }
    QLabel::keyPressEvent(event);
}

void StaticControl::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    update();
}

void StaticControl::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    update();
}

void StaticControl::setBitmap(int id) {
    if (id == currentBitmap && !pixmap().isNull()) {
        return; // the same face: nothing would change on screen
    }
    currentBitmap = id;
    // A picture is opaque: repainting it need not repaint the window beneath.
    setAutoFillBackground(true);
    const QPixmap face = bitmap(id, devicePixelRatioF(), pictureScale());
    setPixmap(face);
    if (centerImage) {
        setAlignment(Qt::AlignCenter);
    } else {
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (!face.isNull()) {
            resize(face.deviceIndependentSize().toSize());
        }
    }
    repaint();
}

void StaticControl::paintEvent(QPaintEvent* event) {
    if (currentBitmap == 0 || pixmap().isNull()) {
        QLabel::paintEvent(event);
        paintFocus();
        return;
    }
    // Drawn here rather than by QLabel, which cuts a picture larger than the
    // control at the wrong place when the device pixel ratio is not 1.
    const QPixmap face = pixmap();
    const QSizeF size = face.deviceIndependentSize();
    const qreal ratio = face.devicePixelRatio();
    QPointF at;
    if (centerImage) {
        // Whole device pixels, so that the picture stays sharp.
        at = QPointF(std::round((width() - size.width()) / 2 * ratio) / ratio,
                     std::round((height() - size.height()) / 2 * ratio) / ratio);
    }
    {
        QPainter painter(this);
        painter.drawPixmap(at, face);
    }
    paintFocus();
}

void StaticControl::paintFocus() {
    if (!hasFocus()) {
        return;
    }
    // Drawn over the picture, inside its edge: a picture fills its control,
    // so the style's dotted frame would be lost in it.
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    pen.setColor(Qt::white);
    pen.setWidth(1);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

void StaticControl::mousePressEvent(QMouseEvent* event) {
    if (notify && event->button() == Qt::LeftButton) {
        pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void StaticControl::mouseReleaseEvent(QMouseEvent* event) {
    if (notify && event->button() == Qt::LeftButton && pressed) {
        pressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            emit clicked();
        }
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace ui
