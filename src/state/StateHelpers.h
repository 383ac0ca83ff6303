#pragma once

#include "core/EmailMasking.h"
#include "core/Preferences.h"
#include "core/UserFacingError.h"

#include <QHash>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace vondrel::state {

// The map with one entry set, or removed when `value` is none; for the setters of the
// map-valued published fields, which only announce a real change.
template <typename Map, typename Value>
Map withEntry(Map map, const typename Map::key_type& key, const std::optional<Value>& value)
{
    if (value)
        map.insert(key, *value);
    else
        map.remove(key);
    return map;
}

// The address as user texts show it: masked unless pref::showFullEmail is on.
inline QString shownEmail(const UserDefaults& defaults, const QString& email)
{
    return pref::get(defaults, pref::showFullEmail) ? email : maskedAsEmailAddress(email);
}

// The user-facing text of a caught error, worded when called, so the same error reads in
// the language chosen at that moment.
inline QString failureText(const std::exception_ptr& cause)
{
    if (!cause)
        return {};
    try {
        std::rethrow_exception(cause);
    } catch (const std::exception& error) {
        return userFacingText(error);
    } catch (...) {
        return {};
    }
}

// How to word a caught error again, for a text that follows the language.
inline std::function<QString()> failureWording(std::exception_ptr cause)
{
    return [cause = std::move(cause)] {
        return failureText(cause);
    };
}

} // namespace vondrel::state
