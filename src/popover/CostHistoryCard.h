#pragma once

#include "popover/CostHistoryModel.h"
#include "ui/GroupCard.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QTimeZone>

namespace vondrel {

class CostHistoryRowView;
class TextLabel;

// The "Last 14 days" card: one bar per day with cost data, newest first, and their total.
class CostHistoryCard : public GroupCard {
    Q_OBJECT
public:
    explicit CostHistoryCard(QWidget* parent = nullptr);

    void setData(const QList<DailyCost>& dailyCosts, bool isLoading, const QDateTime& now,
                 const QTimeZone& zone, const QLocale& locale);

    // As drawn, for checks.
    const QList<CostHistoryRowView*>& rows() const { return m_rows; }
    TextLabel* totalLabel() const { return m_total; }
    TextLabel* emptyLabel() const { return m_empty; }

private:
    QWidget* m_rowsBox;
    QList<CostHistoryRowView*> m_rows;
    TextLabel* m_total = nullptr;
    TextLabel* m_empty;
};

} // namespace vondrel
