/*
 * Drives a scene through load, dump, tree build and both exports, and gathers what each stage left
 * behind. Apart from that, WldRecords walks the raw bytes by itself, without a Scene.
 */
#include "tools/whole_path.h"

#include <cstdio>
#include <cstring>

#include "scene/scene.h"

namespace veldmark {

WholePathResult RunWholePath(std::span<const uint8_t> image) {
    Scene scene;
    scene.loadedFile.Load(image);
    NullStream sink;
    for (const auto& fragment : scene.loadedFile.fragments) {
        if (fragment) {
            fragment->Dump(sink);
        }
    }
    scene.BuildTree();
    WholePathResult result;
    result.treeBuilt = scene.treeBuilt;
    result.exportRootSet = scene.exportRoot != nullptr;
    result.triangles = scene.buildReport().triangles;
    // Opened on the first call and kept for the life of the process. If it cannot be opened,
    // neither writer is called and both written flags stay false.
    static std::FILE* const discard = std::fopen("/dev/null", "wb");
    scene.verticesSaved = 0;
    result.scrWritten = discard != nullptr && scene.WriteScr(discard, scene.exportRoot);
    result.scrVertices = scene.verticesSaved;
    // Both exports report through this one counter, so it is reset between them.
    scene.verticesSaved = 0;
    result.objWritten = discard != nullptr && scene.WriteObj(discard, scene.exportRoot);
    result.objVertices = scene.verticesSaved;
    return result;
}

std::vector<WldRecord> WldRecords(std::span<const uint8_t> image) {
    auto word = [&image](uint64_t at) {
        uint32_t value;
        std::memcpy(&value, image.data() + at, sizeof value);
        return value;
    };
    std::vector<WldRecord> records;
    if (image.size() < WldHeader::kBytes) {
        return records;
    }
    const uint32_t declared = word(8);
    uint64_t at = uint64_t{WldHeader::kBytes} + word(20);
    // The bound comes before word(at), which checks nothing itself.
    while (records.size() < declared && at + 8 <= image.size() && word(at) != 0xFFFFFFFF) {
        const uint32_t size = word(at);
        // The subtraction cannot wrap, because the loop condition has established at + 8 <=
        // image.size().
        if (size > image.size() - at - 8) {
            break;
        }
        // The body is a view into `image`, so the records must not outlive the caller's bytes.
        records.push_back({word(at + 4), image.subspan(at + 8, size)});
        at += 8 + uint64_t{size};
    }
    return records;
}

}  // namespace veldmark
