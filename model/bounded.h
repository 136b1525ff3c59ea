#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace veldmark {

// A double as the nearest float within float's finite range (0 for no number): what the model's
// arithmetic on file values gives, whatever the values.
inline float BoundedFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::isnan(value) ? 0.0 : std::clamp(value, -kMax, kMax));
}

}  // namespace veldmark
