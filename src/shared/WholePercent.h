#pragma once

#include <cmath>

namespace vondrel {

// A percentage without the noise of binary floating point: (1 − 0.8) × 100 is
// 19.999999999999996, which truncation would show as 19 %. Six decimals are far finer than
// any reading and far coarser than that noise.
inline double settledPercent(double percent)
{
    if (!std::isfinite(percent) || std::fabs(percent) >= 1e9)
        return percent;
    return std::round(percent * 1e6) / 1e6;
}

// The whole percent a text shows: rounded toward zero (99.9 reads 99), once settled.
inline double wholePercent(double percent)
{
    return std::trunc(settledPercent(percent));
}

} // namespace vondrel
