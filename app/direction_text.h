#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scene/node.h"

namespace veldmark {

// Reads a direction typed as three numbers, separated by commas, spaces or both
// ("1.21, -0.23, 1"); none when the text is not three finite numbers or all three are zero.
std::optional<Vector> ParseDirection(std::string_view text);
// "1.21, -0.23, 1": each number in the fewest digits that read back as the same double.
std::string DirectionText(const Vector& direction);

}  // namespace veldmark
