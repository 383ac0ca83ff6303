#pragma once

#include "state/BannerHooks.h"

#include <QString>

namespace vondrel::state {

// A switch, sign-in, import or activation that does not start because the quit began or a
// session's save holds new work back (`held`): logged as "<tag> Skipped: <why>". Work the
// user asked for that the save's hold refused also tells them, through `banner`.
void logRefusal(const QString& category, const QString& tag, bool held, const BannerHooks* banner = nullptr);
// "the app is quitting" or "the session's save holds new work back".
QString refusalReason(bool held);

} // namespace vondrel::state
