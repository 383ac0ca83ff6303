/*
 * A plain-text, non-wrapping label that keeps the full text apart from what it shows, puts the
 * full text in the tooltip and re-elides it in the middle on every text change and every resize.
 */
#include "settings/ElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace vondrel {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored horizontally so layouts may squeeze it below its text width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    setToolTip(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    const int width = contentsRect().width();
    // A zero width, before any layout, shows the whole text.
    setText(width > 0 ? fontMetrics().elidedText(m_full, Qt::ElideMiddle, width) : m_full);
}

} // namespace vondrel
