#pragma once

#include "core/Account.h"
#include "core/ActivityStats.h"
#include "core/CostSummary.h"
#include "core/UsageAPIResponse.h"
#include "shared/WidgetData.h"
#include "state/UsageErrorState.h"

#include <QHash>
#include <QList>
#include <QUuid>

namespace vondrel {

class Clock;
class UserDefaults;

// The desktop widget runs as its own process and sees the app's figures only through the
// snapshot file; the host watches the file's folder, so writing it is the reload request.
class WidgetSnapshotWriter {
public:
    // What the snapshot is made of, as the state holds it at the moment of the write.
    struct Figures {
        const QList<Account>& claudeAccounts;
        const QHash<QUuid, UsageAPIResponse>& usage;
        const QHash<QUuid, UsageErrorState>& errors;
        const CostSummary& cost;
        const ActivityStats& activity;
    };

    WidgetSnapshotWriter(WidgetChannel channel, UserDefaults& defaults, Clock& clock);

    const WidgetChannel& channel() const { return m_channel; }
    WidgetData snapshot(const Figures& figures) const;
    void write(const Figures& figures) const;

private:
    WidgetChannel m_channel;
    UserDefaults& m_defaults;
    Clock& m_clock;
};

} // namespace vondrel
