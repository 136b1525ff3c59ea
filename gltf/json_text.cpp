#include "gltf/json_text.h"

#include <charconv>
#include <cmath>

#include "base/shortest_float.h"

namespace veldmark {

void JsonText::Separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (member_ && depth_ > 0) {
        out_.push_back(',');
    }
    member_ = true;
}

JsonText& JsonText::BeginObject() {
    Separate();
    out_.push_back('{');
    member_ = false;
    ++depth_;
    return *this;
}

JsonText& JsonText::EndObject() {
    out_.push_back('}');
    member_ = true;
    --depth_;
    return *this;
}

JsonText& JsonText::BeginArray() {
    Separate();
    out_.push_back('[');
    member_ = false;
    ++depth_;
    return *this;
}

JsonText& JsonText::EndArray() {
    out_.push_back(']');
    member_ = true;
    --depth_;
    return *this;
}

JsonText& JsonText::Key(std::string_view key) {
    Separate();
    // One append: the quotes and the colon around the key in a small buffer.
    char buffer[64];
    if (key.size() + 3 <= sizeof buffer) {
        buffer[0] = '"';
        key.copy(buffer + 1, key.size());
        buffer[key.size() + 1] = '"';
        buffer[key.size() + 2] = ':';
        out_.append(buffer, key.size() + 3);
    } else {
        out_.push_back('"');
        out_.append(key);
        out_.append("\":");
    }
    afterKey_ = true;
    return *this;
}

JsonText& JsonText::String(std::string_view text) {
    Separate();
    out_.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out_.push_back('\\');
            out_.push_back(c);
        } else if (byte < 0x20) {
            static const char* const kHex = "0123456789abcdef";
            out_.append("\\u00");
            out_.push_back(kHex[byte >> 4]);
            out_.push_back(kHex[byte & 15]);
        } else if (byte >= 0x80) {
            // Two UTF-8 bytes cover 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
            out_.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out_.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        } else {
            out_.push_back(c);
        }
    }
    out_.push_back('"');
    return *this;
}

JsonText& JsonText::Number(uint64_t value) {
    Separate();
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    return *this;
}

JsonText& JsonText::Number(int64_t value) {
    Separate();
    char buffer[24];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    return *this;
}

JsonText& JsonText::Number(double value) {
    Separate();
    if (!std::isfinite(value)) {
        value = 0;
    }
    char buffer[32];
    out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    return *this;
}

JsonText& JsonText::Raw(std::string_view json) {
    Separate();
    out_.append(json);
    return *this;
}

JsonText& JsonText::Raw(std::span<const std::string_view> pieces) {
    Separate();
    for (const std::string_view piece : pieces) {
        out_.append(piece);
    }
    return *this;
}

JsonText& JsonText::Bool(bool value) {
    Separate();
    out_.append(value ? "true" : "false");
    return *this;
}

JsonText& JsonText::Numbers(std::initializer_list<double> values) {
    BeginArray();
    for (double value : values) {
        Number(value);
    }
    return EndArray();
}

JsonText& JsonText::Floats(std::initializer_list<float> values) {
    BeginArray();
    for (float value : values) {
        // Number would widen the float to double and write 0.1f as 0.10000000149011612, where
        // AppendFloat writes 0.1. Going round it means calling Separate here.
        Separate();
        AppendFloat(out_, value);
    }
    return EndArray();
}

void AppendFloat(std::string& out, float value) {
    char buffer[kShortestFloatRoom];
    const float finite = std::isfinite(value) ? value : 0.0f;
    out.append(buffer, WriteShortest(buffer, finite));
}

}  // namespace veldmark
