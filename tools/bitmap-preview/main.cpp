// bitmap-preview: renders SVG pictures the way the programs do (Qt's QSvgRenderer)
// to PNG files at several scales, and lays them out on a contact sheet.

#include <QApplication>
#include <QColor>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Messages that Qt prints while one file is parsed or rendered (unsupported elements and the like).
QStringList gCaptured;
// Set only around the QSvgRenderer load and render calls in load(); outside them every message
// goes to the previous handler.
bool gCapturing = false;
QtMessageHandler gPreviousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // While capturing, warnings and worse are kept and not passed on; debug and info messages are
    // always passed on when a previous handler exists.
    if (gCapturing && type != QtDebugMsg && type != QtInfoMsg) {
        gCaptured.append(message);
        return;
    }
    if (gPreviousHandler != nullptr) {
        gPreviousHandler(type, context, message);
    }
}

// One rendering of a picture. For scales the caption comes from scaleCaption, such as "2x"; for
// icons it is the pixel side, such as "16 px".
struct Variant {
    QString caption; // "1x", "2x", "16 px"
    QImage image;
};

// Everything known about one SVG file; problems collects lint findings and captured Qt messages,
// and any entry makes the file count as failed.
struct Picture {
    QString name; // file name without the .svg suffix
    QSize size;   // the picture's own size in pixels
    QRectF viewBox;
    // True for square pictures at or above --icon-threshold; such pictures get variants at the
    // icon sizes instead of the scales.
    bool icon = false;
    std::vector<Variant> variants;
    QStringList problems;
};

// What QSvgRenderer draws faithfully: SVG Tiny 1.2 shapes, paths, groups, gradients and text.
// Anything else is reported, since Qt either skips it without a word or draws it differently
// from a browser.
QStringList lint(const QString& path) {
    // Matched against the element's local name, so a namespace prefix makes no difference.
    static const QStringList allowedElements =
        QStringLiteral("svg g defs title desc metadata rect circle ellipse line polyline polygon "
                       "path text tspan linearGradient radialGradient stop use")
            .split(QLatin1Char(' '));
    static const QStringList refusedAttributes =
        QStringLiteral("style class filter mask clip-path marker-start marker-mid marker-end "
                       "gradientTransform")
            .split(QLatin1Char(' '));

    QStringList problems;
    QFile file(path);
    // An unreadable file gives this one problem and no further checks.
    if (!file.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("cannot be opened")};
    }
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        // Only start tags are examined; text, comments and end tags are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QString element = xml.name().toString();
        const QString where = QStringLiteral(" (line %1)").arg(xml.lineNumber());
        if (!allowedElements.contains(element)) {
            problems.append(QStringLiteral("<%1> is not drawn by QSvgRenderer").arg(element) +
                            where);
        }
        // The branches exclude each other, so each attribute adds at most one problem: the first
        // that matches, in this order.
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
            const QString name = attribute.name().toString();
            const QString value = attribute.value().toString();
            if (refusedAttributes.contains(name)) {
                problems.append(QStringLiteral("attribute %1 is not for QSvgRenderer").arg(name) +
                                where);
            } else if (name == QStringLiteral("href") && !value.startsWith(QLatin1Char('#'))) {
                problems.append(QStringLiteral("href to %1 outside the file").arg(value) + where);
            } else if (name == QStringLiteral("font-family") &&
                       !value.startsWith(QStringLiteral("DejaVu Sans"))) {
                problems.append(QStringLiteral("font-family %1 is not DejaVu Sans").arg(value) +
                                where);
            } else if (name == QStringLiteral("d") &&
                       value.contains(QRegularExpression(QStringLiteral("[AaBbRr]")))) {
                problems.append(QStringLiteral("path data with commands beyond M L H V C S Q T Z") +
                                where);
            } else if (value.contains(QStringLiteral("url(")) &&
                       !value.startsWith(QStringLiteral("url(#"))) {
                problems.append(QStringLiteral("%1 refers outside the file").arg(name) + where);
            }
        }
    }
    // Reading ends at the first XML error, which is then reported with the reader's own text.
    if (xml.hasError()) {
        problems.append(QStringLiteral("XML error: ") + xml.errorString());
    }
    return problems;
}

