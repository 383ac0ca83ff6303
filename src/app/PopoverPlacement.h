#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace vondrel {

// Where the popover goes and how big it is: pure rules, so they are tested without screens.
namespace PopoverPlacement {

inline constexpr QSize preferredSize{760, 640};
inline constexpr int screenMargin = 12;

// The preferred size, shrunk to keep 12 px free on each side of the screen's available area;
// never below 1 × 1.
QSize contentSize(const std::optional<QRect>& availableGeometry);
// The tray icon's geometry; hosts that do not tell (empty) → the cursor; with no cursor
// either, the primary screen's top-right corner.
QRect anchor(const QRect& trayGeometry, const std::optional<QPoint>& cursor, const QRect& primaryScreen);
// Below the anchor when it is in the screen's upper half, else above; centred on it and kept
// inside the available area with 12-px margins.
QPoint position(const QRect& anchor, const QSize& size, const QRect& availableGeometry);

} // namespace PopoverPlacement
} // namespace vondrel
