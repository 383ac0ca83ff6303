/*
 * Builds the Costs card: an info symbol with a tip in the header, a row of three labelled figures,
 * a model-mix bar with its tip, and a source line. setData turns the summary, activity, loading
 * flag, time and zone into a TodayCostModel and copies its texts into the widgets. After each
 * update the figure values are refitted to their share of the row. The figures row is redacted as
 * a whole when the model says so, and the mix bar hides when there are no models.
 */
#include "popover/TodayCostCard.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "popover/ModelMix.h"
#include "popover/ModelMixBar.h"
#include "popover/ShrinkToFit.h"
#include "shared/TextStyles.h"
#include "ui/HoverTip.h"
#include "ui/Redaction.h"
#include "ui/SymbolView.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vondrel {

namespace {

// The order matters: setData fills m_values by index, with 0 as today, 1 as seven days and 2 as
// thirty days.
const char* const kFigureLabels[] = {"Today", "7 days", "30 days"};

} // namespace

TodayCostCard::TodayCostCard(QWidget* parent)
    : GroupCard(QStringLiteral("Costs"), QStringLiteral("dollarsign.circle"), parent)
{
    const QFont caption = TextStyles::font(TextStyle::Caption);
    // The info symbol's side is the caption's pixel size plus two, for example 14 for a 12-pixel
    // caption.
    auto* info = new SymbolView(QStringLiteral("info.circle"), Colors::textSecondary(),
                                QFontInfo(caption).pixelSize() + 2);
    // The tip starts empty; setData fills it.
    m_infoTip = new HoverTip(info, {});
    setAccessory(info);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_figures = new QWidget(body);
    auto* row = new QHBoxLayout(m_figures);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const char* key : kFigureLabels) {
        auto* figure = new QWidget(m_figures);
        auto* stack = new QVBoxLayout(figure);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(1);
        auto* label = new TextLabel(L10n::text(key), figure);
        label->setFont(TextStyles::font(TextStyle::Caption2));
        label->setColor(Colors::textSecondary());
        auto* value = new TextLabel({}, figure);
        // Each value label gets its own fitter, which also sets the label's font. The fitters are
        // kept so setData can refit them after new text; resizes refit on their own.
        m_valueFits.append(
            new ShrinkToFit(value, TextStyles::font(TextStyle::Callout, QFont::DemiBold, true)));
        stack->addWidget(label);
        stack->addWidget(value);
        // Equal stretch: the three figures share the row's width.
        row->addWidget(figure, 1, Qt::AlignTop);
        m_values.append(value);
    }
    column->addWidget(m_figures);

    m_mix = new ModelMixBar(body);
    m_mixTip = new HoverTip(m_mix, {});
    column->addWidget(m_mix);

    m_source = new TextLabel(TodayCostModel::sourceLine(), body);
    // The source line's fitter sets its font and belongs to the label. It is not kept, because
    // setData never changes that text, so only resizes refit it.
    new ShrinkToFit(m_source, TextStyles::font(TextStyle::Caption2));
    m_source->setColor(Colors::textSecondary());
    column->addWidget(m_source);

    contentLayout()->addWidget(body);
}

void TodayCostCard::setData(const CostSummary& summary, const ActivityStats& activity, bool isLoading,
                            const QDateTime& now, const QTimeZone& zone)
{
    const TodayCostModel model = TodayCostModel::make(summary, activity, isLoading, now, zone);
    m_values.at(0)->setText(model.today);
    m_values.at(1)->setText(model.sevenDays);
    m_values.at(2)->setText(model.thirtyDays);
    // Setting text causes no resize, so each fitter is refitted here to measure the new text
    // against the current width.
    for (ShrinkToFit* fit : m_valueFits)
        fit->refit();
    Redaction::apply(m_figures, model.figuresRedacted);

    m_mix->setModels(model.models);
    m_mixTip->setTip(ModelMix::tip(model.models));
    // With no models the bar is hidden and takes no room in the column.
    m_mix->setVisible(!model.models.isEmpty());

    // The info tip is rebuilt on every update from the statement loaded at construction, so its
    // text follows the current language.
    m_infoTip->setTip(TodayCostModel::infoTip(m_verifiedAgainst));
}

QString TodayCostCard::modelMixTip() const
{
    return m_mixTip->tip();
}

QString TodayCostCard::infoTip() const
{
    return m_infoTip->tip();
}

} // namespace vondrel