QImage render(QSvgRenderer& renderer, QSize pixels) {
    // Premultiplied ARGB filled with transparency, so areas the picture leaves empty stay
    // see-through in the PNG and show the tile colour on the sheet.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The renderer draws the picture over the whole target, so the pixel size alone sets the
    // scale.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    return image;
}

// A comma-separated list of numbers in (0, max].
std::optional<std::vector<double>> parseNumbers(const QString& text, double max) {
    std::vector<double> numbers;
    // Empty parts are skipped: "1,,2" gives 1 and 2, while "" or "," gives nothing and is refused.
    // One bad number, such as 0 or "2x", refuses the whole list.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = part.trimmed().toDouble(&ok);
        if (!ok || value <= 0 || value > max) {
            return std::nullopt;
        }
        numbers.push_back(value);
    }
    if (numbers.empty()) {
        return std::nullopt;
    }
    return numbers;
}

// Up to three significant digits: 1 gives "1x", 1.5 gives "1.5x", 1.2345 gives "1.23x".
QString scaleCaption(double scale) {
    return QString::number(scale, 'g', 3) + QLatin1Char('x');
}

Picture load(const QString& path, const std::vector<double>& scales,
             const std::vector<double>& iconSizes, int iconThreshold) {
    Picture picture;
    picture.name = QFileInfo(path).completeBaseName();
    // Linting reads the file on its own, before and apart from the renderer.
    picture.problems = lint(path);

    // Messages are cleared and then captured around the load only, so the ones kept belong to this
    // file.
    gCaptured.clear();
    gCapturing = true;
    QSvgRenderer renderer;
    const bool loaded = renderer.load(path);
    gCapturing = false;
    // A file Qt cannot load keeps no variants, so its problems are printed but it gets no PNG and
    // no place on the sheet.
    if (!loaded || !renderer.isValid()) {
        picture.problems.append(QStringLiteral("cannot be read as SVG"));
        picture.problems.append(gCaptured);
        return picture;
    }

    picture.size = renderer.defaultSize();
    picture.viewBox = renderer.viewBoxF();
    // A file that loads but has no width or height also stops here, with no variants.
    if (picture.size.isEmpty()) {
        picture.problems.append(QStringLiteral("has no size"));
        return picture;
    }
    // A mismatch is only reported; the picture is still rendered.
    if (picture.viewBox != QRectF(QPointF(0, 0), QSizeF(picture.size))) {
        picture.problems.append(QStringLiteral("viewBox %1 %2 %3 %4 differs from its size %5x%6")
                                    .arg(picture.viewBox.x())
                                    .arg(picture.viewBox.y())
                                    .arg(picture.viewBox.width())
                                    .arg(picture.viewBox.height())
                                    .arg(picture.size.width())
                                    .arg(picture.size.height()));
    }
    // Example with the default threshold 128: 256x256 is an icon, while 48x48 and 256x128 are not;
    // threshold 0 makes nothing an icon.
    picture.icon = picture.size.width() == picture.size.height() &&
                   picture.size.width() >= iconThreshold && iconThreshold > 0;

    gCaptured.clear();
    gCapturing = true;
    if (picture.icon) {
        for (const double side : iconSizes) {
            // Icon sizes are rounded to whole pixels: 23.5 gives 24.
            const int pixels = static_cast<int>(std::lround(side));
            picture.variants.push_back(
                {QStringLiteral("%1 px").arg(pixels), render(renderer, QSize(pixels, pixels))});
        }
    } else {
        for (const double scale : scales) {
            // Each side is rounded on its own: a 22x17 picture at 1.5 gives 33x26, since 25.5
            // rounds up.
            const QSize pixels(static_cast<int>(std::lround(picture.size.width() * scale)),
                               static_cast<int>(std::lround(picture.size.height() * scale)));
            picture.variants.push_back({scaleCaption(scale), render(renderer, pixels)});
        }
    }
    gCapturing = false;
    // Messages from rendering are added after those from lint and loading.
    picture.problems.append(gCaptured);
    return picture;
}

bool writeSingles(const Picture& picture, const QString& directory, QTextStream& err) {
    bool ok = true;
    for (const Variant& variant : picture.variants) {
        QString suffix;
        if (picture.icon) {
            suffix = QStringLiteral("-%1").arg(variant.image.width());
        } else if (variant.caption != QStringLiteral("1x")) {
            suffix = QLatin1Char('@') + variant.caption;
        }
        const QString file =
            QDir(directory).filePath(picture.name + suffix + QStringLiteral(".png"));
        // A failed save is reported, and the remaining variants are still written.
        if (!variant.image.save(file, "PNG")) {
            err << "bitmap-preview: cannot write " << file << "\n";
            ok = false;
        }
    }
    return ok;
}

