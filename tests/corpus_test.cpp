// The real files of the format's world load completely.
#include <gtest/gtest.h>

#include <map>

#include "tests/test_support.h"

namespace veldmark {
namespace {

std::map<uint32_t, uint32_t> CountTypes(const WldFile& file) {
    std::map<uint32_t, uint32_t> counts;
    for (const auto& fragment : file.fragments) {
        if (fragment) {
            ++counts[fragment->type];
        }
    }
    return counts;
}

TEST(CorpusTest, ZoneLoadsEveryDeclaredFragment) {
    VELDMARK_CORPUS_FILE(path, "zone.wld");
    WldFile file;
    ASSERT_TRUE(file.Load(path)) << file.report().Describe();
    EXPECT_EQ(file.declaredCount, 4646u);
    EXPECT_EQ(file.entryCount(), 4647u);
    const auto counts = CountTypes(file);
    EXPECT_EQ(counts.at(0x21), 1u);
    EXPECT_EQ(counts.at(0x22), 2905u);
    EXPECT_EQ(counts.at(0x36), 1597u);
    EXPECT_EQ(counts.at(0x30), 33u);
}

TEST(CorpusTest, ModelsLoadEveryDeclaredFragment) {
    VELDMARK_CORPUS_FILE(path, "models.wld");
    WldFile file;
    ASSERT_TRUE(file.Load(path)) << file.report().Describe();
    EXPECT_EQ(file.declaredCount, 2240u);
    EXPECT_EQ(file.entryCount(), 2241u);
    const auto counts = CountTypes(file);
    EXPECT_EQ(counts.at(0x03), 594u);
    EXPECT_EQ(counts.at(0x2D), 102u);
    EXPECT_EQ(counts.at(0x36), 94u);
}

}  // namespace
}  // namespace veldmark
