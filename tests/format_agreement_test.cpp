// Every format ends the same way for the same input: a file whose tree names what is not there,
// or that is cut short, stops every export with the same line and writes nothing.
#include "tests/cli_support.h"
#include "tests/test_support.h"
#include "tests/zone_fixture.h"

namespace veldmark::test {
namespace {

namespace fs = std::filesystem;

struct Mutant {
    const char* what;
    std::vector<uint8_t> (*bytes)();
};

std::vector<uint8_t> WithTree(const std::vector<BspNode>& nodes) {
    ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(10)));
    zone.Tree(nodes);
    return zone.wld.Build();
}

const Mutant kMutants[] = {
    {"a leaf names a region beyond the file's",
     [] {
         return WithTree({Inner(2, 3), Leaf(1), Leaf(7)});
     }},
    {"a node names a child beyond the tree's",
     [] {
         return WithTree({Inner(2, 99), Leaf(1)});
     }},
    {"a node names its ancestor",
     [] {
         return WithTree({Inner(2, 1), Leaf(1)});
     }},
    {"the file ends inside its tree",
     [] {
         std::vector<uint8_t> bytes = WithTree({Inner(2, 3), Leaf(1), Leaf(1)});
         bytes.resize(bytes.size() - 10);
         return bytes;
     }},
};

struct Format {
    const char* out;
    bool textured;
};
const Format kFormats[] = {{"o.scr", false},  {"o.obj", false}, {"o.glb", false},
                           {"o.gltf", false}, {"t.obj", true},  {"o.dxf", false}};

TEST(FormatAgreementTest, EveryFormatStopsWithTheSameLineAndWritesNothing) {
    for (const Mutant& mutant : kMutants) {
        SCOPED_TRACE(mutant.what);
        TempDir dir;
        const fs::path input = dir / "zone.wld";
        WriteFileBytes(input, mutant.bytes());
        std::optional<std::string> reference;
        for (const Format& format : kFormats) {
            SCOPED_TRACE(format.out);
            std::vector<std::string> words = {input.string(), (dir / format.out).string()};
            if (format.textured) {
                words.insert(words.begin(), "--textured");
            }
            std::ostringstream out, err;
            EXPECT_EQ(RunExport(words, out, err), 1);
            const std::string said = err.str();
            const std::string first = said.substr(0, said.find('\n'));
            EXPECT_THAT(first, testing::StartsWith(input.string() + ": "));
            if (!reference) {
                reference = first;
            }
            EXPECT_THAT(said, testing::HasSubstr(*reference));
            EXPECT_FALSE(fs::exists(dir / format.out));
            EXPECT_TRUE(out.str().empty()) << out.str();
        }
    }
}

}  // namespace
}  // namespace veldmark::test
