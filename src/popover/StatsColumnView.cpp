/*
 * Stacks the promotion, today's cost and cost history cards in one column and feeds them from the
 * last snapshot. Each snapshot and each show calls redraw. redraw reads the clock once and hands
 * the same time and time zone to every card, so the cards agree on which day it is.
 */
#include "popover/StatsColumnView.h"

#include "platform/Clock.h"
#include "popover/CostHistoryCard.h"
#include "popover/PopoverSnapshot.h"
#include "popover/PromoCard.h"
#include "popover/PromoText.h"
#include "popover/TodayCostCard.h"

#include <QVBoxLayout>

namespace vondrel {

StatsColumnView::StatsColumnView(const PopoverEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_layout(new QVBoxLayout(this)),
      m_promo(new PromoCard(this)), m_today(new TodayCostCard(this)), m_history(new CostHistoryCard(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_layout->addWidget(m_promo);
    m_layout->addWidget(m_today);
    m_layout->addWidget(m_history);
    // Hidden widgets take no room, so the cost card moves to the top outside the campaign.
    m_promo->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StatsColumnView::setSnapshot(const PopoverSnapshot& snapshot)
{
    // Only the parts the cards use are kept, so showEvent can redraw without a new snapshot.
    m_costSummary = snapshot.costSummary;
    m_activityStats = snapshot.activityStats;
    m_isLoading = snapshot.isLoading;
    redraw();
}

void StatsColumnView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    redraw();
}

void StatsColumnView::redraw()
{
    const QDateTime now = m_environment.clock.now();
    const QTimeZone& zone = m_environment.zone;
    // The promo card is refreshed only while PromoText says it is shown; otherwise it is only
    // hidden.
    const bool promo = PromoText::isShown(now);
    if (promo)
        m_promo->refresh(now, zone, m_dateLocale);
    m_promo->setVisible(promo);
    m_today->setData(m_costSummary, m_activityStats, m_isLoading, now, zone);
    // The history card gets just the daily costs, with the date locale for its texts.
    m_history->setData(m_costSummary.dailyCosts, m_isLoading, now, zone, m_dateLocale);
}

} // namespace vondrel
