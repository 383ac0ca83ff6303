#include "ui/HeadGlyph.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <vector>

namespace vondrel::HeadGlyph {

namespace {

QImage rendered(bool filled, const QColor& color, int pixelSize)
{
    QImage out(std::max(1, pixelSize), std::max(1, pixelSize), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const bool small = out.width() < smallBelow;
    QSvgRenderer renderer(small ? (filled ? smallFilledResource : smallPlainResource)
                                : (filled ? filledResource : plainResource));
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, out.width(), out.height()));
    // Template image: keep the shape, take the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

struct Rendered {
    bool filled;
    QRgba64 color;
    int pixelSize;
    QImage image;
};

} // namespace

QImage image(bool filled, const QColor& color, int pixelSize)
{
    // The tray's icon is redrawn every few seconds and after each refresh, each time with the
    // same glyph: reading and drawing the SVG anew cost more than the rest of the icon.
    thread_local std::vector<Rendered> recent;
    const QRgba64 rgba = color.rgba64();
    for (const Rendered& r : recent) {
        if (r.filled == filled && r.color == rgba && r.pixelSize == pixelSize)
            return r.image;
    }
    QImage out = rendered(filled, color, pixelSize);
    constexpr std::size_t kept = 8;
    if (recent.size() == kept)
        recent.erase(recent.begin());
    recent.push_back({filled, rgba, pixelSize, out});
    return out;
}

void paint(QPainter& painter, const QRectF& rect, bool filled, const QColor& color)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = int(std::ceil(std::max(rect.width(), rect.height()) * dpr));
    QImage glyph = image(filled, color, pixels);
    glyph.setDevicePixelRatio(dpr);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, glyph);
    painter.restore();
}

} // namespace vondrel::HeadGlyph
