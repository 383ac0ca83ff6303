/*
 * Picks between a light and a dark colour from a palette's window lightness. A lightness below 0.5
 * counts as dark, so a window colour of #303030 (about 0.19) takes the dark provider.
 */
#include "shared/AdaptiveColor.h"

#include <QGuiApplication>

namespace vondrel {

bool isDarkPalette(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

AdaptiveColor::AdaptiveColor(const QColor& light, const QColor& dark)
    : m_light([light](const QPalette&) { return light; }), m_dark([dark](const QPalette&) { return dark; })
{
}

AdaptiveColor::AdaptiveColor(Provider light, Provider dark)
    : m_light(std::move(light)), m_dark(std::move(dark))
{
}

QColor AdaptiveColor::resolve(const QPalette& palette) const
{
    return isDarkPalette(palette) ? m_dark(palette) : m_light(palette);
}

QColor AdaptiveColor::resolve() const
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return resolve(QGuiApplication::palette());
    // Without a GUI application, the light provider gets a default-constructed palette.
    return m_light(QPalette());
}

} // namespace vondrel
