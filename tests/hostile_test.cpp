// Files made to break the reader: every one must give a clear message or a correct result,
// and none may crash or take more memory than 256 MiB plus four times its size.
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "cli/commands.h"
#include "dxf/dxf_writer.h"
#include "gltf/gltf_writer.h"
#include "model/build_model.h"
#include "scene/scene.h"
#include "scene/text_sink.h"
#include "tests/zone_fixture.h"
#include "tools/fragment_samples.h"
#include "tools/whole_path.h"
#include "tools/zone_generator.h"
#include "wavefront/obj_writer.h"
#include "wld/fragment_types.h"

namespace veldmark {
namespace {

using test::Inner;
using test::Leaf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// What the tool does with a file, from its bytes to both kinds of text, and to the zone model
// (with the sample's bitmaps) and its glTF and textured OBJ, and the DXF drawing, in memory.
void WholePath(const std::vector<uint8_t>& image) {
    // The zone model's files and the drawing (one loaded file for the model and the tree, as
    // the drawing's export has it) come first: they need less than the plain writers' path,
    // which then reuses their memory.
    {
        Scene scene;
        scene.loadedFile.Load(image);
        const ModelResult built = BuildZoneModel(scene.loadedFile, FindSampleBitmap,
                                                 {.invisible = true, .vertexColours = true});
        const TextureFiles textures = EncodeTextures(built.model, 1, 1);
        GltfOptions options;
        options.invisible = options.vertexColours = options.collision = true;
        EXPECT_FALSE(GlbBytes(MakeGltf(built.model, textures, options, "zone")).empty());
        EXPECT_FALSE(MakeObj(built.model, textures, {.invisible = true, .collision = true}, "zone")
                         .obj.empty());

        scene.BuildTree({.writersOnly = true});
        std::string drawing;
        TextSink out(&drawing);
        const DxfReport report = WriteDxf(scene, built.model, out, {.threads = 1});
        EXPECT_TRUE(out.Finish());
        EXPECT_EQ(report.faces + report.skipped.Count(DxfSkipKind::kNotFinite),
                  scene.buildReport().triangles);
        EXPECT_THAT(drawing, ::testing::EndsWith("  0\nEOF\n"));
        EXPECT_EQ(drawing.find("nan"), std::string::npos);
        EXPECT_EQ(drawing.find("inf"), std::string::npos);
    }
    const WholePathResult result = RunWholePath(image);
    EXPECT_TRUE(result.scrWritten);
    EXPECT_TRUE(result.objWritten);
}

void ExpectWithinMemoryLimit(const std::vector<uint8_t>& image, const std::string& what) {
    if (!test::kMeasuresMemory) {
        return;
    }
    const uint64_t limit = (uint64_t{256} << 20) + 4 * image.size();
    const uint64_t peak = test::PeakMemoryOf([&] { WholePath(image); });
    EXPECT_GT(peak, 0u) << what;
    EXPECT_LE(peak, limit) << what;
}

std::vector<uint8_t> SampleZone() {
    return std::vector<uint8_t>(MakeSampleZone());
}

TEST(HostileTest, EveryTruncationOfTheSampleZone) {
    const std::vector<uint8_t> zone = SampleZone();
    for (size_t length = 0; length < zone.size(); ++length) {
        const std::vector<uint8_t> cut(zone.begin(), zone.begin() + length);
        Scene scene;
        if (!scene.loadedFile.Load(cut)) {
            ASSERT_FALSE(scene.loadedFile.report().reason.empty()) << length;
        }
        WholePath(cut);
        if (HasFailure()) {
            FAIL() << "cut to " << length << " bytes";
        }
    }
}

TEST(HostileTest, LargestValueInEveryCountFieldOfEveryClass) {
    for (const FragmentSample& sample : FragmentSamples()) {
        for (const FragmentSample::Count& count : sample.counts) {
            std::vector<uint8_t> body = sample.body;
            std::memset(body.data() + count.offset, 0xFF, count.width);
            const std::vector<uint8_t> image = SampleFile(sample.type, body).Build();
            const std::string what =
                Format("type 0x%02X, count at body offset %u", sample.type, count.offset);
            WldFile file;
            if (!file.Load(image)) {
                EXPECT_THAT(file.report().Describe(),
                            StartsWith(Format("fragment 3 (type 0x%02X) at offset ", sample.type)))
                    << what;
            }
            WholePath(image);
            ExpectWithinMemoryLimit(image, what);
        }
    }
}

// Files with one thing wrong each, and where the message must say it is.
struct HostileFile {
    const char* what;
    std::vector<uint8_t> image;
    const char* message;  // part of the one line that names what is wrong
};

std::vector<HostileFile> HostileFiles() {
    std::vector<HostileFile> files;
    auto zone = [](const std::vector<BspNode>& nodes, uint16_t badVertex = 0) {
        test::ZoneFixture fixture;
        const uint32_t mesh =
            badVertex ? fixture.Mesh({{1, 2, 3}}, {{0, badVertex, 0}}) : fixture.Triangle(4);
        fixture.Region(static_cast<int32_t>(mesh));
        fixture.Tree(nodes);
        return fixture.wld.Build();
    };
    files.push_back({"BSP cycle", zone({Inner(2, 0), Inner(3, 0), Inner(1, 0)}),
                     "node 3 names node 1 as a child, which leads back to an ancestor"});
    files.push_back({"child beyond the nodes", zone({Inner(2, 7), Leaf(1)}),
                     "node 1 names child 7, beyond the tree's 2 nodes"});
    files.push_back({"region beyond the regions", zone({Inner(2, 3), Leaf(1), Leaf(5)}),
                     "node 3 names region 5, beyond the file's 1 regions"});
    files.push_back({"vertex beyond the vertices", zone({Leaf(1)}, 40),
                     "polygon 0 names vertex 40, beyond the mesh's 1 vertices"});
    {
        WldBuilder wld;
        wld.Fragment(0x15, BodyWriter().I32(-5000));
        files.push_back({"name beyond the string table", wld.Build(),
                         "name field at body offset 0 points to offset 5000, outside the "
                         "1-byte string table"});
    }
    {
        WldBuilder wld;
        wld.Fragment(0x15, BodyWriter().I32(0));
        wld.Fragment(0x07, BodyWriter().I32(0).I32(-4000).U32(1));
        files.push_back({"reference outside the string table, reserved word 1", wld.Build(),
                         "reserved word at body offset 8 is 1, not 0"});
    }
    {
        WldBuilder wld;
        wld.PlainStrings({'N', 'O', 'N', 'U', 'L'});
        wld.Fragment(0x15, BodyWriter().I32(-2));
        wld.Fragment(0x15, BodyWriter().I32(1));
        files.push_back({"string table without a NUL", wld.Build(),
                         "name field at body offset 0 is 1, not a string reference"});
    }
    {
        WldBuilder wld;
        wld.Fragment(0x15, BodyWriter().I32(0));
        wld.DeclaredCount(0xFFFFFFFF).EndMarker(false);
        std::vector<uint8_t> image = wld.Build();
        image.resize(image.size() + 6, 0x10);  // a record whose type word is cut
        files.push_back({"four billion fragments declared", image,
                         "the file ends inside the record's type word"});
    }
    {
        std::vector<uint8_t> image = SampleZone();
        image.resize(image.size() / 2);
        files.push_back({"sample zone cut in half", image, "body needs"});
    }
    return files;
}

TEST(HostileTest, OneClearLineFromEveryCommandAndNothingWritten) {
    test::TempDir dir;
    const auto output = dir / "out.obj";
    test::WriteFileBytes(output, {'o', 'l', 'd'});
    for (const HostileFile& hostile : HostileFiles()) {
        SCOPED_TRACE(hostile.what);
        const std::string path = (dir / "hostile.wld").string();
        test::WriteFileBytes(path, hostile.image);
        WholePath(hostile.image);
        ExpectWithinMemoryLimit(hostile.image, hostile.what);

        std::ostringstream out, infoErrors, dumpErrors, exportErrors;
        EXPECT_NE(cli::Info({path}, out, infoErrors), 0);
        EXPECT_NE(cli::Dump(path, out, dumpErrors), 0);
        cli::ExportOptions options;
        options.inputs = {path, output.string()};
        EXPECT_NE(cli::Export(options, out, exportErrors), 0);
        std::ostringstream glbErrors, objErrors, dxfErrors;
        options.inputs = {path, (dir / "out.glb").string()};
        EXPECT_NE(cli::Export(options, out, glbErrors), 0);
        options.inputs = {path, (dir / "out.dxf").string()};
        EXPECT_NE(cli::Export(options, out, dxfErrors), 0);
        options.inputs = {path, output.string()};
        options.textured = true;
        EXPECT_NE(cli::Export(options, out, objErrors), 0);
        for (const std::string& errors :
             {infoErrors.str(), dumpErrors.str(), exportErrors.str(), dxfErrors.str()}) {
            EXPECT_THAT(errors, StartsWith(path + ": "));
            EXPECT_THAT(errors, HasSubstr(hostile.message));
        }
        // The model reads no BSP tree: it fails on what it reads, with lines of its own.
        for (const std::string& errors : {glbErrors.str(), objErrors.str()}) {
            EXPECT_THAT(errors, StartsWith(path + ": "));
        }
        EXPECT_EQ(test::ReadFileText(output), "old");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.glb"));
        EXPECT_FALSE(std::filesystem::exists(dir / "out.dxf"));
        EXPECT_FALSE(std::filesystem::exists(dir / "out.mtl"));
    }
}

TEST(HostileTest, ChainOfAMillionNodesStaysWithinLimits) {
    constexpr uint32_t kNodes = 1'000'000;
    std::vector<BspNode> nodes(kNodes);
    for (uint32_t i = 0; i + 1 < kNodes; ++i) {
        nodes[i] = Inner(i + 2, 0, 0, 0, 1);
    }
    nodes.back() = Leaf(1);
    test::ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(1)));
    zone.Tree(nodes);
    const std::vector<uint8_t> image = zone.wld.Build();
    WholePath(image);
    ExpectWithinMemoryLimit(image, "a chain of a million nodes");
}

// The memory for the fragment objects is taken before they are decoded, from the records'
// headers alone: records with empty bodies must not make it larger than the file's records.
TEST(HostileTest, EmptyRecordsOfALargeClassStayWithinLimits) {
    constexpr uint32_t kRecords = 1'000'000;
    const uint64_t limit = (uint64_t{256} << 20) + 4 * (uint64_t{kRecords} * 8);
    ASSERT_GT(uint64_t{kRecords} * FragmentObjectBytes(0x36), limit);  // what the headers ask
    WldBuilder wld;
    for (uint32_t i = 0; i < kRecords; ++i) {
        wld.Fragment(0x36, BodyWriter());
    }
    const std::vector<uint8_t> image = wld.Build();
    WldFile file;
    EXPECT_FALSE(file.Load(image));
    EXPECT_EQ(file.report().fragment, 1u);
    ExpectWithinMemoryLimit(image, "a million empty mesh records");
}

}  // namespace
}  // namespace veldmark
