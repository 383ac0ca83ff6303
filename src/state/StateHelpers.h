#pragma once

#include <QHash>
#include <QString>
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

} // namespace vondrel::state
