#include "cli/size_text.h"

#include <array>
#include <cctype>
#include <string_view>

namespace veldmark::cli {
namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// The factor of a unit, 0 for none known.
uint64_t UnitFactor(std::string_view unit) {
    struct Unit {
        std::string_view letter;
        uint64_t factor;
    };
    constexpr std::array<Unit, 4> kUnits = {{{"k", uint64_t{1} << 10},
                                             {"m", uint64_t{1} << 20},
                                             {"g", uint64_t{1} << 30},
                                             {"t", uint64_t{1} << 40}}};
    const std::string lower = Lower(unit);
    if (lower.empty() || lower == "b") {
        return 1;
    }
    for (const Unit& known : kUnits) {
        if (lower == known.letter || lower == std::string(known.letter) + "b" ||
            lower == std::string(known.letter) + "ib") {
            return known.factor;
        }
    }
    return 0;
}

}  // namespace

std::optional<uint64_t> ParseSize(const std::string& text, std::string& why) {
    std::string_view rest(text);
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
        rest.remove_prefix(1);
    }
    if (!rest.empty() && rest.front() == '-') {
        why = "is negative: give a size of at least 1 byte";
        return std::nullopt;
    }
    if (!rest.empty() && rest.front() == '+') {
        rest.remove_prefix(1);
    }
    uint64_t number = 0;
    size_t digits = 0;
    bool overflow = false;
    for (; digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]));
         ++digits) {
        const auto digit = static_cast<uint64_t>(rest[digits] - '0');
        overflow = overflow || number > (UINT64_MAX - digit) / 10;
        number = number * 10 + digit;
    }
    std::string_view unit = rest.substr(digits);
    while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.front()))) {
        unit.remove_prefix(1);
    }
    while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) {
        unit.remove_suffix(1);
    }
    const uint64_t factor = UnitFactor(unit);
    if (digits == 0 || factor == 0) {
        why = "is not a size: give bytes, or a number with a unit (512MiB, 2GiB)";
        return std::nullopt;
    }
    if (overflow || number > UINT64_MAX / factor) {
        why = "is beyond the largest size, 18446744073709551615 bytes";
        return std::nullopt;
    }
    if (number == 0) {
        why = "would refuse everything: give a size of at least 1 byte";
        return std::nullopt;
    }
    return number * factor;
}

}  // namespace veldmark::cli
