#pragma once

#include <QJsonValue>

namespace vondrel {

// How a stored preference of another kind reads as a Boolean: a Boolean as itself, a number
// when it is not 0, a text when it starts with Y, y, T, t or a digit 1-9; anything else false.
bool booleanReading(const QJsonValue& value);

} // namespace vondrel