// One picture on the sheet: its name and size on top, then every variant on white and on grey.
// Wide pictures get a row on white and a row on grey below it; tall ones get all their tiles in
// one row (white and grey side by side), which keeps the sheet compact.
struct Tile {
    QRect rect; // relative to the block's origin
    QColor background;
    // Points into a Picture's variants, so the pictures must outlive the blocks and stay in place
    // while the sheet is drawn.
    const QImage* image = nullptr;
    QString caption;
};

struct Block {
    const Picture* picture = nullptr;
    QString title;
    std::vector<Tile> tiles;
    QSize size;
    // Set by composeSheet after packing: the block's top-left on the sheet, with the margin and
    // heading included.
    QPoint origin;
};

constexpr int kPad = 10;    // around the picture inside a tile
constexpr int kTileGap = 4; // between the tiles of a block
constexpr int kGap = 24;    // between blocks
constexpr int kMargin = 20; // around the sheet

struct Fonts {
    QFont small;
    QFont bold;
    QFont title;
};

Block layoutBlock(const Picture& picture, const Fonts& fonts, const QColor& grey) {
    const QFontMetrics small(fonts.small);
    const QFontMetrics bold(fonts.bold);
    Block block;
    block.picture = &picture;
    block.title = picture.name + QStringLiteral("   ") + QString::number(picture.size.width()) +
                  QLatin1Char('x') + QString::number(picture.size.height());
    // Captions sit in a band above the white tiles; the title line takes the bold height plus 4
    // above that band.
    const int captionHeight = small.height() + 2;
    const int tilesTop = bold.height() + 4;
    // Square pictures count as wide.
    const bool tall = picture.size.height() > picture.size.width();

    int x = 0;
    int bottom = tilesTop;
    for (const Variant& variant : picture.variants) {
        const QSize tile = variant.image.size() + QSize(2 * kPad, 2 * kPad);
        // A column is the tile's width or its caption's width plus 4, whichever is larger, so long
        // captions do not run into the next column.
        const int column = std::max(tile.width(), small.horizontalAdvance(variant.caption) + 4);
        const QRect white(QPoint(x, tilesTop + captionHeight), tile);
        block.tiles.push_back({white, Qt::white, &variant.image, variant.caption});
        QRect onGrey;
        // Tall: the grey tile stands one column to the right with its own caption, and the next
        // variant starts two columns on. Wide: the grey tile goes below the white one,
        // uncaptioned, and the next variant starts one column on.
        if (tall) {
            x += column + kTileGap;
            onGrey = QRect(QPoint(x, white.top()), tile);
            x += column + kTileGap;
        } else {
            onGrey = QRect(QPoint(x, white.top() + white.height() + kTileGap), tile);
            x += column + kTileGap;
        }
        block.tiles.push_back({onGrey, grey, &variant.image, tall ? variant.caption : QString()});
        bottom = std::max(bottom, onGrey.bottom() + 1);
    }
    // The trailing gap is taken off. Example, a 32x16 picture at 1x and 2x: tiles 52x36 and 84x52,
    // x runs 0, 56, 144, so the width is 140 when the title and captions are narrower.
    int width = std::max(x - kTileGap, bold.horizontalAdvance(block.title));
    // Leaves room for the red "Qt reported problems" line that composeSheet draws along the
    // block's bottom.
    if (!picture.problems.isEmpty()) {
        width = std::max(width, bold.horizontalAdvance(QStringLiteral("Qt reported problems")));
        bottom += bold.height() + 2;
    }
    block.size = QSize(width, bottom);
    return block;
}

