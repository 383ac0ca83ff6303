#pragma once

#include "core/CostSummary.h"

#include <QMap>
#include <QString>

namespace vondrel::test {

// One day of the cost history: its "yyyy-MM-dd" date, total and, when given, the models.
DailyCost day(const QString& date, double total, QMap<QString, double> breakdown = {});

} // namespace vondrel::test
