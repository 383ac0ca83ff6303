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

// The shortest text that reads back as the same number, always with a fractional part
// (75 → "75.0", 12.5 → "12.5", -1 → "-1.0").
QString decimalText(double value);

} // namespace vondrel::state
