#include "StaticControl.h"

#include <QMouseEvent>

#include "Bitmaps.h"

namespace ui {

StaticControl::StaticControl(QWidget* parent, bool notifyClicks, bool centered)
    : QLabel(parent), notify(notifyClicks), centerImage(centered) {
    // Without notify, clicks go through to the window below, as the about box needs.
    setAttribute(Qt::WA_TransparentForMouseEvents, !notify);
}

void StaticControl::setBitmap(int id) {
    if (id == currentBitmap && !pixmap().isNull()) {
        return; // the same face: nothing would change on screen
    }
    currentBitmap = id;
    // A picture is opaque: repainting it need not repaint the window beneath.
    setAutoFillBackground(true);
    const QPixmap face = bitmap(id, devicePixelRatioF());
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
