#include "base/text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace veldmark {
namespace {

// Formats into `small` when the text fits, otherwise into `large`; returns the text's length.
int FormatInto(char (&small)[512], std::vector<char>& large, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    if (length >= static_cast<int>(sizeof small)) {
        large.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
    }
    va_end(again);
    return length < 0 ? 0 : length;
}

}  // namespace

std::string Format(const char* format, ...) {
    char small[512];
    std::vector<char> large;
    va_list args;
    va_start(args, format);
    int length = FormatInto(small, large, format, args);
    va_end(args);
    return std::string(large.empty() ? small : large.data(), static_cast<size_t>(length));
}

void Print(std::ostream& out, const char* format, ...) {
    char small[512];
    std::vector<char> large;
    va_list args;
    va_start(args, format);
    int length = FormatInto(small, large, format, args);
    va_end(args);
    out.write(large.empty() ? small : large.data(), length);
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += i == 0 ? "" : i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace veldmark
