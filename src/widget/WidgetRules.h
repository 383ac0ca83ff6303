#pragma once

#include "shared/WidgetData.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vondrel {

// How full a limit is, which picks its colour: green, orange from 60, red from 90.
enum class UsageLevel { Low, High, Critical };

// The drawing rules every widget shares, as plain functions.
namespace WidgetRules {

// #E86D45, the host's own brand colour.
QColor brandColor();

// The first active account, else the first one; nothing for an empty list.
std::optional<WidgetAccountData> activeAccount(const WidgetData& data);

// An absent utilization counts as 0.
UsageLevel usageLevel(std::optional<double> utilization);
// "42%": the whole part toward zero, never converted to an integer type.
QString percentText(std::optional<double> utilization);
// "$3.45" from one dollar up, "$0.0123" below; always a full stop.
QString costText(double dollars);
// A count without grouping separators.
QString plainNumber(qint64 value);
// The fill of a bar `width` wide: the utilization's share, kept within the track.
double barFillWidth(std::optional<double> utilization, double width);
// The fraction of a ring drawn: 0 to 1.
double ringFraction(std::optional<double> utilization);
// How long ago the snapshot was written: "5 min", "2 hr 5 min", "3 d 4 hr".
QString ageText(const QDateTime& lastUpdated, const QDateTime& now);

} // namespace WidgetRules
} // namespace vondrel
