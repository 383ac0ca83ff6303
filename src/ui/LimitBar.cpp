/*
 * Draws one usage reading as a label, a rounded track with its fill, the percentage and an
 * optional reset text. The geometry helpers all derive from the current width and m_values, and
 * paintEvent draws into exactly those rectangles, so drawing and hit checks agree. In regular
 * style the label column sits left, the track stretches, and percentage and reset share a 112-px
 * right column; in compact style the track has a fixed width with the percentage right after it.
 * The static helpers treat a missing or non-finite reading as unusable.
 */
#include "ui/LimitBar.h"

#include "core/Colors.h"
#include "core/Countdown.h"
#include "shared/TextStyles.h"
#include "shared/WholePercent.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vondrel {

namespace {

constexpr double kSpacingRegular = 8;
constexpr double kPercentColumn = 112;
constexpr double kPercentResetSpacing = 6;
constexpr double kCompactSpacing = 4;
constexpr double kCompactPercentMin = 30;

// The percentage: caption, medium, monospaced digits; the label and reset: caption (the
// reset with monospaced digits too, so a ticking countdown does not jitter).
QFont captionFont(bool medium)
{
    return medium ? TextStyles::font(TextStyle::Caption, QFont::Medium, true)
                  : TextStyles::font(TextStyle::Caption, std::nullopt, true);
}

QFont labelFont()
{
    return TextStyles::font(TextStyle::Caption);
}

} // namespace

LimitBar::LimitBar(Values values, QWidget* parent) : QWidget(parent), m_values(std::move(values))
{
    setSizePolicy(m_values.style == Style::compact ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  QSizePolicy::Fixed);
}

void LimitBar::setValues(const Values& values)
{
    if (values == m_values)
        return;
    // Only style, label width or the shown percentage text change the size; a new colour or fill
    // amount only needs a repaint.
    const bool geometryChanges = values.style != m_values.style || values.labelWidth != m_values.labelWidth ||
                                 percentText(values.utilization) != percentText(m_values.utilization);
    m_values = values;
    // The policy is reapplied because the style may have changed: compact is fixed-width, regular
    // expands.
    setSizePolicy(m_values.style == Style::compact ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                  QSizePolicy::Fixed);
    if (geometryChanges)
        updateGeometry();
    update();
}

bool LimitBar::isUsable(std::optional<double> utilization)
{
    return utilization && std::isfinite(*utilization);
}

double LimitBar::fraction(std::optional<double> utilization)
{
    if (!isUsable(utilization))
        return 0;
    // Example: 42 gives 0.42, 150 is capped at 1, and -5 gives 0.
    return std::min(std::max(*utilization, 0.0) / 100.0, 1.0);
}

QString LimitBar::percentText(std::optional<double> utilization)
{
    if (!isUsable(utilization))
        return QStringLiteral("\u2014");
    // trunc() keeps huge readings in floating point: an integer conversion would be undefined.
    const double whole = wholePercent(std::max(*utilization, 0.0));
    // Example: 99.7 shows "99%", and 250 shows "250%", since the text is not capped like the fill.
    return QString::number(whole, 'f', 0) + QLatin1Char('%');
}

std::optional<double> LimitBar::fillWidth(std::optional<double> utilization, double trackWidth,
                                          double trackHeight)
{
    if (!isUsable(utilization))
        return std::nullopt;
    // Example: on a track 100 wide and 6 tall, 3 % gives max(3, 6) = 6, a dot. At 0 % this still
    // returns 6, but fillOpacity is 0, so paintEvent skips it.
    return std::max(trackWidth * fraction(utilization), trackHeight);
}

double LimitBar::fillOpacity(std::optional<double> utilization)
{
    // A reading of zero or below clamps to a fraction of 0 and so shows no fill.
    return fraction(utilization) > 0 ? 1.0 : 0.0;
}

QColor LimitBar::percentColor() const
{
    return isUsable(m_values.utilization) ? m_values.color : Colors::textSecondary().resolve(palette());
}

bool LimitBar::showsReset() const
{
    // The reset shows only in regular style and only when its text is non-empty.
    return m_values.style == Style::regular && m_values.reset && !m_values.reset->isEmpty();
}

double LimitBar::trackHeight() const
{
    return m_values.style == Style::compact ? 4 : 6;
}

QRectF LimitBar::labelRect() const
{
    if (m_values.style == Style::compact)
        return {};
    return QRectF(0, 0, m_values.labelWidth, height());
}

