#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QFont;
class QPainter;

namespace vondrel {

// The app's system-symbol names drawn with bundled SVG icons. A name is only ever a key of
// one fixed table: a stored or outside name never becomes a file or resource path, and a
// name the table lacks draws the neutral fallback. Icons are tinted when painted, so one
// SVG serves every colour, and render at the device's pixel ratio.
namespace Symbols {

// Every name the table knows, sorted.
QStringList names();
bool contains(const QString& name);

// The resource the name draws: the table's file, else the fallback's.
QString resourcePath(const QString& name);
QString fallbackResourcePath();

// `size` is in logical pixels; the pixmap holds size × devicePixelRatio device pixels.
QPixmap pixmap(const QString& name, const QColor& color, const QSize& size, qreal devicePixelRatio = 1.0);
// An icon that renders sharp at any size and pixel ratio; its disabled form is faded.
QIcon icon(const QString& name, const QColor& color, int size = 16);
// Draws the symbol fitted and centred in `rect`, at the painter's device pixel ratio.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

// The square side, in logical pixels, of a symbol set "in" a font: the icons leave a
// margin inside their box, so the box is a quarter larger than the font's pixel size and
// the drawn shape matches the text beside it.
int sideFor(const QFont& font);

} // namespace Symbols
} // namespace vondrel
