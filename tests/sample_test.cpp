// The bundled sample zone is exactly what the generator writes.
#include <gtest/gtest.h>

#include "tests/test_support.h"
#include "tools/sample_archive.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

TEST(SampleTest, CommittedSampleEqualsTheGeneratorsOutput) {
    const std::string committed = test::ReadFileText(test::SourcePath("examples/sample.wld"));
    const std::vector<uint8_t> generated = MakeSampleZone();
    ASSERT_EQ(committed.size(), generated.size())
        << "regenerate it with: veldmark-gen examples/sample.wld";
    EXPECT_TRUE(std::equal(generated.begin(), generated.end(),
                           reinterpret_cast<const uint8_t*>(committed.data())));
}

TEST(SampleTest, CommittedArchiveEqualsTheGeneratorsOutput) {
    const std::string committed = test::ReadFileText(test::SourcePath("examples/sample.s3d"));
    const std::vector<uint8_t> generated = MakeSampleArchive();
    EXPECT_EQ(committed, std::string(generated.begin(), generated.end()))
        << "regenerate it with: veldmark-gen examples/sample.s3d";
}

TEST(SampleTest, SampleLoadsCompletely) {
    WldFile file;
    ASSERT_TRUE(file.Load(test::SourcePath("examples/sample.wld"))) << file.report().Describe();
    EXPECT_EQ(file.entryCount(), file.declaredCount + 1);
}

// As in the game's files: the writers' order of a polygon's corners faces the way of its
// normals, outward, so that the ground of the exported sample faces up.
TEST(SampleTest, SampleAndTerrainWindAsRealFilesDo) {
    for (const auto& image : {MakeSampleZone(), MakeTerrainZone(500)}) {
        WldFile file;
        ASSERT_TRUE(file.Load(image));
        const test::WindingCount winding = test::CountWinding(file);
        EXPECT_GT(winding.withNormals, 300u);
        EXPECT_EQ(winding.againstNormals, 0u);
    }
}

TEST(SampleTest, TerrainZonesLoadCompletely) {
    for (uint64_t triangles : {1ull, 2047ull, 2048ull, 5000ull}) {
        WldFile file;
        ASSERT_TRUE(file.Load(MakeTerrainZone(triangles))) << file.report().Describe();
        EXPECT_EQ(file.entryCount(), file.declaredCount + 1);
    }
}

}  // namespace
}  // namespace veldmark
