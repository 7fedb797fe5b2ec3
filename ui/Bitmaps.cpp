/*
 * Turns numbered bitmap and icon resources into pixmaps and icons, taking the SVG when it exists
 * and the PNG of the same number otherwise. bitmap keeps every rendering in a cache keyed by id,
 * device pixel ratio and scale, so render runs only on the first request for each combination.
 * pictureScale supplies the scale from the primary screen's logical dpi.
 */
#include "ui/Bitmaps.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

namespace ui {

namespace {

struct BitmapKey {
    int id;
    int ratio; // device pixel ratio in hundredths
    int scale; // in hundredths
    bool operator==(const BitmapKey&) const = default;
};

size_t qHash(const BitmapKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.id, key.ratio, key.scale);
}

QPixmap render(int id, qreal devicePixelRatio, qreal scale) {
    const QString svg = QStringLiteral(":/bitmaps/%1.svg").arg(id);
    if (QFile::exists(svg)) {
        QSvgRenderer renderer(svg);
        // Device pixels are the SVG's default size times scale times ratio: 32×32 at scale 1.25
        // and ratio 2 gives 80×80, laid out as 40×40 once the ratio is set.
        const QSize size = (QSizeF(renderer.defaultSize()) * scale * devicePixelRatio).toSize();
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        pixmap.setDevicePixelRatio(devicePixelRatio);
        return pixmap;
    }
    QPixmap pixmap(QStringLiteral(":/bitmaps/%1.png").arg(id));
    // A missing PNG is returned null, and a PNG whose scale times ratio is 1 is returned as
    // loaded.
    if (pixmap.isNull() || qFuzzyCompare(scale * devicePixelRatio, 1.0)) {
        return pixmap;
    }
    // Otherwise the PNG is stretched smoothly to that product and marked with the ratio.
    pixmap = pixmap.scaled((QSizeF(pixmap.size()) * scale * devicePixelRatio).toSize(),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

QPixmap bitmap(int id, qreal devicePixelRatio, qreal scale) {
    // A ratio of 0 or less means the application's, or 1 before any application exists.
    if (devicePixelRatio <= 0) {
        devicePixelRatio = qApp ? qApp->devicePixelRatio() : 1.0;
    }
    // Faces are set often (every paint of the console); render each once.
    static QHash<BitmapKey, QPixmap> cache;
    // Nothing is ever evicted, and null results are cached as well.
    const BitmapKey key{id, qRound(devicePixelRatio * 100), qRound(scale * 100)};
    if (const auto it = cache.constFind(key); it != cache.constEnd()) {
        return *it;
    }
    const QPixmap pixmap = render(id, devicePixelRatio, scale);
    cache.insert(key, pixmap);
    return pixmap;
}

qreal pictureScale() {
    // The dpi the fonts are laid out at, as Qt takes it.
    constexpr qreal kDesignDpi = 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || QCoreApplication::testAttribute(Qt::AA_Use96Dpi)) {
        return 1.0;
    }
    // The logical dpi is rounded to a whole number first: 120 dpi gives 1.25, 96 gives 1.
    return qRound(screen->logicalDotsPerInchY()) / kDesignDpi;
}

QIcon icon(int id) {
    const QString svg = QStringLiteral(":/icons/%1.svg").arg(id);
    // The SVG is preferred when present; otherwise the PNG path is used whether or not it exists.
    return QFile::exists(svg) ? QIcon(svg) : QIcon(QStringLiteral(":/icons/%1.png").arg(id));
}

} // namespace ui
