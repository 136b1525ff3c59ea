// The textures' smaller pictures that the preview makes before it uploads them.
#include <gtest/gtest.h>

#include <vector>

#include "app/preview/mipmaps.h"

namespace veldmark {
namespace {

// The sizes of the levels, each halved (rounded down, at least 1) down to 1 x 1.
TEST(MipmapsTest, EachLevelIsHalfTheOneBeforeDownToOneTexel) {
    struct Case {
        uint32_t width, height;
        std::vector<std::pair<uint32_t, uint32_t>> levels;
    };
    const Case cases[] = {
        {1, 1, {}},
        {2, 2, {{1, 1}}},
        {3, 2, {{1, 1}}},
        {1, 4, {{1, 2}, {1, 1}}},
        {256, 64, {{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {5, 7, {{2, 3}, {1, 1}}},
    };
    for (const Case& c : cases) {
        const PreviewTexture texture{c.width, c.height,
                                     std::vector<uint8_t>(size_t{c.width} * c.height * 4, 9)};
        const std::vector<PreviewTexture> levels = MipmapsOf(texture);
        ASSERT_EQ(levels.size(), c.levels.size()) << c.width << " x " << c.height;
        for (size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].width, c.levels[i].first);
            EXPECT_EQ(levels[i].height, c.levels[i].second);
            EXPECT_EQ(levels[i].rgba,
                      std::vector<uint8_t>(size_t{levels[i].width} * levels[i].height * 4, 9))
                << "a texture of one colour keeps it";
        }
    }
}

// Each texel is the rounded mean of the 2 x 2 at twice its place, channel by channel; a side
// of one texel counts twice, and the last column of an odd width is left out.
TEST(MipmapsTest, ATexelIsTheMeanOfThoseItCovers) {
    struct Case {
        const char* what;
        uint32_t width, height;
        std::vector<uint8_t> rgba;
        std::vector<uint8_t> first;  // the first level
    };
    const std::vector<Case> cases = {
        {"2 x 2",
         2,
         2,
         {0, 10, 200, 255, 1, 20, 100, 255, 2, 30, 0, 0, 3, 41, 0, 0},
         {2, 25, 75, 128}},
        {"1 x 2", 1, 2, {10, 0, 255, 1, 21, 0, 0, 2}, {16, 0, 128, 2}},
        {"3 x 2",
         3,
         2,
         {4, 0, 0, 0, 8, 0, 0, 0, 255, 255, 255, 255, 4, 0, 0, 0, 8, 0, 0, 0, 255, 255, 255, 255},
         {6, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PreviewTexture texture;
        texture.width = c.width;
        texture.height = c.height;
        texture.rgba = c.rgba;
        const std::vector<PreviewTexture> levels = MipmapsOf(texture);
        ASSERT_FALSE(levels.empty()) << c.what;
        EXPECT_EQ(levels[0].rgba, c.first) << c.what;
    }
}

TEST(MipmapsTest, NoneForBytesThatDoNotMatchTheSize) {
    EXPECT_TRUE(MipmapsOf({2, 2, std::vector<uint8_t>(15)}).empty());
    EXPECT_TRUE(MipmapsOf({0, 2, {}}).empty());
}

}  // namespace
}  // namespace veldmark
