/*
 * Lists recent daily costs as one row per CostHistoryModel row, or a placeholder when there are
 * none, with a total in the header's accessory. Each setData call builds the model anew and
 * replaces every row.
 */
#include "popover/CostHistoryCard.h"

#include "core/Colors.h"
#include "core/L10n.h"
#include "popover/CostHistoryRowView.h"
#include "shared/TextStyles.h"
#include "ui/TextLabel.h"

#include <QVBoxLayout>
#include <algorithm>

namespace vondrel {

CostHistoryCard::CostHistoryCard(QWidget* parent)
    : GroupCard(QStringLiteral("Last 14 days"), QStringLiteral("chart.bar"), parent)
{
    m_rowsBox = new QWidget(this);
    auto* rows = new QVBoxLayout(m_rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    contentLayout()->addWidget(m_rowsBox);

    m_empty = new TextLabel(L10n::text("No cost data yet"), this);
    m_empty->setFont(TextStyles::font(TextStyle::Caption));
    m_empty->setColor(Colors::textSecondary());
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(40);
    m_empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    contentLayout()->addWidget(m_empty);
}

void CostHistoryCard::setData(const QList<DailyCost>& dailyCosts, bool isLoading, const QDateTime& now,
                              const QTimeZone& zone, const QLocale& locale)
{
    const CostHistoryModel model = CostHistoryModel::make(dailyCosts, now, zone);

    // Old rows are deleted and rebuilt on every call, never updated in place.
    qDeleteAll(m_rows);
    m_rows.clear();
    // Two passes are needed: the first finds the widest natural label, never below kLabelWidth.
    // The second gives every row that width, so all labels line up in one column.
    int labelWidth = CostHistoryRowView::kLabelWidth;
    for (const CostHistoryRow& row : model.rows) {
        auto* view = new CostHistoryRowView(row, model.maxCost, locale, zone, m_rowsBox);
        labelWidth = std::max(labelWidth, view->naturalLabelWidth());
        m_rows.append(view);
    }
    for (CostHistoryRowView* view : std::as_const(m_rows)) {
        view->setLabelWidth(labelWidth);
        m_rowsBox->layout()->addWidget(view);
        view->show();
    }
    m_rowsBox->setVisible(!model.rows.isEmpty());

    m_empty->setText(L10n::text("No cost data yet"));
    m_empty->setVisible(model.rows.isEmpty());
    // The placeholder is redacted only while loading with no rows. Once rows exist it is hidden
    // altogether.
    m_empty->setRedacted(model.rows.isEmpty() && isLoading);

    if (model.rows.isEmpty()) {
        // m_total is reset here, so the next data with rows creates and installs a new total
        // label.
        setAccessory(nullptr);
        m_total = nullptr;
        return;
    }
    if (!m_total) {
        m_total = new TextLabel;
        m_total->setFont(TextStyles::font(TextStyle::Caption, QFont::Medium, true));
        m_total->setColor(Colors::textSecondary());
        setAccessory(m_total);
    }
    m_total->setText(model.totalText());
}

} // namespace vondrel
