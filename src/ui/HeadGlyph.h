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
// Below `smallBelow` device pixels the ring and the thin V blur into a blob: a bold V filling
// the square (cut out of a disc when filled) is drawn instead. The 16-pixel tray icon's glyph
// box, 14 pixels, is one of them.
inline const QString smallPlainResource = QStringLiteral(":/icons/menubar-glyph-small.svg");
inline const QString smallFilledResource = QStringLiteral(":/icons/menubar-glyph-filled-small.svg");
constexpr int smallBelow = 16;

// `pixelSize` device pixels square; transparent where the glyph is not.
QImage image(bool filled, const QColor& color, int pixelSize);
void paint(QPainter& painter, const QRectF& rect, bool filled, const QColor& color);

} // namespace HeadGlyph
} // namespace vondrel
