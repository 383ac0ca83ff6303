/*
 * Draws named symbols from SVG resources, tinted to one colour, as images, pixmaps, icons or
 * straight onto a painter. A name goes through the lookup table to a resource path; names the
 * table lacks get a dashed-circle fallback. Every drawing path converts a logical size to device
 * pixels, and render() serves the tinted image from a shared cache keyed by path, colour and pixel
 * size. icon() defers the work to SymbolIconEngine, which calls back into pixmap() and paint()
 * here.
 */
#include "shared/Symbols.h"

#include "shared/SymbolIconEngine.h"

#include <QCache>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <mutex>

namespace vondrel::Symbols {

namespace {

// All table entries and the fallback are resolved below this resource folder, with ".svg"
// appended.
const QString kPrefix = QStringLiteral(":/icons/symbols/");

// System-symbol name → SVG under resources/icons/symbols (".fill" takes the filled variant
// where the icon set has one).
const QHash<QString, QString>& table()
{
    // Several names may share one file: "gear" and "gearshape" both map to the settings outline.
    static const QHash<QString, QString> t{
        {QStringLiteral("arrow.clockwise"), QStringLiteral("outline/rotate-clockwise")},
        {QStringLiteral("bolt.fill"), QStringLiteral("filled/bolt")},
        {QStringLiteral("bolt.slash"), QStringLiteral("outline/bolt-off")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("outline/brain")},
        {QStringLiteral("briefcase.fill"), QStringLiteral("filled/briefcase")},
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("outline/messages")},
        {QStringLiteral("building.2.fill"), QStringLiteral("outline/buildings")},
        {QStringLiteral("chart.bar"), QStringLiteral("outline/chart-bar")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("filled/circle-check")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("outline/code")},
        {QStringLiteral("circle"), QStringLiteral("outline/circle")},
        {QStringLiteral("circle.fill"), QStringLiteral("filled/circle")},
        {QStringLiteral("clock"), QStringLiteral("outline/clock")},
        {QStringLiteral("doc.text"), QStringLiteral("outline/file-text")},
        {QStringLiteral("dollarsign.circle"), QStringLiteral("outline/coin")},
        {QStringLiteral("ellipsis"), QStringLiteral("outline/dots")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("outline/alert-circle")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("outline/alert-triangle")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("filled/alert-triangle")},
        {QStringLiteral("flask.fill"), QStringLiteral("filled/flask")},
        {QStringLiteral("gamecontroller.fill"), QStringLiteral("filled/device-gamepad-2")},
        {QStringLiteral("gear"), QStringLiteral("outline/settings")},
        {QStringLiteral("gearshape"), QStringLiteral("outline/settings")},
        {QStringLiteral("gift.fill"), QStringLiteral("filled/gift")},
        {QStringLiteral("graduationcap.fill"), QStringLiteral("filled/school")},
        {QStringLiteral("hammer.fill"), QStringLiteral("outline/hammer")},
        {QStringLiteral("heart.fill"), QStringLiteral("filled/heart")},
        {QStringLiteral("hourglass"), QStringLiteral("outline/hourglass")},
        {QStringLiteral("house.fill"), QStringLiteral("filled/home")},
        {QStringLiteral("info.circle"), QStringLiteral("outline/info-circle")},
        {QStringLiteral("leaf.fill"), QStringLiteral("filled/leaf")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("outline/menu-2")},
        {QStringLiteral("macwindow"), QStringLiteral("outline/app-window")},
        {QStringLiteral("menubar.rectangle"), QStringLiteral("outline/layout-navbar")},
        {QStringLiteral("minus"), QStringLiteral("outline/minus")},
        {QStringLiteral("person.2.crop.square.stack"), QStringLiteral("outline/users")},
        {QStringLiteral("person.crop.circle.badge.plus"), QStringLiteral("outline/user-plus")},
        {QStringLiteral("person.fill"), QStringLiteral("filled/user")},
        {QStringLiteral("plus"), QStringLiteral("outline/plus")},
        {QStringLiteral("power"), QStringLiteral("outline/power")},
        {QStringLiteral("slash.circle"), QStringLiteral("outline/ban")},
        {QStringLiteral("sparkles"), QStringLiteral("outline/sparkles")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("outline/layout-grid")},
        {QStringLiteral("star.fill"), QStringLiteral("filled/star")},
        {QStringLiteral("terminal"), QStringLiteral("outline/terminal-2")},
        {QStringLiteral("timer"), QStringLiteral("outline/stopwatch")},
        {QStringLiteral("trash"), QStringLiteral("outline/trash")},
        {QStringLiteral("xmark"), QStringLiteral("outline/x")},
        {QStringLiteral("xmark.circle"), QStringLiteral("outline/circle-x")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("filled/circle-x")},
    };
    return t;
}

// The symbol drawn into a transparent image of `pixels`, then coloured through its own alpha.
QImage renderUncached(const QString& path, const QColor& color, const QSize& pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A path that does not load leaves the renderer invalid, and the image stays fully
    // transparent.
    QSvgRenderer renderer(path);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(image.rect()));
    // SourceIn keeps the drawn alpha and replaces the colour, so every stroke takes `color` and
    // the antialiased edges keep their partial coverage.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    return image;
}

