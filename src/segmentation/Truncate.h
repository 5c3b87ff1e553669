#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

namespace tavlo {

// Floating point to int, cut toward zero like a C cast, but defined for every input: values
// beyond the int range saturate and NaN gives 0. Points may lie anywhere (files, arrow keys),
// and a plain cast of an out-of-range value is undefined behaviour.
inline int TruncToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return INT_MAX;
    }
    if (value <= -2147483648.0) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// Double to float; values beyond the float range become infinities rather than undefined.
inline float ToFloat(double value) {
    if (value > 3.4028234663852886e38) {
        return INFINITY;
    }
    if (value < -3.4028234663852886e38) {
        return -INFINITY;
    }
    return static_cast<float>(value);
}

inline int SaturateToInt(std::int64_t value) {
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace tavlo
