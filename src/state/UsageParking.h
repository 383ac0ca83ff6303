#pragma once

#include "core/Account.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>
#include <optional>

namespace vondrel {

class Clock;

// Accounts whose usage endpoint refused for now are left alone until the time it asked for,
// so the polling of the other accounts does not keep hitting the limit.
class UsageParking {
public:
    explicit UsageParking(Clock& clock);

    // Parks for `retryAfter` seconds (none or not finite: 120), kept within 60 s to an hour.
    void park(const Account& account, std::optional<double> retryAfter);
    bool isParked(const QUuid& id) const;
    void forget(const QUuid& id) { m_notBefore.remove(id); }
    // When each parked account may be asked again.
    const QHash<QUuid, QDateTime>& notBefore() const { return m_notBefore; }

private:
    Clock& m_clock;
    QHash<QUuid, QDateTime> m_notBefore;
};

} // namespace vondrel