// Views repaint the same few symbols often; keep the recent renderings (about 4 MiB).
QImage render(const QString& name, const QColor& color, const QSize& pixels)
{
    // An empty size would give a null image and a zero-cost cache entry, so it returns early.
    if (pixels.isEmpty())
        return {};
    const QString path = resourcePath(name);
    // The colour's 64-bit RGBA in hex is part of the key, so the same symbol tinted twice is
    // cached twice. An example key is the resource path, a hex colour and "24x24".
    const QString key = QStringLiteral("%1|%2|%3x%4")
                            .arg(path)
                            .arg(quint64(color.rgba64()), 0, 16)
                            .arg(pixels.width())
                            .arg(pixels.height());
    static std::mutex mutex;
    // The cost is the image's byte size: a 24x24 ARGB32 image costs 2304 of the 4194304 available.
    static QCache<QString, QImage> cache(4 * 1024 * 1024);
    {
        std::lock_guard lock(mutex);
        // The lock covers only the lookup; rendering happens outside it, so other threads are not
        // held up by an SVG render.
        if (const QImage* hit = cache.object(key))
            return *hit;
    }
    // Two callers that miss on the same key both render, and the later insert replaces the earlier
    // entry.
    QImage image = renderUncached(path, color, pixels);
    std::lock_guard lock(mutex);
    // The cache takes ownership of a separate copy, and the local image is returned. An image
    // costing more than the whole budget is not kept by QCache, but it is still returned.
    cache.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    return image;
}

QSize devicePixels(const QSizeF& logical, qreal ratio)
{
    // Each side rounds up, so a 15x15 logical size at ratio 1.5 needs 23x23 device pixels.
    return QSize(int(std::ceil(logical.width() * ratio)), int(std::ceil(logical.height() * ratio)));
}

} // namespace

QStringList names()
{
    // QHash order is unspecified, so the keys are sorted to give a stable list.
    QStringList all = table().keys();
    all.sort();
    return all;
}

bool contains(const QString& name)
{
    return table().contains(name);
}

QString fallbackResourcePath()
{
    return kPrefix + QStringLiteral("outline/circle-dashed.svg");
}

QString resourcePath(const QString& name)
{
    const auto it = table().constFind(name);
    // Unknown names, including an empty one, draw the fallback rather than nothing.
    return it == table().cend() ? fallbackResourcePath() : kPrefix + *it + QStringLiteral(".svg");
}

QPixmap pixmap(const QString& name, const QColor& color, const QSize& size, qreal devicePixelRatio)
{
    // A non-positive ratio is treated as 1.0, so a 16x16 request at ratio 2 renders 32x32 pixels
    // and reports ratio 2.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    QPixmap result = QPixmap::fromImage(render(name, color, devicePixels(size, ratio)));
    result.setDevicePixelRatio(ratio);
    return result;
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    return QIcon(new SymbolIconEngine(name, color, size));
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color)
{
    if (rect.isEmpty())
        return;
    // The painter's device decides the pixel ratio; without a device, the image is drawn at ratio
    // 1.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image = render(name, color, devicePixels(rect.size(), ratio));
    image.setDevicePixelRatio(ratio);
    // Only the top-left corner is used, because the image already has the rect's size in logical
    // pixels once the ratio is set.
    painter.drawImage(rect.topLeft(), image);
}

int sideFor(const QFont& font)
{
    // The side is a quarter larger than the font's pixel size, at least 1: a 13 px font gives 16,
    // and a 14 px font gives 18.
    return qMax(1, int(std::lround(QFontInfo(font).pixelSize() * 1.25)));
}

} // namespace vondrel::Symbols
