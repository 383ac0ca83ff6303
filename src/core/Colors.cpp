/*
 * Converts colors to and from six-digit hex text, and defines the app's named colors. Each named
 * color is an AdaptiveColor holding two variants, either fixed colors or functions that read a
 * palette when asked. Each is built once on first use and handed out by reference.
 */
#include "core/Colors.h"

#include <algorithm>
#include <cmath>

namespace vondrel {

std::optional<QColor> colorFromHexRGB(const QString& text)
{
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('#')))
        s.remove(0, 1);
    // Six characters of text is the only accepted length, so "#ABC" or a form with alpha gives
    // nothing.
    if (s.size() != 6)
        return std::nullopt;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // Digits are checked by hand so that signs, blanks or a "0x" prefix fail here; six hex
        // digits fit in 24 bits, so the toUInt below cannot fail.
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return std::nullopt;
    }
    const uint rgb = s.toUInt(nullptr, 16);
    // Worked example: "#0A1B2C" gives 0x0A1B2C, so red 10, green 27, blue 44.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

std::optional<QString> hexRGB(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    // Extended-range values stay unclamped until here so that the clamp below is ours.
    const QColor rgb = color.spec() == QColor::ExtendedRgb ? color : color.toRgb();
    const auto byte = [](float component) {
        // Rounds to the nearest byte: 0.5 gives 127.5, rounded to 128, written "80". Values beyond
        // 0..1 are clamped to 0 or 255.
        return int(std::clamp(std::round(double(component) * 255.0), 0.0, 255.0));
    };
    return QStringLiteral("#%1%2%3")
        .arg(byte(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

QColor white(double alpha)
{
    return withAlpha(Qt::white, alpha);
}
QColor black(double alpha)
{
    return withAlpha(Qt::black, alpha);
}

} // namespace

namespace Colors {

QColor brand()
{
    return QColor(232, 109, 69);
}

const AdaptiveColor& cardFill()
{
    // A function-local static is built once, on first call, and the returned reference stays valid
    // for the rest of the program.
    static const AdaptiveColor c(white(0.20), black(0.21));
    return c;
}

const AdaptiveColor& cardFillStrong()
{
    static const AdaptiveColor c(white(0.25), black(0.28));
    return c;
}

const AdaptiveColor& cardBorder()
{
    static const AdaptiveColor c(white(0.40), white(0.20));
    return c;
}

const AdaptiveColor& textPrimary()
{
    // Lambdas that take a QPalette compute the color from the palette they are given instead of
    // storing a fixed value.
    static const AdaptiveColor c([](const QPalette& p) { return p.color(QPalette::WindowText); },
                                 [](const QPalette&) { return QColor(Qt::white); });
    return c;
}

const AdaptiveColor& textSecondary()
{
    static const AdaptiveColor c([](const QPalette& p) { return p.color(QPalette::PlaceholderText); },
                                 [](const QPalette&) { return white(0.55); });
    return c;
}

const AdaptiveColor& subtleBrand()
{
    static const AdaptiveColor c(withAlpha(brand(), 0.12), withAlpha(brand(), 0.28));
    return c;
}

const AdaptiveColor& progressTrack()
{
    // The palette's mid tone stands in for the system gray.
    static const AdaptiveColor c([](const QPalette& p) { return withAlpha(p.color(QPalette::Mid), 0.18); },
                                 [](const QPalette&) { return white(0.15); });
    return c;
}

} // namespace Colors

} // namespace vondrel
