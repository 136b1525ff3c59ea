#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldmark {

// The bytes of one fragment body, laid out little-endian as the format stores them.
class BodyWriter {
public:
    BodyWriter& U8(uint8_t value);
    BodyWriter& U16(uint16_t value);
    BodyWriter& I16(int16_t value) { return U16(static_cast<uint16_t>(value)); }
    BodyWriter& U32(uint32_t value);
    BodyWriter& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    BodyWriter& F32(float value);
    BodyWriter& Words(std::initializer_list<uint32_t> values);
    BodyWriter& Bytes(std::initializer_list<uint8_t> values);
    BodyWriter& Bytes(const void* bytes, size_t count);
    BodyWriter& Zeros(size_t count);
    // The text's bytes scrambled with the string key, from key byte 0.
    BodyWriter& Scrambled(std::string_view text);
    // Zero bytes up to the next multiple of 4.
    BodyWriter& Pad4();

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Writes a whole WLD file: header, scrambled string table and records, with every field that a
// test may want to get wrong on purpose open to change.
class WldBuilder {
public:
    // Appends a NUL-terminated text to the string table; returns its string reference.
    int32_t String(std::string_view text);
    // Appends one record; returns its fragment number.
    uint32_t Fragment(uint32_t type, const BodyWriter& body);
    uint32_t Fragment(uint32_t type, const std::vector<uint8_t>& body);

    // Overrides of what Build derives.
    WldBuilder& Magic(uint32_t value);
    WldBuilder& Version(uint32_t value);
    WldBuilder& DeclaredCount(uint32_t value);
    WldBuilder& StringTableSize(uint32_t value);           // the header word only
    WldBuilder& PlainStrings(std::vector<uint8_t> table);  // the table as given, unterminated
    WldBuilder& EndMarker(bool present);

    uint32_t fragmentCount() const { return static_cast<uint32_t>(records_.size()); }
    std::vector<uint8_t> Build() const;
    void WriteTo(const std::filesystem::path& path) const;

private:
    struct Record {
        uint32_t type;
        std::vector<uint8_t> body;
    };
    std::vector<uint8_t> strings_{0};  // offset 0 holds the empty text
    std::vector<Record> records_;
    uint32_t magic_ = 0x54503D02;
    uint32_t version_ = 0x00015500;
    std::optional<uint32_t> declaredCount_;
    std::optional<uint32_t> stringTableSize_;
    bool endMarker_ = true;
};

}  // namespace veldmark
