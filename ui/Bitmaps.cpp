#include "Bitmaps.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace ui {

QPixmap bitmap(int id, qreal devicePixelRatio) {
    if (devicePixelRatio <= 0) {
        devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    }
    // Faces are set often (every paint of the console); render each once.
    static QHash<QPair<int, int>, QPixmap> cache;
    const auto key = qMakePair(id, qRound(devicePixelRatio * 100));
    if (const auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    QPixmap pixmap;
    const QString svg = QStringLiteral(":/bitmaps/%1.svg").arg(id);
    if (QFile::exists(svg)) {
        QSvgRenderer renderer(svg);
        const QSize size = renderer.defaultSize();
        pixmap = QPixmap(size * devicePixelRatio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        pixmap.setDevicePixelRatio(devicePixelRatio);
    } else {
        pixmap.load(QStringLiteral(":/bitmaps/%1.png").arg(id));
    }
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon icon(int id) {
    const QString svg = QStringLiteral(":/icons/%1.svg").arg(id);
    return QFile::exists(svg) ? QIcon(svg) : QIcon(QStringLiteral(":/icons/%1.png").arg(id));
}

} // namespace ui
