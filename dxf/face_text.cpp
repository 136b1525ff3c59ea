#include "dxf/face_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dxf/group_text.h"

namespace veldmark {
namespace {

template <size_t N>
char* PutText(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

}  // namespace

FaceText::FaceText(uint64_t owner, const std::vector<std::string>& layers) {
    char handle[16];
    const std::string ownerText(handle, PutHandle(handle, owner));
    size_t longest = 0;
    heads_.reserve(layers.size());
    for (const std::string& layer : layers) {
        heads_.push_back("\n330\n" + ownerText + "\n100\nAcDbEntity\n  8\n" + layer +
                         "\n100\nAcDbFace\n");
        longest = std::max(longest, heads_.back().size());
    }
    faceBytes_ = sizeof "  0\n3DFACE\n  5\n" + 16 + longest + 4 * kCornerBytes;
}

size_t FaceText::Hash(const Key& key) {
    uint64_t hash = (uint64_t{key.bits[0]} << 32 | key.bits[1]) * 0x9E3779B97F4A7C15ull;
    hash ^= key.bits[2] * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(hash ^ (hash >> 29));
}

void FaceText::BeginLeaf(size_t triangles) {
    const size_t slots = std::bit_ceil(std::max<size_t>(16, 2 * 3 * triangles));
    if (slots_.size() < slots) {
        slots_.resize(slots);
    }
    mask_ = slots - 1;
    std::fill_n(slots_.begin(), slots, Slot{});
    texts_.clear();
}

char* FaceText::PutCorner(char* out, const Point& point, char corner) {
    Key key;
    std::memcpy(key.bits, &point, sizeof key.bits);
    size_t at = Hash(key) & mask_;
    while (slots_[at].length != 0 && !(slots_[at].key == key)) {
        at = (at + 1) & mask_;
    }
    Slot& slot = slots_[at];
    if (slot.length != 0) {
        std::memcpy(out, texts_.data() + slot.text, slot.length);
    } else {
        char* end = PutText(out, " 10\n");
        end = WriteFixed6(end, point.x);
        const auto second = static_cast<uint8_t>(end - out + 3);
        end = PutText(end, "\n 20\n");
        end = WriteFixed6(end, point.y);
        const auto third = static_cast<uint8_t>(end - out + 3);
        end = PutText(end, "\n 30\n");
        end = WriteFixed6(end, point.z);
        *end++ = '\n';
        slot = {key, static_cast<uint32_t>(texts_.size()), static_cast<uint8_t>(end - out), second,
                third};
        texts_.insert(texts_.end(), out, end);
    }
    out[2] = corner;
    out[slot.second] = corner;
    out[slot.third] = corner;
    last_ = slot;
    return out + slot.length;
}

char* FaceText::Put(char* out, uint64_t handle, uint32_t key, const Triangle& triangle) {
    out = PutText(out, "  0\n3DFACE\n  5\n");
    out = PutHandle(out, handle);
    const std::string& head = heads_[key];
    std::memcpy(out, head.data(), head.size());
    out += head.size();
    out = PutCorner(out, triangle[2], '0');
    out = PutCorner(out, triangle[1], '1');
    char* const third = out;
    out = PutCorner(out, triangle[0], '2');
    // The fourth corner is the third: its text once more, numbered 3.
    std::memcpy(out, third, last_.length);
    out[2] = '3';
    out[last_.second] = '3';
    out[last_.third] = '3';
    return out + last_.length;
}

}  // namespace veldmark
