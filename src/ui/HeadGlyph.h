#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace vondrel {

// The strip's head glyph: our own template images, tinted with the foreground colour.
namespace HeadGlyph {

inline const QString plainResource = QStringLiteral(":/icons/menubar-glyph.svg");
inline const QString filledResource = QStringLiteral(":/icons/menubar-glyph-filled.svg");

// `pixelSize` device pixels square; transparent where the glyph is not.
QImage image(bool filled, const QColor& color, int pixelSize);
void paint(QPainter& painter, const QRectF& rect, bool filled, const QColor& color);

} // namespace HeadGlyph
} // namespace vondrel