QRectF LimitBar::trackRect() const
{
    const double h = trackHeight();
    const double y = (height() - h) / 2.0;
    if (m_values.style == Style::compact)
        return QRectF(0, y, m_values.compactTrackWidth, h);
    const double x = m_values.labelWidth + kSpacingRegular;
    // Example: 300 wide with a 22-px label gives x = 30 and w = 300 - 30 - 8 - 112 = 150; a
    // narrower widget clamps the track to 0 rather than going negative.
    const double w = std::max(0.0, width() - x - kSpacingRegular - kPercentColumn);
    return QRectF(x, y, w, h);
}

QRectF LimitBar::resetRect() const
{
    if (!showsReset())
        return {};
    const QFontMetricsF fm(captionFont(false));
    const double w = fm.horizontalAdvance(*m_values.reset);
    // The reset text is flush with the right edge, exactly as wide as its text.
    return QRectF(width() - w, 0, w, height());
}

QRectF LimitBar::percentRect() const
{
    const QFontMetricsF fm(captionFont(true));
    const double w = fm.horizontalAdvance(percentText(m_values.utilization));
    if (m_values.style == Style::compact) {
        // The compact percentage is right-aligned in a column at least 30 wide. Example: a 20-px
        // text after a 56-px track gives x = 60, column 30, and a rect starting at 70.
        const double column = std::max(kCompactPercentMin, w);
        const double x = m_values.compactTrackWidth + kCompactSpacing;
        return QRectF(x + column - w, 0, w, height());
    }
    double right = width();
    // With a reset, the percentage ends 6 px left of it; otherwise it is flush right.
    if (showsReset())
        right = resetRect().left() - kPercentResetSpacing;
    return QRectF(right - w, 0, w, height());
}

QSize LimitBar::sizeHint() const
{
    const QFontMetricsF fm(captionFont(true));
    // The row is as tall as the taller of the percentage font and the track.
    const int h = int(std::ceil(std::max(fm.height(), trackHeight())));
    if (m_values.style == Style::compact) {
        const double w =
            std::max(kCompactPercentMin, fm.horizontalAdvance(percentText(m_values.utilization)));
        return QSize(int(std::ceil(m_values.compactTrackWidth + kCompactSpacing + w)), h);
    }
    // The hint asks for 120 px of track; minimumSizeHint drops that, so the track may shrink to
    // nothing.
    return QSize(int(std::ceil(m_values.labelWidth + 2 * kSpacingRegular + kPercentColumn + 120)), h);
}

QSize LimitBar::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    if (m_values.style == Style::compact)
        return hint;
    return QSize(int(std::ceil(m_values.labelWidth + 2 * kSpacingRegular + kPercentColumn)), hint.height());
}

void LimitBar::changeEvent(QEvent* event)
{
    // Fonts come from TextStyles and colours are resolved at paint time, so a palette or font
    // change only needs a repaint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

void LimitBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = Colors::textSecondary().resolve(palette());

    if (m_values.style == Style::regular) {
        p.setFont(labelFont());
        p.setPen(secondary);
        const QRectF lr = labelRect();
        // The label is elided to fit its fixed-width column.
        const QString label = QFontMetricsF(p.font()).elidedText(m_values.label, Qt::ElideRight, lr.width());
        p.drawText(lr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    }

    const QRectF track = trackRect();
    const double radius = track.height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(Colors::progressTrack().resolve(palette()));
    p.drawRoundedRect(track, radius, radius);
    if (const auto fill = fillWidth(m_values.utilization, track.width(), track.height());
        fill && fillOpacity(m_values.utilization) > 0) {
        p.setBrush(m_values.color);
        p.drawRoundedRect(QRectF(track.left(), track.top(), *fill, track.height()), radius, radius);
    }

    p.setFont(captionFont(true));
    p.setPen(percentColor());
    p.drawText(percentRect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               percentText(m_values.utilization));
    if (showsReset()) {
        p.setFont(captionFont(false));
        p.setPen(secondary);
        p.drawText(resetRect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, *m_values.reset);
    }
}

QString resetCountdownString(const QDateTime& until, const QDateTime& now, const QTimeZone& zone)
{
    return Countdown::full(until, now, zone);
}

QString limitLabel(std::optional<int> windowMinutes, const QString& fallback)
{
    if (!windowMinutes)
        return fallback;
    const int minutes = *windowMinutes;
    // Example: 300 or 360 minutes give "5h", 10080 (seven days) or more gives "7d", 1440 gives
    // "24h", and 390 gives 6.5 hours, which rounds to "7h".
    if (minutes < 361)
        return QStringLiteral("5h");
    if (minutes >= 10080)
        return QStringLiteral("7d");
    return QString::number(std::lround(minutes / 60.0)) + QLatin1Char('h');
}

} // namespace vondrel
