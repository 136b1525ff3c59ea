// The whole path from bytes to text: load, dump every fragment, build the tree, and write it
// in both formats.
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace veldmark;
    Scene scene;
    scene.loadedFile.Load(std::span(data, size));
    fuzz::NullStream sink;
    for (const auto& fragment : scene.loadedFile.fragments) {
        if (fragment) {
            fragment->Dump(sink);
        }
    }
    scene.BuildTree();
    VELDMARK_FUZZ_CHECK(scene.treeBuilt == (scene.exportRoot != nullptr));
    scene.verticesSaved = 0;
    VELDMARK_FUZZ_CHECK(scene.WriteScr(fuzz::Discarded(), scene.exportRoot));
    const int32_t scrVertices = scene.verticesSaved;
    scene.verticesSaved = 0;
    VELDMARK_FUZZ_CHECK(scene.WriteObj(fuzz::Discarded(), scene.exportRoot));
    VELDMARK_FUZZ_CHECK(scene.verticesSaved == scrVertices);
    VELDMARK_FUZZ_CHECK(static_cast<uint32_t>(scrVertices) == 3 * scene.buildReport().triangles);
    return 0;
}
