#pragma once

#include <QString>

namespace vondrel {

// The shortest text that reads back as the same number, always with a fractional part
// ("42.0", "12.5"), as log lines write percentages.
QString decimalText(double value);

} // namespace vondrel
