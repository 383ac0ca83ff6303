#pragma once

#include "core/ActivityStats.h"
#include "core/CostSummary.h"
#include "popover/PopoverEnvironment.h"

#include <QLocale>
#include <QWidget>

class QVBoxLayout;

namespace vondrel {

class CostHistoryCard;
class PromoCard;
class TodayCostCard;
struct PopoverSnapshot;

// The statistics column: the promotion card while the campaign runs, today's costs and the
// last 14 days. Drawn from snapshots, updated in place; every figure is taken afresh from
// the clock on each snapshot, so the day windows move on at midnight.
class StatsColumnView : public QWidget {
    Q_OBJECT
public:
    explicit StatsColumnView(const PopoverEnvironment& environment, QWidget* parent = nullptr);

    void setSnapshot(const PopoverSnapshot& snapshot);

    // The locale of the date texts: the system's, as the user set it up.
    void setDateLocale(const QLocale& locale) { m_dateLocale = locale; }

    PromoCard* promoCard() const { return m_promo; }
    TodayCostCard* todayCostCard() const { return m_today; }
    CostHistoryCard* costHistoryCard() const { return m_history; }

protected:
    // The popover may open on another day than the last snapshot came: draw anew.
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    PopoverEnvironment m_environment;
    QVBoxLayout* m_layout;
    QLocale m_dateLocale = QLocale::system();
    PromoCard* m_promo;
    TodayCostCard* m_today;
    CostHistoryCard* m_history;
    CostSummary m_costSummary;
    ActivityStats m_activityStats;
    bool m_isLoading = false;
};

} // namespace vondrel
