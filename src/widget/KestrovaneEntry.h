#pragma once

#include "shared/WidgetData.h"

#include <QDateTime>
#include <optional>

namespace vondrel {

// One timeline entry: a point in time and the snapshot read then (none when unreadable).
struct KestrovaneEntry {
    QDateTime date;
    std::optional<WidgetData> data;

    // The sample entry, built once on first use.
    static const KestrovaneEntry& placeholder();
    static WidgetData sampleData(const QDateTime& lastUpdated);
};

} // namespace vondrel
