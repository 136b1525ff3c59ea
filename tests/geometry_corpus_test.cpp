// The geometry of the real files decodes with the classes of the BSP tree, its regions and
// their meshes, and every fragment of them dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "cli/commands.h"
#include "tests/test_support.h"
#include "tools/whole_path.h"
#include "wld/fragments/data21.h"
#include "wld/fragments/data22.h"
#include "wld/fragments/data36.h"

namespace veldmark {
namespace {

// Loads zone.wld and models.wld and holds what was decoded to known counts, so a lost or misread
// fragment shows as a changed number. The typed lists come from one filter that casts the
// fragments of a loaded file; they borrow its objects and must not outlive it. Beyond counting,
// the tests check vertex ranges and winding, compare rewritten region bodies with the file's own
// bytes, and run the dump command on both files.
template <typename T>
std::vector<const T*> All(const WldFile& file) {
    std::vector<const T*> found;
    for (const auto& fragment : file.fragments) {
        if (const auto* one = dynamic_cast<const T*>(fragment.get())) {
            found.push_back(one);
        }
    }
    return found;
}

// Every polygon names vertices of its own mesh: a list read from the wrong offset would not.
void ExpectPolygonsInRange(const std::vector<const Data36*>& meshes) {
    size_t outOfRange = 0;
    for (const Data36* mesh : meshes) {
        for (const MeshPolygon polygon : mesh->polygons) {
            for (uint16_t vertex : {polygon.vertex1, polygon.vertex2, polygon.vertex3}) {
                outOfRange += vertex >= mesh->vertexCount;
            }
        }
    }
    EXPECT_EQ(outOfRange, 0u);
}

TEST(GeometryCorpusTest, ZoneDecodesIntoTreeRegionsAndMeshes) {
    VELDMARK_CORPUS_FILE(path, "zone.wld");
    WldFile file;
    ASSERT_TRUE(file.Load(path)) << file.report().Describe();
    EXPECT_EQ(file.entryCount(), 4647u);

    const auto trees = All<Data21>(file);
    ASSERT_EQ(trees.size(), 1u);
    // 5809 is 2 * 2905 - 1, the size of a binary tree with 2905 leaves whose inner nodes all have
    // two children: as many leaves as there are regions below.
    EXPECT_EQ(trees[0]->nodeCount, 5809u);
    const auto regions = All<Data22>(file);
    EXPECT_EQ(regions.size(), 2905u);
    const auto meshes = All<Data36>(file);
    EXPECT_EQ(meshes.size(), 1597u);

    size_t withMesh = 0;
    for (const Data22* region : regions) {
        // The cast gives null both for no target and for a target of another class, so 2905 - 1597
        // = 1308 regions count as having no mesh.
        withMesh += dynamic_cast<const Data36*>(region->mesh.target) != nullptr;
    }
    EXPECT_EQ(withMesh, 1597u);
    ExpectPolygonsInRange(meshes);
}

// The writers' corner order (last to first) faces the way of the vertex normals: outward.
TEST(GeometryCorpusTest, ZonePolygonsWindAgainstTheirNormalsAsStored) {
    VELDMARK_CORPUS_FILE(path, "zone.wld");
    WldFile file;
    ASSERT_TRUE(file.Load(path)) << file.report().Describe();
    const test::WindingCount winding = test::CountWinding(file);
    // The lower bound keeps the zero below from passing because nothing was compared.
    EXPECT_GT(winding.withNormals, 70'000u);
    EXPECT_EQ(winding.againstNormals, 0u);
}

TEST(GeometryCorpusTest, ZoneRegionsWriteBackTheirBodies) {
    VELDMARK_CORPUS_FILE(path, "zone.wld");
    WldFile file;
    ASSERT_TRUE(file.Load(path)) << file.report().Describe();
    const std::string image = test::ReadFileText(path);
    const auto records =
        WldRecords(std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    // Entry 0 of the fragments has no record, so the record of fragment i is records[i - 1].
    ASSERT_EQ(records.size() + 1, file.entryCount());

    size_t compared = 0;
    for (uint32_t i = 1; i < file.entryCount(); ++i) {
        const auto* region = dynamic_cast<const Data22*>(file.fragments[i].get());
        if (region == nullptr) {
            continue;
        }
        WriteBuffer buffer;
        region->Write(buffer);
        const std::vector<uint8_t> written(buffer.Bytes().begin(), buffer.Bytes().end());
        // The body without its padding, with the name and every reference word zeroed.
        const std::span<const uint8_t> body = records[i - 1].body;
        // Rounds up to whole words, 13 bytes to 16. It also ensures that the body is long enough
        // for the copy below.
        ASSERT_EQ((written.size() + 3) / 4 * 4, body.size()) << "fragment " << i;
        std::vector<uint8_t> expected(body.begin(), body.begin() + written.size());
        std::fill_n(expected.begin(), 4, 0);
        std::fill_n(expected.begin() + 8, 4, 0);
        // The optional references end the body, so they are found from its end: with both flags
        // set the last two words are zeroed, with one flag only the last.
        size_t tail = expected.size();
        for (uint32_t bit : {Data22::kMesh, Data22::kFragment2}) {
            if (region->flags & bit) {
                tail -= 4;
                std::fill_n(expected.begin() + tail, 4, 0);
            }
        }
        ASSERT_EQ(written, expected) << "fragment " << i;
        ++compared;
    }
    // Shows that the loop met every region and did not pass by skipping them.
    EXPECT_EQ(compared, 2905u);
}

TEST(GeometryCorpusTest, ModelMeshesDecode) {
    VELDMARK_CORPUS_FILE(path, "models.wld");
    WldFile file;
    ASSERT_TRUE(file.Load(path)) << file.report().Describe();
    EXPECT_EQ(file.entryCount(), 2241u);
    const auto meshes = All<Data36>(file);
    EXPECT_EQ(meshes.size(), 94u);
    ExpectPolygonsInRange(meshes);
}

TEST(GeometryCorpusTest, EveryFragmentDumps) {
    for (const char* name : {"zone.wld", "models.wld"}) {
        VELDMARK_CORPUS_FILE(path, name);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(cli::Dump(path.string(), out, err), 0) << name << ": " << err.str();
        EXPECT_EQ(err.str(), "") << name;

        WldFile file;
        file.Load(path);
        const std::string text = out.str();
        size_t footers = 0;
        // Counts the closing markers, one for each declared fragment, so a dump that stops early
        // fails even if it returns 0.
        for (size_t at = text.find("END_DATA_"); at != std::string::npos;
             at = text.find("END_DATA_", at + 1)) {
            ++footers;
        }
        EXPECT_EQ(footers, file.declaredCount) << name;
    }
}

}  // namespace
}  // namespace veldmark
