/*
 * Builds a rounded promotion card with a gift symbol beside a column of two labels: a demi-bold
 * title and a line with the off-peak hours. The constructor lays the card out once, and refresh()
 * rewrites both texts from PromoText for a given time, zone and locale. The two getters read back
 * what the labels currently hold.
 */
#include "popover/PromoCard.h"

#include "core/Colors.h"
#include "popover/PromoText.h"
#include "shared/TextStyles.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vondrel {

PromoCard::PromoCard(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);

    const QFont titleFont = TextStyles::font(TextStyle::Caption, QFont::DemiBold);
    // The symbol side is the title font's pixel size plus 4, so it scales with the caption style
    // instead of having a fixed size.
    auto* gift = new SymbolView(QStringLiteral("gift.fill"), Colors::brand(),
                                QFontInfo(titleFont).pixelSize() + 4, this);
    row->addWidget(gift, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new TextLabel(PromoText::title(), this);
    m_title->setFont(titleFont);
    m_window = new TextLabel({}, this);
    m_window->setFont(TextStyles::font(TextStyle::Caption2));
    m_window->setColor(Colors::textSecondary());
    m_window->setMaxLines(0);
    texts->addWidget(m_title);
    texts->addWidget(m_window);
    // Stretch 1 gives the text column all leftover width, so the gift symbol stays at its own
    // size.
    row->addLayout(texts, 1);

    // The window text wraps on a narrow column, and the card grows with it.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PromoCard::refresh(const QDateTime& now, const QTimeZone& zone, const QLocale& locale)
{
    // The title is fetched again rather than kept from construction, so each refresh shows
    // whatever L10n returns now.
    m_title->setText(PromoText::title());
    m_window->setText(PromoText::localOffPeakTimeString(now, zone, locale));
}

QString PromoCard::titleText() const
{
    return m_title->text();
}

QString PromoCard::windowText() const
{
    return m_window->text();
}

void PromoCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Only the 14-pixel rounded fill over the whole widget rect is painted here; the child labels
    // and symbol draw on top of it.
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(shape, Colors::subtleBrand().resolve(palette()));
}

} // namespace vondrel
