#include "ui/StaticControl.h"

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
    QPainter painter(this);
    painter.drawPixmap(at, face);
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
