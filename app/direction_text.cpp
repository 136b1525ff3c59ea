#include "app/direction_text.h"

#include <array>
#include <charconv>
#include <cmath>

#include "base/text.h"

namespace veldmark {

std::optional<Vector> ParseDirection(std::string_view text) {
    std::array<double, 3> numbers{};
    size_t found = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    auto separator = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
    while (at != end) {
        if (separator(*at)) {
            ++at;
            continue;
        }
        // A fourth number is refused here, before it could be written past the array; too few are
        // caught after the loop.
        if (found == numbers.size()) {
            return std::nullopt;
        }
        // from_chars takes no leading '+'.
        const char* start = *at == '+' ? at + 1 : at;
        double value = 0.0;
        const auto [next, error] = std::from_chars(start, end, value);
        // A number has to end at a separator or the end of the text, so "1.5x" fails. from_chars
        // also accepts "inf" and "nan", hence the finite test.
        if (error != std::errc() || !std::isfinite(value) || (next != end && !separator(*next))) {
            return std::nullopt;
        }
        numbers[found++] = value;
        at = next;
    }
    if (found != numbers.size() || (numbers[0] == 0.0 && numbers[1] == 0.0 && numbers[2] == 0.0)) {
        return std::nullopt;
    }
    return Vector{numbers[0], numbers[1], numbers[2]};
}

std::string DirectionText(const Vector& direction) {
    // The shortest text that reads back as the same double: what the field shows is what the
    // exports use, and what the command line's --view takes to write the same file.
    std::string text;
    for (const double value : {direction.x, direction.y, direction.z}) {
        std::array<char, 32> digits{};
        const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
        if (!text.empty()) {
            text += ", ";
        }
        text.append(digits.data(), written.ptr);
    }
    return text;
}

}  // namespace veldmark
