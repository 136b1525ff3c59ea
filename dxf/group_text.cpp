#include "dxf/group_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/shortest_float.h"

namespace veldmark {

// Digits come lowest first and are copied back reversed: 0x1F4 gives 4, F, 1 and is written "1F4".
// Zero still gives "0", and no terminator is added.
char* PutHandle(char* out, uint64_t value) {
    char digits[16];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0);
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

void GroupText::Code(int code) {
    if (code >= 0 && code < 1000) {
        // Nearly every code: three columns, filled from the right.
        char text[4] = {' ', ' ', ' ', '\n'};
        // Code 10 puts '0' in column 2 and '1' in column 1, giving " 10".
        int at = 2;
        do {
            text[at--] = static_cast<char>('0' + code % 10);
            code /= 10;
        } while (code != 0);
        out_.append(text, sizeof text);
        return;
    }
    char text[16];
    const auto [end, error] = std::to_chars(text, text + sizeof text, code);
    for (auto width = end - text; width < 3; ++width) {
        out_ += ' ';
    }
    out_.append(text, end);
    out_ += '\n';
}

GroupText& GroupText::Text(int code, std::string_view value) {
    Code(code);
    out_.append(value);
    out_ += '\n';
    return *this;
}

GroupText& GroupText::Int(int code, int64_t value) {
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return Text(code, std::string_view(text, static_cast<size_t>(end - text)));
}

void GroupText::Number(const char* begin, const char* end) {
    out_.append(begin, end);
    // A whole number such as 25 converts to "25" and needs ".0"; "1e+20" stays as it is.
    if (std::string_view(begin, static_cast<size_t>(end - begin)).find_first_of(".e") ==
        std::string_view::npos) {
        out_ += ".0";
    }
    out_ += '\n';
}

template <typename Value>
GroupText& GroupText::Real(int code, Value value) {
    char text[32];
    static_assert(sizeof text >= kShortestFloatRoom);
    const Value finite = std::isfinite(value) ? value : Value{0};
    const char* end = nullptr;
    if constexpr (std::is_same_v<Value, float>) {
        end = WriteShortest(text, finite);
    } else {
        end = std::to_chars(text, text + sizeof text, finite).ptr;
    }
    Code(code);
    Number(text, end);
    return *this;
}
template GroupText& GroupText::Real(int code, float value);
template GroupText& GroupText::Real(int code, double value);

GroupText& GroupText::Point(int code, double x, double y, double z) {
    return Real(code, x).Real(code + 10, y).Real(code + 20, z);
}

GroupText& GroupText::Handle(int code, uint64_t handle) {
    char text[16];
    return Text(code, std::string_view(text, static_cast<size_t>(PutHandle(text, handle) - text)));
}

}  // namespace veldmark