// Places the blocks in their order, each at the highest and then leftmost free spot within
// the width, so small pictures fill the room beside tall ones.
std::vector<QRect> pack(const std::vector<Block>& blocks, int width) {
    std::vector<QRect> placed;
    // The candidate spots are every combination of 0 with the right and bottom edges, plus the
    // gap, of the blocks placed so far.
    std::vector<int> xs{0};
    std::vector<int> ys{0};
    for (const Block& block : blocks) {
        const QSize size = block.size + QSize(kGap, kGap);
        std::optional<QPoint> best;
        for (const int y : ys) {
            for (const int x : xs) {
                // A spot at x 0 is never refused for width, so a block wider than the sheet still
                // gets a place at the left edge.
                if (x > 0 && x + block.size.width() > width) {
                    continue;
                }
                // Spots lower than the best found so far, or level with it and not further left,
                // cannot win and skip the overlap test.
                if (best && (y > best->y() || (y == best->y() && x >= best->x()))) {
                    continue;
                }
                const QRect candidate(QPoint(x, y), size);
                // Both the candidate and each placed block are grown by kGap to the right and
                // below, which keeps at least kGap between neighbours.
                const bool free = std::none_of(placed.begin(), placed.end(), [&](const QRect& r) {
                    return r.adjusted(0, 0, kGap, kGap).intersects(candidate);
                });
                if (free) {
                    best = QPoint(x, y);
                }
            }
        }
        // best is always set: x 0 at the largest y lies below every placed block and its gap.
        const QRect rect(*best, block.size);
        placed.push_back(rect);
        xs.push_back(rect.right() + 1 + kGap);
        ys.push_back(rect.bottom() + 1 + kGap);
    }
    return placed;
}

QImage composeSheet(const std::vector<Picture>& pictures, const QString& title, const QColor& grey,
                    int maxWidth) {
    Fonts fonts;
    fonts.small = QFont(QStringLiteral("DejaVu Sans"));
    fonts.small.setPixelSize(11);
    fonts.bold = fonts.small;
    fonts.bold.setPixelSize(13);
    fonts.bold.setBold(true);
    fonts.title = fonts.small;
    fonts.title.setPixelSize(18);
    fonts.title.setBold(true);
    const QFontMetrics small(fonts.small);
    const QFontMetrics bold(fonts.bold);
    const QFontMetrics big(fonts.title);

    // Pictures without variants, which could not be read or had no size, are left off the sheet.
    std::vector<Block> blocks;
    int widest = 0;
    for (const Picture& picture : pictures) {
        if (picture.variants.empty()) {
            continue;
        }
        blocks.push_back(layoutBlock(picture, fonts, grey));
        widest = std::max(widest, blocks.back().size.width());
    }
    // The packing width is the requested width less the margins, but never narrower than the
    // widest block.
    const int contentWidth = std::max(widest, maxWidth - 2 * kMargin);

    const QString legend =
        QStringLiteral("Rendered with QSvgRenderer. Each picture at every size on white and on the "
                       "window grey (%1).")
            .arg(grey.name());
    // Blocks start below the title, the legend line and a gap.
    const int top = kMargin + big.height() + 6 + small.height() + kGap;
    const std::vector<QRect> placed = pack(blocks, contentWidth);
    // The sheet is only as wide and tall as the placed blocks need, but at least as wide as the
    // title and the legend.
    int usedWidth = std::max(big.horizontalAdvance(title), small.horizontalAdvance(legend));
    int usedHeight = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].origin = placed[i].topLeft() + QPoint(kMargin, top);
        usedWidth = std::max(usedWidth, placed[i].right() + 1);
        usedHeight = std::max(usedHeight, placed[i].bottom() + 1);
    }

    QImage sheet(usedWidth + 2 * kMargin, top + usedHeight + kMargin,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xfa, 0xfa, 0xfa));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.setFont(fonts.title);
    // Text is placed by its baseline, so each top gets the ascent added.
    painter.drawText(QPoint(kMargin, kMargin + big.ascent()), title);
    painter.setFont(fonts.small);
    painter.setPen(QColor(0x50, 0x50, 0x50));
    painter.drawText(QPoint(kMargin, kMargin + big.height() + 6 + small.ascent()), legend);

    const QColor frame(0xc8, 0xc8, 0xc8);
    const QColor problem(0xc0, 0, 0);
    for (const Block& block : blocks) {
        const bool ok = block.picture->problems.isEmpty();
        painter.setFont(fonts.bold);
        painter.setPen(ok ? QColor(0x20, 0x20, 0x20) : problem);
        painter.drawText(block.origin + QPoint(0, bold.ascent()), block.title);
        for (const Tile& tile : block.tiles) {
            const QRect rect = tile.rect.translated(block.origin);
            if (!tile.caption.isEmpty()) {
                painter.setFont(fonts.small);
                painter.setPen(QColor(0x60, 0x60, 0x60));
                // The caption's descent ends 2 px above the tile's top, inside the band
                // layoutBlock left for it.
                painter.drawText(QPoint(rect.left(), rect.top() - 2 - small.descent()),
                                 tile.caption);
            }
            painter.fillRect(rect, tile.background);
            painter.setPen(frame);
            // The frame is drawn one pixel in from the right and bottom, so it stays inside the
            // tile's rectangle.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            // The image sits kPad in from the tile's top-left corner; the tile was sized with kPad
            // on every side.
            painter.drawImage(rect.topLeft() + QPoint(kPad, kPad), *tile.image);
        }
        if (!ok) {
            painter.setFont(fonts.bold);
            painter.setPen(problem);
            // The baseline sits one descent above the block's bottom, in the line layoutBlock
            // reserved for it.
            painter.drawText(block.origin + QPoint(0, block.size.height() - bold.descent()),
                             QStringLiteral("Qt reported problems"));
        }
    }
    painter.end();
    return sheet;
}

} // namespace

