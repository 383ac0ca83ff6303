#pragma once

#include <QColor>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace vondrel {

// The look and place of the popover's small pop-up windows (hover tips, details): the
// window colour inside a hairline frame that shows on light and dark, kept off the screen's
// edges.
namespace PopupFrame {

inline constexpr int kScreenMargin = 8;
inline constexpr int kGap = 4;

QColor frameColor(const QPalette& palette);
// Fills `rect` with the window colour and draws the frame along its edge.
void paint(QPainter& painter, const QRect& rect, const QPalette& palette);
// Centred below `anchor` (global), or above it when there is no room below, and inside
// `area` less the margin wherever the size allows.
QPoint position(const QRect& anchor, const QSize& size, const QRect& area);

} // namespace PopupFrame

} // namespace vondrel
