/*
 * Draws the tray's square icon and writes its tooltip from the menu-bar state and settings. gauges
 * picks which modules become bars and showsGlyph whether the head glyph is asked for; image lays
 * out chip, rim, glyph and bars at one size and pixel ratio, and icon repeats image over a fixed
 * set of sizes. Each bar is a UtilizationBar whose track is sized here, with the painter turned
 * for upright ones.
 */
#include "app/TrayIconPainter.h"

#include "core/Colors.h"
#include "ui/HeadGlyph.h"
#include "ui/MenuBarModuleView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace vondrel::TrayIconPainter {

namespace {

const QColor chipColor(28, 28, 30, 235);
// Half-way between the lightest and the darkest panels, so it stands out from both; dimmer
// than the glyph.
const QColor rimColor(150, 150, 154);

// Plain and non-plain variants count as one kind, so gauges takes only one of each.
bool isSession(MenuBarModule m)
{
    return m == MenuBarModule::sessionBar || m == MenuBarModule::sessionBarPlain;
}

bool isWeekly(MenuBarModule m)
{
    return m == MenuBarModule::weeklyBar || m == MenuBarModule::weeklyBarPlain;
}

// The palette handed to MenuBarModuleView::bar, matching the chip's dark body and the white glyph.
QPalette chipPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, chipColor);
    palette.setColor(QPalette::WindowText, Qt::white);
    return palette;
}

// A gauge along `rect`'s long side; upright ones fill from the bottom.
void paintGauge(QPainter& painter, const QRectF& rect, UtilizationBar bar, bool upright)
{
    const qreal length = upright ? rect.height() : rect.width();
    const qreal thickness = upright ? rect.width() : rect.height();
    bar.trackWidth = length;
    bar.trackHeight = thickness;
    // Stroke and inset scale with thickness but never go below half a pixel: a 3.2 thick gauge
    // gets a stroke of 0.448 raised to 0.5, and an inset of 0.64.
    bar.strokeWidth = std::max<qreal>(0.5, thickness * 0.14);
    bar.innerInset = std::max<qreal>(0.5, thickness * 0.2);
    painter.save();
    // Turning by -90 degrees about the bottom-left corner runs the bar's length upward and its
    // thickness rightward, so it stays inside the rect and fills from the bottom.
    if (upright) {
        painter.translate(rect.bottomLeft());
        painter.rotate(-90);
    } else {
        painter.translate(rect.topLeft());
    }
    bar.paint(painter, QPointF(0, 0), Qt::white, Colors::brand());
    painter.restore();
}

} // namespace

QList<MenuBarModule> gauges(const MenuBarConfigValues& config)
{
    QList<MenuBarModule> out;
    bool session = false, weekly = false;
    for (MenuBarModule m : config.modules) {
        if (isSession(m) && !session) {
            session = true;
            out.append(m);
        } else if (isWeekly(m) && !weekly) {
            weekly = true;
            out.append(m);
        }
    }
    return out;
}

bool showsGlyph(const MenuBarConfigValues& config)
{
    return config.showsHeadIcon || gauges(config).isEmpty();
}

QImage image(const MenuBarState& state, const MenuBarConfigValues& config, const QDateTime& now,
             bool filledGlyph, int size, qreal devicePixelRatio)
{
    // The buffer is sized in device pixels and never empty: size 16 at ratio 2 gives 32 by 32,
    // while all drawing below uses logical units.
    const int pixels = std::max(1, int(std::lround(size * devicePixelRatio)));
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal s = size;
    const qreal radius = s * 0.22;
    QPainterPath chip;
    chip.addRoundedRect(QRectF(0, 0, s, s), radius, radius);
    painter.fillPath(chip, chipColor);
    // One device pixel at least, inside the chip so the host does not clip it.
    const qreal rim = std::max(1 / devicePixelRatio, s / 24);
    QPainterPath edge;
    // Insetting by half the rim keeps the stroke inside the chip, and the radius shrinks by the
    // same amount so the rim follows the chip's curve.
    edge.addRoundedRect(QRectF(rim / 2, rim / 2, s - rim, s - rim), radius - rim / 2, radius - rim / 2);
    painter.strokePath(edge, QPen(rimColor, rim));

    const qreal margin = s * 0.09;
    const QRectF inner(margin, margin, s - 2 * margin, s - 2 * margin);
    const QPalette palette = chipPalette();
    QList<UtilizationBar> bars;
    bool anyReading = false;
    for (MenuBarModule m : gauges(config)) {
        bars.append(MenuBarModuleView(m, state, config, now).bar(palette));
        anyReading = anyReading || bars.last().utilization.has_value();
    }
    // Gauges are dropped together only when none has a reading; a single reading keeps every
    // gauge, empty ones included.
    if (!anyReading)
        bars.clear();
    const bool glyph = showsGlyph(config) || bars.isEmpty();
    const qreal gap = std::max<qreal>(1, s * 0.07);

    // Without bars the glyph fills the inner square whatever the settings say.
    if (bars.isEmpty()) {
        HeadGlyph::paint(painter, inner, filledGlyph, Qt::white);
        return out;
    }
    if (glyph) {
        // Upright gauges stand at the right edge and the glyph gets what is left: at size 16 the
        // inner square is 13.12, the gap 1.12 and thickness 2.25, so two gauges take 5.62 and the
        // glyph side is 6.38, centred vertically.
        const qreal thickness = std::max<qreal>(2.25, s * 0.14);
        const qreal barsWidth = bars.size() * thickness + (bars.size() - 1) * gap;
        const qreal side = std::min(inner.height(), inner.width() - barsWidth - gap);
        HeadGlyph::paint(painter, QRectF(inner.left(), inner.center().y() - side / 2, side, side),
                         filledGlyph, Qt::white);
        qreal x = inner.right() - barsWidth;
        for (const UtilizationBar& bar : bars) {
            paintGauge(painter, QRectF(x, inner.top(), thickness, inner.height()), bar, true);
            x += thickness + gap;
        }
        return out;
    }
    // Flat gauges span the inner width as a centred block, one and a half gaps apart: at size 16
    // two are 3.2 thick with 1.68 between, 8.08 in all.
    const qreal thickness = std::max<qreal>(2.5, s * 0.2);
    const qreal total = bars.size() * thickness + (bars.size() - 1) * gap * 1.5;
    qreal y = inner.center().y() - total / 2;
    for (const UtilizationBar& bar : bars) {
        paintGauge(painter, QRectF(inner.left(), y, inner.width(), thickness), bar, false);
        y += thickness + gap * 1.5;
    }
    return out;
}

QIcon icon(const MenuBarState& state, const MenuBarConfigValues& config, const QDateTime& now,
           bool filledGlyph)
{
    QIcon result;
    // Five sizes at two ratios put ten pixmaps into the icon.
    for (int size : {16, 22, 24, 32, 48}) {
        for (qreal dpr : {1.0, 2.0}) {
            const QImage img = image(state, config, now, filledGlyph, size, dpr);
            QPixmap pixmap = QPixmap::fromImage(img);
            pixmap.setDevicePixelRatio(dpr);
            result.addPixmap(pixmap);
        }
    }
    return result;
}

QString toolTip(const MenuBarState& state, const MenuBarConfigValues& config, const QDateTime& now)
{
    QStringList lines{QStringLiteral("Vondrel")};
    // Every module gets a line, not only the gauges, so the tooltip lists the whole strip.
    for (MenuBarModule m : config.modules)
        lines.append(MenuBarModuleView(m, state, config, now).summaryText());
    return lines.join(QLatin1Char('\n'));
}

} // namespace vondrel::TrayIconPainter
