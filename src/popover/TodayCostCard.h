#pragma once

#include "popover/TodayCostModel.h"
#include "ui/GroupCard.h"

#include <QDateTime>
#include <QTimeZone>

namespace vondrel {

class HoverTip;
class ModelMixBar;
class ShrinkToFit;
class TextLabel;

// The "Costs" card: today's, 7-day and 30-day API-equivalent cost, today's model mix and
// where the figures come from.
class TodayCostCard : public GroupCard {
    Q_OBJECT
public:
    explicit TodayCostCard(QWidget* parent = nullptr);

    void setData(const CostSummary& summary, const ActivityStats& activity, bool isLoading,
                 const QDateTime& now, const QTimeZone& zone);

    // As drawn, for checks.
    QWidget* figuresRow() const { return m_figures; }
    TextLabel* figureValue(int index) const { return m_values.at(index); }
    ModelMixBar* modelMix() const { return m_mix; }
    QString modelMixTip() const;
    QString infoTip() const;
    TextLabel* sourceLine() const { return m_source; }

private:
    QWidget* m_figures;
    QList<TextLabel*> m_values;
    QList<ShrinkToFit*> m_valueFits;
    ModelMixBar* m_mix;
    HoverTip* m_mixTip;
    HoverTip* m_infoTip;
    // The shipped statement never changes; only its tip text follows the language.
    std::optional<VerifiedAgainst> m_verifiedAgainst = VerifiedAgainst::load();
    TextLabel* m_source;
};

} // namespace vondrel
