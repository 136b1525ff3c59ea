#include "zone/encoded_textures.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/model_fixture.h"
#include "wavefront/obj_writer.h"

namespace veldmark {
namespace {

using ::testing::ElementsAre;

TEST(EncodedTexturesTest, EncodesOnceForEveryWriterUntilCleared) {
    ZoneModel model = test::SmallModel();
    EncodedTextures cache;
    EXPECT_EQ(cache.encoded(), 0u);
    const TextureFiles& first = cache.Of(model);
    EXPECT_EQ(cache.encoded(), 4u);
    EXPECT_THAT(first.names, ElementsAre("grass", "leaves_keyed", "water1", "water2"));
    ASSERT_EQ(first.pngs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(first.pngs[i], EncodePng(model.textures[i].image)) << i;
    }

    // A second writer takes the same files: nothing is encoded again.
    EXPECT_EQ(&cache.Of(model), &first);
    const ObjAsset asset = MakeObj(model, cache.Of(model), {}, "zone");
    EXPECT_EQ(cache.encoded(), 4u);
    ASSERT_FALSE(asset.images.empty());
    for (const auto& [name, png] : asset.images) {
        EXPECT_TRUE(png >= first.pngs.data() && png < first.pngs.data() + first.pngs.size())
            << name << ": the writer's picture is one of the cache's";
    }

    // Another zone's model, after Clear: its own pictures.
    model.textures[0].image.rgba.assign(16, 7);
    cache.Clear();
    const TextureFiles& second = cache.Of(model);
    EXPECT_EQ(cache.encoded(), 8u);
    EXPECT_EQ(second.pngs[0], EncodePng(model.textures[0].image));
    EXPECT_NE(second.pngs[0], EncodePng(test::SmallModel().textures[0].image));
}

TEST(EncodedTexturesTest, WritersOnSeveralThreadsShareOneEncoding) {
    const ZoneModel model = test::SmallModel();
    EncodedTextures cache;
    std::vector<const TextureFiles*> seen(4, nullptr);
    {
        std::vector<std::jthread> writers;
        for (size_t i = 0; i < seen.size(); ++i) {
            writers.emplace_back([&, i] { seen[i] = &cache.Of(model); });
        }
    }
    EXPECT_EQ(cache.encoded(), 4u);
    for (const TextureFiles* files : seen) {
        EXPECT_EQ(files, seen[0]);
    }
}

}  // namespace
}  // namespace veldmark
