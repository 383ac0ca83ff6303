/*
 * Each named colour is built once, as a function-local static on its first call, and returned by
 * reference, so callers may keep it. The fixed colours pass two QColor values, one for each
 * appearance. The foreground levels pass providers instead, which read the palette's WindowText
 * each time the colour is resolved, so they follow whatever palette they are given.
 */
#include "shared/SystemColors.h"

namespace vondrel::SystemColors {

namespace {

// The opacity scales the palette's own alpha rather than replacing it. For example, opaque
// WindowText at opacity 0.60 gets alpha 0.60, while a text colour already at alpha 0.5 gets 0.30.
AdaptiveColor::Provider windowText(double opacity)
{
    return [opacity](const QPalette& palette) {
        QColor c = palette.color(QPalette::WindowText);
        c.setAlphaF(float(c.alphaF() * opacity));
        return c;
    };
}

} // namespace

const AdaptiveColor& green()
{
    static const AdaptiveColor c(QColor(0x34, 0xC7, 0x59), QColor(0x30, 0xD1, 0x58));
    return c;
}

const AdaptiveColor& red()
{
    static const AdaptiveColor c(QColor(0xFF, 0x3B, 0x30), QColor(0xFF, 0x45, 0x3A));
    return c;
}

const AdaptiveColor& orange()
{
    static const AdaptiveColor c(QColor(0xFF, 0x95, 0x00), QColor(0xFF, 0x9F, 0x0A));
    return c;
}

const AdaptiveColor& yellow()
{
    static const AdaptiveColor c(QColor(0xFF, 0xCC, 0x00), QColor(0xFF, 0xD6, 0x0A));
    return c;
}

const AdaptiveColor& blue()
{
    static const AdaptiveColor c(QColor(0x00, 0x7A, 0xFF), QColor(0x0A, 0x84, 0xFF));
    return c;
}

const AdaptiveColor& purple()
{
    static const AdaptiveColor c(QColor(0xAF, 0x52, 0xDE), QColor(0xBF, 0x5A, 0xF2));
    return c;
}

const AdaptiveColor& gray()
{
    // Both appearances share one value, so gray stays the same whichever palette is asked.
    static const AdaptiveColor c(QColor(0x8E, 0x8E, 0x93), QColor(0x8E, 0x8E, 0x93));
    return c;
}

const AdaptiveColor& primary()
{
    // The same provider serves both appearances, so any contrast comes from the palette's
    // WindowText itself and no choice is made here.
    static const AdaptiveColor c(windowText(1.0), windowText(1.0));
    return c;
}

const AdaptiveColor& secondary()
{
    static const AdaptiveColor c(windowText(0.60), windowText(0.60));
    return c;
}

const AdaptiveColor& tertiary()
{
    static const AdaptiveColor c(windowText(0.35), windowText(0.35));
    return c;
}

const AdaptiveColor& quaternary()
{
    static const AdaptiveColor c(windowText(0.18), windowText(0.18));
    return c;
}

} // namespace vondrel::SystemColors
