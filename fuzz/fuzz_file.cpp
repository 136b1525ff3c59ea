// The whole path from bytes to text: load, dump every fragment, build the tree, and write it
// in both formats; and the placements and lights that a file may hold.
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "objects/placements.h"
#include "tools/whole_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const veldmark::WholePathResult result = veldmark::RunWholePath(std::span(data, size));
    VELDMARK_FUZZ_CHECK(result.treeBuilt == result.exportRootSet);
    VELDMARK_FUZZ_CHECK(result.scrWritten && result.objWritten);
    VELDMARK_FUZZ_CHECK(result.scrVertices == result.objVertices);
    VELDMARK_FUZZ_CHECK(static_cast<uint32_t>(result.scrVertices) == 3 * result.triangles);

    veldmark::WldFile file;
    file.Load(std::span(data, size));
    veldmark::ReadPlacements(file);
    veldmark::ReadLights(file);
    return 0;
}
