/*
 * Returns true only when the tool's login was read without error and its key equals the target's
 * key. Otherwise it logs what the tool holds and returns false.
 */
#include "state/HeldLoginRule.h"

#include "base/FileLog.h"
#include "core/UserFacingError.h"

#include <exception>

namespace vondrel::state {

QCoro::Task<bool> holdsMarkedTarget(HeldLoginRead read, std::optional<QString> targetKey, QString targetEmail,
                                    QString category, QString tag)
{
    std::optional<HeldLogin> held;
    QString unreadable;
    // Both the call and the await are inside the try, so a throw from either becomes the
    // unreadable text; only `std::exception` is caught.
    try {
        auto reading = read();
        held = co_await reading;
    } catch (const std::exception& error) {
        unreadable = userFacingText(error);
    }
    // A target without a key never matches, even when the held login has no key either.
    if (unreadable.isEmpty() && held && targetKey && held->key == targetKey)
        co_return true;
    // Unread, the tool may hold anything: the switch reads it again and tells what it finds.
    const QString holding = !unreadable.isEmpty()
                                ? QStringLiteral("a login that could not be read (%1)").arg(unreadable)
                            : held ? held->email
                                   : QStringLiteral("no login");
    FileLog::warn(category,
                  tag + QStringLiteral(" %1 is marked live, but the tool holds %2; switching all the same")
                            .arg(targetEmail, holding));
    co_return false;
}

} // namespace vondrel::state
