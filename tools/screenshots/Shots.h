#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdio>

namespace shots {

// Lets pending paints and posted events run.
inline void settle(int milliseconds = 150) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The window as a person sees it, with a thin title strip carrying its caption
// (offscreen rendering has no window manager to draw one). On a scaled screen
// the file has the screen's pixels: twice as many each way at scale 2.
inline bool save(QWidget* window, const QString& path) {
    const QPixmap body = window->grab();
    const qreal ratio = body.devicePixelRatio();
    const QSizeF bodySize = body.deviceIndependentSize();
    const int strip = 24;
    QPixmap framed((QSizeF(bodySize.width() + 2, bodySize.height() + strip + 1) * ratio).toSize());
    framed.setDevicePixelRatio(ratio);
    framed.fill(QColor(0x3c, 0x5a, 0x8c));
    QPainter painter(&framed);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(8, 0, bodySize.width() - 14, strip), Qt::AlignVCenter | Qt::AlignLeft,
                     window->windowTitle());
    painter.drawPixmap(QPointF(1, strip), body);
    painter.end();
    const bool ok = framed.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace shots
