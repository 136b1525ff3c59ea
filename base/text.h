#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace veldmark {

// printf-style formatting into a std::string, for messages and reference texts.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf-style formatting onto a stream; dump lines keep the C conversions ("%g", "%9.3f").
void Print(std::ostream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Names for a message: "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& names);

// What "%s" shows for an absent text.
inline const char* OrNull(const std::string* text) {
    return text ? text->c_str() : "(null)";
}
inline const char* OrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : "(null)";
}

}  // namespace veldmark
