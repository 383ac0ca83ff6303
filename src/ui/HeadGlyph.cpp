#include "ui/HeadGlyph.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace vondrel::HeadGlyph {

QImage image(bool filled, const QColor& color, int pixelSize)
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
