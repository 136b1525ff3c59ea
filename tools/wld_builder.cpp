/*
 * Assembles WLD images in memory: BodyWriter appends the fields of one fragment body, and
 * WldBuilder collects texts and bodies until Build lays out header, string table, records and end
 * marker. String references and fragment numbers are fixed at the moment of the call that adds
 * them, so whatever a body refers to is normally added first.
 */
#include "tools/wld_builder.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "wld/wld_file.h"

namespace veldmark {

namespace {
void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    // Taking the low byte first gives little-endian output on any host: 0x00015500 becomes 00 55
    // 01 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}
}  // namespace

BodyWriter& BodyWriter::U8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
}

BodyWriter& BodyWriter::U16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
}

BodyWriter& BodyWriter::U32(uint32_t value) {
    PutWord(bytes_, value);
    return *this;
}

BodyWriter& BodyWriter::F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return U32(bits);
}

BodyWriter& BodyWriter::Words(std::initializer_list<uint32_t> values) {
    for (uint32_t value : values) {
        U32(value);
    }
    return *this;
}

BodyWriter& BodyWriter::Bytes(std::initializer_list<uint8_t> values) {
    bytes_.insert(bytes_.end(), values);
    return *this;
}

BodyWriter& BodyWriter::Bytes(const void* bytes, size_t count) {
    const auto* begin = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), begin, begin + count);
    return *this;
}

BodyWriter& BodyWriter::Zeros(size_t count) {
    bytes_.resize(bytes_.size() + count, 0);
    return *this;
}

BodyWriter& BodyWriter::Scrambled(std::string_view text) {
    const size_t at = bytes_.size();
    Bytes(text.data(), text.size());
    // Descramble also turns plain text into its stored form. The pointer is formed after the
    // append, which may have moved the buffer, and the saved offset leaves earlier bytes alone.
    WldFile::Descramble(bytes_.data() + at, text.size());
    return *this;
}

BodyWriter& BodyWriter::Pad4() {
    // The outer remainder keeps an aligned body as it is: size 5 gets 3 zeros, size 8 gets none.
    return Zeros((4 - bytes_.size() % 4) % 4);
}

// A reference is the negated offset. The table starts with one zero byte, so a first text "GRASS"
// gets -1 and the next one -7. Equal texts are not merged.
int32_t WldBuilder::String(std::string_view text) {
    const auto offset = static_cast<int32_t>(strings_.size());
    strings_.insert(strings_.end(), text.begin(), text.end());
    strings_.push_back(0);
    return -offset;
}

uint32_t WldBuilder::Fragment(uint32_t type, const BodyWriter& body) {
    return Fragment(type, body.bytes());
}

uint32_t WldBuilder::Fragment(uint32_t type, const std::vector<uint8_t>& body) {
    records_.push_back({type, body});
    // Counting after the append makes the numbers 1-based, which leaves 0 free to mean no
    // fragment.
    return fragmentCount();
}

WldBuilder& WldBuilder::Magic(uint32_t value) {
    magic_ = value;
    return *this;
}

WldBuilder& WldBuilder::Version(uint32_t value) {
    version_ = value;
    return *this;
}

WldBuilder& WldBuilder::DeclaredCount(uint32_t value) {
    declaredCount_ = value;
    return *this;
}

WldBuilder& WldBuilder::StringTableSize(uint32_t value) {
    stringTableSize_ = value;
    return *this;
}

WldBuilder& WldBuilder::PlainStrings(std::vector<uint8_t> table) {
    // This discards the texts added so far, so references that String returned earlier now point
    // into the new table.
    strings_ = std::move(table);
    return *this;
}

WldBuilder& WldBuilder::EndMarker(bool present) {
    endMarker_ = present;
    return *this;
}

std::vector<uint8_t> WldBuilder::Build() const {
    std::vector<uint8_t> out;
    PutWord(out, magic_);
    PutWord(out, version_);
    PutWord(out, declaredCount_.value_or(fragmentCount()));
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, stringTableSize_.value_or(static_cast<uint32_t>(strings_.size())));
    PutWord(out, 0);

    const size_t tableAt = out.size();
    out.insert(out.end(), strings_.begin(), strings_.end());
    // The scrambling is done on the copy in `out`; strings_ stays plain, so Build can be called
    // again and gives the same bytes.
    WldFile::Descramble(out.data() + tableAt, strings_.size());

    for (const Record& record : records_) {
        PutWord(out, static_cast<uint32_t>(record.body.size()));
        PutWord(out, record.type);
        out.insert(out.end(), record.body.begin(), record.body.end());
    }
    if (endMarker_) {
        PutWord(out, 0xFFFFFFFF);
    }
    return out;
}

void WldBuilder::WriteTo(const std::filesystem::path& path) const {
    const std::vector<uint8_t> image = Build();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace veldmark
