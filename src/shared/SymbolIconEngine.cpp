/*
 * An icon engine that draws its symbol through Symbols at whatever size is asked. It keeps only
 * the name, the colour and a natural size, so clone() is a plain copy.
 */
#include "shared/SymbolIconEngine.h"

#include "shared/Symbols.h"

#include <QPainter>

namespace vondrel {

SymbolIconEngine::SymbolIconEngine(QString name, QColor color, int naturalSize)
    : m_name(std::move(name)), m_color(std::move(color)), m_naturalSize(qMax(1, naturalSize))
{
}

QColor SymbolIconEngine::colorFor(QIcon::Mode mode) const
{
    if (mode != QIcon::Disabled)
        return m_color;
    QColor faded = m_color;
    // The disabled form scales the existing alpha, so opaque becomes 0.4 and an alpha of 0.5
    // becomes 0.2.
    faded.setAlphaF(float(m_color.alphaF() * kDisabledOpacity));
    return faded;
}

void SymbolIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    if (painter)
        Symbols::paint(*painter, rect, m_name, colorFor(mode));
}

// QIcon asks for device pixels here and sets the pixel ratio on the result itself.
QPixmap SymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State)
{
    return Symbols::pixmap(m_name, colorFor(mode), size, 1.0);
}

QSize SymbolIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // Symbols are vectors, so every requested size can be met exactly.
    return size;
}

QList<QSize> SymbolIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    // The natural size was clamped to at least 1 in the constructor, so this size is never empty.
    return {QSize(m_naturalSize, m_naturalSize)};
}

QString SymbolIconEngine::key() const
{
    return QStringLiteral("vondrel-symbol");
}

QIconEngine* SymbolIconEngine::clone() const
{
    return new SymbolIconEngine(m_name, m_color, m_naturalSize);
}

} // namespace vondrel
