#include "settings/WrappingCheckBox.h"

#include <QLabel>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vondrel {

WrappingCheckBox::WrappingCheckBox(QWidget* parent) : QCheckBox(parent), m_label(new QLabel(this))
{
    m_label->setWordWrap(true);
    // Clicks on the text reach the check box, as on a plain one.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void WrappingCheckBox::setText(const QString& text)
{
    QCheckBox::setText(text);
    m_label->setText(text);
    updateGeometry();
}

int WrappingCheckBox::indent() const
{
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
}

int WrappingCheckBox::firstRow() const
{
    return std::max(style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this), fontMetrics().height());
}

int WrappingCheckBox::heightForWidth(int width) const
{
    const int top = (firstRow() - fontMetrics().height()) / 2;
    return std::max(firstRow(), top + m_label->heightForWidth(std::max(1, width - indent())));
}

QSize WrappingCheckBox::sizeHint() const
{
    const int width = indent() + m_label->sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    // The height comes from heightForWidth() at the width the layout gives: a minimum taken at
    // the narrowest width would make a scroll area reserve room for many lines.
    return {indent() + fontMetrics().averageCharWidth() * 12, firstRow()};
}

void WrappingCheckBox::paintEvent(QPaintEvent*)
{
    // Only the indicator: the label child draws the text.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.rect.setHeight(firstRow());
    option.rect.setWidth(indent());
    painter.drawControl(QStyle::CE_CheckBox, option);
}

void WrappingCheckBox::resizeEvent(QResizeEvent* event)
{
    QCheckBox::resizeEvent(event);
    const int top = (firstRow() - fontMetrics().height()) / 2;
    const int width = std::max(1, this->width() - indent());
    m_label->setGeometry(indent(), top, width, m_label->heightForWidth(width));
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

} // namespace vondrel
