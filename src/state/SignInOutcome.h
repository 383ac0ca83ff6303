#pragma once

#include "state/BannerHooks.h"

#include <QString>

namespace vondrel {

class UserDefaults;

namespace state {

// The banner of a sign-in whose new account was stored but not made live. Both tools'
// sign-ins word it here, with the address masked as the settings say.
TextRender addedButNotLiveMessage(const UserDefaults& defaults, const QString& email, TextRender reason);

} // namespace state
} // namespace vondrel
