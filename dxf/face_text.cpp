#include "dxf/face_text.h"

#include <algorithm>
#include <cstring>

#include "dxf/group_text.h"

namespace veldmark {
namespace {

// The shortest number text, "0.000000".
constexpr size_t kShortestNumber = 8;

// The end of the number that starts at `number`.
char* EndOfNumber(char* number) {
    char* end = number + kShortestNumber;
    while (*end != '\n') {
        ++end;
    }
    return end;
}

// Gives the corner text at `corner` the number `digit`: the second column of each of its three
// group codes (" 1k", " 2k", " 3k"), found after the line ends of its first two numbers.
void Number(char* corner, char digit) {
    corner[2] = digit;
    char* const afterX = EndOfNumber(corner + 4);
    afterX[3] = digit;
    char* const afterY = EndOfNumber(afterX + 5);
    afterY[3] = digit;
}

}  // namespace

char* DxfCorner::Put(char* out, const Vec3& point) {
    out = PutLiteral(out, " 10\n");
    out = WriteFixed6(out, point.x);
    out = PutLiteral(out, "\n 20\n");
    out = WriteFixed6(out, point.y);
    out = PutLiteral(out, "\n 30\n");
    out = WriteFixed6(out, point.z);
    *out++ = '\n';
    return out;
}

FaceHeads::FaceHeads(uint64_t owner, const std::vector<std::string>& layers) {
    char handle[16];
    const std::string ownerText(handle, PutHandle(handle, owner));
    size_t longest = 0;
    texts.reserve(layers.size());
    for (const std::string& layer : layers) {
        texts.push_back("\n330\n" + ownerText + "\n100\nAcDbEntity\n  8\n" + layer +
                        "\n100\nAcDbFace\n");
        longest = std::max(longest, texts.back().size());
    }
    faceBytes = sizeof "  0\n3DFACE\n  5\n" + 16 + longest + 4 * DxfCorner::kLongest;
}

char* FaceText::Put(char* out, uint64_t handle, uint32_t layer, const LeafTriangles& leaf,
                    size_t index) {
    out = PutLiteral(out, "  0\n3DFACE\n  5\n");
    out = PutHandle(out, handle);
    const std::string& head = heads_->texts[layer];
    std::memcpy(out, head.data(), head.size());
    out += head.size();
    return corners_.PutTriangle(out, leaf, index, [](char* at, auto&& corner) {
        char* third = nullptr;
        for (int k = 2; k >= 0; --k) {
            char* const start = at;
            at = corner(at, k);
            Number(start, static_cast<char>('0' + (2 - k)));
            third = start;
        }
        // The fourth corner is the third: its text once more, numbered 3.
        const auto length = static_cast<size_t>(at - third);
        std::memcpy(at, third, length);
        Number(at, '3');
        return at + length;
    });
}

}  // namespace veldmark