int main(int argc, char* argv[]) {
    // When no platform is chosen, the offscreen one lets the tool run without a display; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bitmap-preview"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Renders SVG pictures with Qt's QSvgRenderer, as the programs do, and checks them.\n"
        "\n"
        "For every file it prints one line: its size and either \"ok\" or the problems\n"
        "found: what Qt reported; elements and attributes beyond SVG Tiny 1.2 that Qt\n"
        "skips or draws its own way (filters, masks, clip paths, patterns, CSS classes\n"
        "and style attributes, markers, images, arcs in path data); fonts other than\n"
        "DejaVu Sans; a viewBox that differs from the size.\n"
        "Square pictures of --icon-threshold pixels or more are taken as application\n"
        "icons and rendered at --icon-sizes instead of at the scales.\n"
        "\n"
        "Examples:\n"
        "  bitmap-preview --sheet out.png manager/resources/bitmaps/*.svg\n"
        "  bitmap-preview --out-dir /tmp/png --scales 1,2,3 wizard/resources/bitmaps/130.svg\n"
        "\n"
        "Exit status: 0 all files rendered without complaint; 1 a file could not be read,\n"
        "Qt reported a problem, or an output could not be written; 2 wrong usage."));
    parser.addHelpOption();
    const QCommandLineOption sheetOption(
        {QStringLiteral("s"), QStringLiteral("sheet")},
        QStringLiteral(
            "Write a contact sheet of all files to <png>: each picture at every scale, on "
            "white and on the window grey, with its name and size."),
        QStringLiteral("png"));
    const QCommandLineOption outOption(
        {QStringLiteral("o"), QStringLiteral("out-dir")},
        QStringLiteral("Write every picture at every scale to <dir>: NAME.png (1x), NAME@2x.png, "
                       "...; icons as NAME-16.png, NAME-32.png, ..."),
        QStringLiteral("dir"));
    const QCommandLineOption scalesOption(
        QStringLiteral("scales"), QStringLiteral("Comma-separated scale factors (default 1,2)."),
        QStringLiteral("list"), QStringLiteral("1,2"));
    const QCommandLineOption iconSizesOption(
        QStringLiteral("icon-sizes"),
        QStringLiteral("Comma-separated pixel sizes for icons (default 16,24,32,48,64,128)."),
        QStringLiteral("list"), QStringLiteral("16,24,32,48,64,128"));
    const QCommandLineOption iconThresholdOption(
        QStringLiteral("icon-threshold"),
        QStringLiteral(
            "Smallest side of a square picture taken as an icon; 0 for none (default 128)."),
        QStringLiteral("px"), QStringLiteral("128"));
    const QCommandLineOption titleOption(QStringLiteral("title"),
                                         QStringLiteral("Title printed on the contact sheet."),
                                         QStringLiteral("text"));
    const QCommandLineOption greyOption(
        QStringLiteral("grey"),
        QStringLiteral("Window grey of the sheet (default: the window colour of Qt's palette)."),
        QStringLiteral("color"));
    const QCommandLineOption widthOption(
        QStringLiteral("sheet-width"),
        QStringLiteral("Width the sheet's rows are packed to, in pixels (default 1400)."),
        QStringLiteral("px"), QStringLiteral("1400"));
    const QCommandLineOption quietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                         QStringLiteral("Print only problems."));
    parser.addOptions({sheetOption, outOption, scalesOption, iconSizesOption, iconThresholdOption,
                       titleOption, greyOption, widthOption, quietOption});
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("SVG files to render."),
                                 QStringLiteral("file.svg..."));
    // Handles --help itself and ends the program on options it does not know.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Every usage mistake prints its message and a hint, and gives exit status 2.
    const auto usage = [&](const QString& message) {
        err << "bitmap-preview: " << message << "\n"
            << "Try 'bitmap-preview --help'.\n";
        return 2;
    };

    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        return usage(QStringLiteral("no SVG files given"));
    }
    // Scales must lie in (0, 16] and icon sizes in (0, 1024].
    const auto scales = parseNumbers(parser.value(scalesOption), 16);
    if (!scales) {
        return usage(QStringLiteral("--scales wants numbers from 0 to 16, such as 1,2"));
    }
    const auto iconSizes = parseNumbers(parser.value(iconSizesOption), 1024);
    if (!iconSizes) {
        return usage(QStringLiteral("--icon-sizes wants pixel sizes up to 1024, such as 16,32"));
    }
    bool ok = false;
    // Negative thresholds are refused; 0 is allowed and turns icons off.
    const int iconThreshold = parser.value(iconThresholdOption).toInt(&ok);
    if (!ok || iconThreshold < 0) {
        return usage(QStringLiteral("--icon-threshold wants a whole number of pixels"));
    }
    const int sheetWidth = parser.value(widthOption).toInt(&ok);
    if (!ok || sheetWidth < 100) {
        return usage(QStringLiteral("--sheet-width wants a number of pixels, 100 or more"));
    }
    // The palette's window colour is the default grey; --grey replaces it with any colour
    // QColor::fromString accepts.
    QColor grey = QApplication::palette().color(QPalette::Window);
    if (parser.isSet(greyOption)) {
        grey = QColor::fromString(parser.value(greyOption));
        if (!grey.isValid()) {
            return usage(QStringLiteral("--grey wants a colour, such as #efefef"));
        }
    }
    const QString outDir = parser.value(outOption);
    // The output directory is created up front, so a failure ends the run with 1 before any file
    // is rendered.
    if (!outDir.isEmpty() && !QDir().mkpath(outDir)) {
        err << "bitmap-preview: cannot create " << outDir << "\n";
        return 1;
    }

    // Installed only now, so messages from argument handling reach the previous handler; load()
    // turns capturing on and off.
    gPreviousHandler = qInstallMessageHandler(captureHandler);
    std::vector<Picture> pictures;
    pictures.reserve(static_cast<std::size_t>(files.size()));
    int status = 0;
    for (const QString& file : files) {
        pictures.push_back(load(file, *scales, *iconSizes, iconThreshold));
        const Picture& picture = pictures.back();
        if (picture.problems.isEmpty()) {
            if (!parser.isSet(quietOption)) {
                out << file << ": " << picture.size.width() << "x" << picture.size.height()
                    << (picture.icon ? " icon" : "") << ", ok\n";
            }
        } else {
            status = 1;
            out << file << ": ";
            // A file that failed before its size was read still has QSize's invalid default, so no
            // size is printed for it.
            if (picture.size.isValid()) {
                out << picture.size.width() << "x" << picture.size.height() << ", ";
            }
            out << picture.problems.join(QStringLiteral("; ")) << "\n";
        }
        // Singles are written even for pictures with problems, for as many variants as they have.
        if (!outDir.isEmpty() && !writeSingles(picture, outDir, err)) {
            status = 1;
        }
    }
    // The per-file lines are written out before the sheet is composed and before any error about
    // writing it is printed.
    out.flush();

    if (parser.isSet(sheetOption)) {
        const QString title =
            parser.isSet(titleOption) ? parser.value(titleOption) : QStringLiteral("Pictures");
        const QImage sheet = composeSheet(pictures, title, grey, sheetWidth);
        const QString file = parser.value(sheetOption);
        // The sheet's directory is created first; a failure there or in saving gives status 1.
        const QString directory = QFileInfo(file).absolutePath();
        if (!QDir().mkpath(directory) || !sheet.save(file, "PNG")) {
            err << "bitmap-preview: cannot write " << file << "\n";
            status = 1;
        }
    }
    // 0 only when every file was free of problems and every output was written.
    return status;
}
