/*
 * Supplies the widgets' timeline entries. Placeholders and previews get the sample entry, while
 * other snapshots and the timeline read the channel's snapshot stamped by the injected clock. A
 * timeline holds one current entry and asks to be reloaded kReloadMinutes later.
 */
#include "widget/KestrovaneProvider.h"

#include "widget/WidgetSnapshotReader.h"

namespace vondrel {

KestrovaneProvider::KestrovaneProvider(WidgetChannel channel, Now now)
    : m_channel(std::move(channel)), m_now(std::move(now))
{
}

KestrovaneEntry KestrovaneProvider::placeholder(const WidgetContext&) const
{
    return KestrovaneEntry::placeholder();
}

KestrovaneEntry KestrovaneProvider::snapshot(const WidgetContext& context) const
{
    // A gallery preview shows the sample, not the user's data.
    if (context.isPreview)
        return KestrovaneEntry::placeholder();
    return current();
}

KestrovaneTimeline KestrovaneProvider::timeline(const WidgetContext&) const
{
    KestrovaneTimeline timeline;
    timeline.entries.append(current());
    // Read after the file, so a slow read does not shorten the wait.
    timeline.reloadDate = m_now().addSecs(kReloadMinutes * 60);
    return timeline;
}

KestrovaneEntry KestrovaneProvider::current() const
{
    // When the snapshot cannot be read, the entry carries no data and the entry views draw the
    // empty state.
    const QDateTime date = m_now();
    return {date, WidgetSnapshotReader::load(m_channel)};
}

} // namespace vondrel
