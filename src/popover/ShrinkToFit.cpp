/*
 * Scales a label's font so its one line of text fits the label's width, never below the minimum
 * scale. The helper belongs to the label and refits on each resize through an event filter; a text
 * change needs an explicit refit().
 */
#include "popover/ShrinkToFit.h"

#include "ui/TextLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <algorithm>

namespace vondrel {

ShrinkToFit::ShrinkToFit(TextLabel* label, const QFont& font, double minimumScale)
    : QObject(label), m_label(label), m_font(font), m_minimumScale(minimumScale)
{
    m_label->setFont(m_font);
    m_label->installEventFilter(this);
}

void ShrinkToFit::refit()
{
    // The text is measured with the unscaled base font. For example, natural 200 and available 160
    // give 0.8; available 120 would give 0.6, which is raised to the 0.8 minimum. Empty text or
    // zero width keeps scale 1.
    const double natural = QFontMetricsF(m_font).horizontalAdvance(m_label->text());
    const double available = m_label->width();
    double scale = 1;
    if (natural > available && natural > 0 && available > 0)
        scale = std::max(m_minimumScale, available / natural);
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    QFont font = m_font;
    if (m_font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(m_font.pixelSize() * scale)));
    else
        font.setPointSizeF(m_font.pointSizeF() * scale);
    m_label->setFont(font);
}

bool ShrinkToFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::Resize)
        refit();
    return QObject::eventFilter(watched, event);
}

} // namespace vondrel
