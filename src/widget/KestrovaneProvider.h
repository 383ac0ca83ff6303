#pragma once

#include "shared/WidgetData.h"
#include "widget/KestrovaneEntry.h"

#include <QDateTime>
#include <QList>
#include <functional>

namespace vondrel {

// Where an entry is asked for: the gallery's preview or a widget on the desktop.
struct WidgetContext {
    bool isPreview = false;
};

struct KestrovaneTimeline {
    QList<KestrovaneEntry> entries;
    QDateTime reloadDate; // ask again after this
};

// The timeline of both widgets: one entry read from the snapshot now, again in 15 minutes.
class KestrovaneProvider {
public:
    using Now = std::function<QDateTime()>;
    KestrovaneProvider(WidgetChannel channel, Now now);

    KestrovaneEntry placeholder(const WidgetContext& context) const;
    KestrovaneEntry snapshot(const WidgetContext& context) const;
    KestrovaneTimeline timeline(const WidgetContext& context) const;

    static constexpr int kReloadMinutes = 15;

private:
    KestrovaneEntry current() const;

    WidgetChannel m_channel;
    Now m_now;
};

} // namespace vondrel
