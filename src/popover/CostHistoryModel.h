#pragma once

#include "core/CostSummary.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace vondrel {

struct CostHistoryRow {
    DailyCost day;
    QDate date; // the day its key stands for
    bool isToday = false;
};

// What the "Last 14 days" card shows: the days of today and the 13 before it that have
// data (and any later ones), newest first, rebuilt on every draw.
struct CostHistoryModel {
    QList<CostHistoryRow> rows;
    double total = 0;
    double maxCost = kMinMaxCost; // the scale of the bars, never 0

    static constexpr int kWindowDays = 14;
    static constexpr double kMinMaxCost = 0.0001;
    static constexpr double kMinBarWidth = 2;

    static CostHistoryModel make(const QList<DailyCost>& dailyCosts, const QDateTime& now,
                                 const QTimeZone& zone);

    // "Total $3.50"; empty when there are no rows (the header then has no accessory).
    QString totalText() const;
    static double barWidth(double cost, double maxCost, double width);
    // "Opus $1.20, Sonnet $0.3000": dearest first, equal amounts in name order.
    static QString breakdownText(const DailyCost& day);
    // The row's help tag: "Mar 14 · $1.50 · Opus $1.20, Sonnet $0.3000" (an empty part is
    // left out; an unreadable key stands for its date).
    static QString callout(const DailyCost& day, const QLocale& locale, const QTimeZone& zone);
    // The row's label: month and day as numbers in the locale's order ("3/14").
    static QString dateLabel(const QDate& date, const QLocale& locale, const QTimeZone& zone);
};

} // namespace vondrel
