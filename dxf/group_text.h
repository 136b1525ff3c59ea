#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veldmark {

// Writes `value` as upper-case hexadecimal without leading zeros, the form of DXF handles;
// at most 16 bytes.
char* PutHandle(char* out, uint64_t value);

// DXF groups as text: each group is its code on one line, right-aligned in three columns as
// AutoCAD writes it, and its value on the next. For the parts of a drawing that are not its
// faces, appended to a string.
class GroupText {
public:
    explicit GroupText(std::string& out) : out_(out) {}

    GroupText& Text(int code, std::string_view value);
    GroupText& Int(int code, int64_t value);
    // The shortest text that reads back as the same number, with a '.' or an exponent so that
    // every reader takes it for a real; 0.0 for a value that is not finite, which no caller
    // passes.
    template <typename Value>
    GroupText& Real(int code, Value value);  // float or double
    // Three groups: code, code + 10 and code + 20.
    GroupText& Point(int code, double x, double y, double z);
    GroupText& Handle(int code, uint64_t handle);
    // Groups whose text is made already.
    GroupText& Groups(std::string_view text) {
        out_.append(text);
        return *this;
    }

private:
    void Code(int code);
    void Number(const char* begin, const char* end);

    std::string& out_;
};

}  // namespace veldmark
