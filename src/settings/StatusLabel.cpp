#include "settings/StatusLabel.h"

#include "shared/AdaptiveColor.h"
#include "shared/Symbols.h"
#include "shared/SystemColors.h"
#include "ui/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vondrel {

StatusLabel::StatusLabel(QWidget* parent)
    : QWidget(parent), m_symbol(new SymbolView(QStringLiteral("circle"), SystemColors::secondary(),
                                               Symbols::sideFor(font()), this)),
      m_text(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 0, Qt::AlignVCenter);
}

void StatusLabel::set(const QString& symbol, const QString& text, const AdaptiveColor& color)
{
    m_symbol->setSymbol(symbol);
    m_symbol->setColor(color);
    m_text->setText(text);
    // Resolved against this widget's own (inherited) palette: the label's already holds the
    // last faded colour, and fading that again would dim the text a little at every update.
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, color.resolve(palette()));
    m_text->setPalette(pal);
}

QString StatusLabel::text() const
{
    return m_text->text();
}

QString StatusLabel::symbol() const
{
    return m_symbol->symbol();
}

QColor StatusLabel::color() const
{
    return m_symbol->color();
}

} // namespace vondrel
