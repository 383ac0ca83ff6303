#pragma once

#include <QString>
#include <optional>

namespace vondrel {

// The shortest text that reads back as the same number, always with a fractional part
// ("42.0", "12.5"), as log lines write percentages.
QString decimalText(double value);

// A text that is a finite decimal number and nothing else: an optional sign, digits with an
// optional point, an optional exponent. Blanks anywhere, hex forms, "inf" and "nan" give none.
std::optional<double> plainDecimal(const QString& text);

} // namespace vondrel
