#pragma once

#include "ui/LimitBarColors.h"
#include "ui/MenuBarState.h"

#include <QDateTime>
#include <QIcon>
#include <QImage>

namespace vondrel {

// Tray hosts draw one square icon, so the strip cannot stand there: the icon sums it up on a
// dark chip: the head glyph, and the list's first session and first weekly gauge, upright
// beside the glyph or flat without it. Gauges without any reading would be faint dashes, so
// then the glyph stands alone. Never blank.
// The panel's colour cannot be told (the app's palette says nothing of it): a mid-grey rim
// sets the chip off a dark panel, its dark body off a light one.
namespace TrayIconPainter {

// `size` logical pixels square, rendered at `devicePixelRatio`.
QImage image(const MenuBarState& state, const MenuBarConfigValues& config, const QDateTime& now,
             bool filledGlyph, int size, qreal devicePixelRatio = 1);
// 16 to 48 pixels, each also at twice the resolution.
QIcon icon(const MenuBarState& state, const MenuBarConfigValues& config, const QDateTime& now,
           bool filledGlyph);
// "Vondrel", then one line per module as the strip shows it. The fixed first line keeps
// hosts from reading outside texts (names) as rich text.
QString toolTip(const MenuBarState& state, const MenuBarConfigValues& config, const QDateTime& now);
// The modules drawn as bars, in list order (at most two).
QList<MenuBarModule> gauges(const MenuBarConfigValues& config);
// Whether the settings ask for the glyph (it is also drawn while no gauge has a reading).
bool showsGlyph(const MenuBarConfigValues& config);

} // namespace TrayIconPainter
} // namespace vondrel
