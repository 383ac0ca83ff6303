/*
 * Keeps, for each account id, the moment its usage may be asked for again. Both the deadline and
 * the later checks read the injected clock.
 */
#include "state/UsageParking.h"

#include "base/FileLog.h"
#include "core/JsonCoding.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>

namespace vondrel {

UsageParking::UsageParking(Clock& clock) : m_clock(clock) {}

void UsageParking::park(const Account& account, std::optional<double> retryAfter)
{
    double seconds = retryAfter && std::isfinite(*retryAfter) ? *retryAfter : 120.0;
    // Worked values: a retryAfter of 5 becomes 60 s, 7200 becomes 3600 s, and none or NaN falls to
    // 120 s.
    seconds = std::clamp(seconds, 60.0, 3600.0);
    m_notBefore.insert(account.id, m_clock.now().addMSecs(qint64(std::llround(seconds * 1000.0))));
    FileLog::warn(QStringLiteral("AppState"),
                  QStringLiteral("[fetchUsage] %1 rate-limited; parked for %2s")
                      .arg(json::uuidText(account.id), QString::asprintf("%.0f", seconds)));
}

bool UsageParking::isParked(const QUuid& id) const
{
    const auto it = m_notBefore.constFind(id);
    // An id whose moment has passed stays in the hash but no longer counts as parked.
    return it != m_notBefore.constEnd() && *it > m_clock.now();
}

} // namespace vondrel
