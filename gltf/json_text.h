#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldmark {

// JSON text written straight into a string, without a document in memory: a glTF of a zone has
// tens of thousands of small objects, and building them as a tree first costs more than all the
// rest of the export. Commas come by themselves; the caller nests objects and arrays correctly.
class JsonText {
public:
    explicit JsonText(std::string& out) : out_(out) {}

    JsonText& BeginObject();
    JsonText& EndObject();
    JsonText& BeginArray();
    JsonText& EndArray();
    // The key of the next member; `key` is plain ASCII.
    JsonText& Key(std::string_view key);

    // Names from game files are bytes of a single-byte code page: bytes from 0x80 are taken as
    // Latin-1 and written as UTF-8, control characters escaped.
    JsonText& String(std::string_view text);
    JsonText& Number(uint64_t value);
    JsonText& Number(int64_t value);
    JsonText& Number(int value) { return Number(static_cast<int64_t>(value)); }
    JsonText& Number(uint32_t value) { return Number(static_cast<uint64_t>(value)); }
    // The shortest text that reads back as this double: a float widened to double keeps its
    // exact value, so readers that compare with float data find them equal. Callers never pass
    // inf or NaN (JSON has no words for them; 0 is written).
    JsonText& Number(double value);
    JsonText& Bool(bool value);
    JsonText& Numbers(std::initializer_list<double> values);
    // An array of floats, each in the shortest text that reads back as the same float (see
    // AppendFloat).
    JsonText& Floats(std::initializer_list<float> values);
    // A value written elsewhere, whole (an array another JsonText finished).
    JsonText& Raw(std::string_view json);
    // A value written elsewhere in pieces, whole once they are joined.
    JsonText& Raw(std::span<const std::string_view> pieces);

    // "key": value, for the common case.
    template <typename T>
    JsonText& Member(std::string_view key, const T& value) {
        Key(key);
        if constexpr (std::is_convertible_v<T, std::string_view>) {
            return String(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            return Bool(value);
        } else {
            return Number(value);
        }
    }

private:
    void Separate();

    std::string& out_;
    // No stack of open objects and arrays: after any value or closed one, the one that holds
    // it has a member, so only the innermost open one's state is needed.
    int depth_ = 0;        // objects and arrays open
    bool member_ = false;  // the innermost open one has a member: a comma before the next
    bool afterKey_ = false;
};

// The shortest text that reads back as the same float (0 for inf and NaN): for values that no
// reader compares with float data (a node's translation, rotation and scale), half the length
// of the double's text and quicker to write.
void AppendFloat(std::string& out, float value);

}  // namespace veldmark
