// The real files of the format's world load completely.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/test_support.h"
#include "wld/fragment_types.h"

namespace veldmark {
namespace {

// How many fragments of each type the file holds. Empty entries of the table are passed over, so
// the sum can be less than entryCount.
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
    EXPECT_TRUE(file.report().warnings.empty()) << file.report().warnings.Lines().front();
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
    EXPECT_TRUE(file.report().warnings.empty()) << file.report().warnings.Lines().front();
}

// The classes that decode a file's fragments, after checking that every fragment of a type with
// a class of its own is in that class.
std::set<std::string> ClassesOf(const WldFile& file) {
    // A set, so a class counts once however many fragments or types it decodes.
    std::set<std::string> classes;
    for (const auto& fragment : file.fragments) {
        if (!fragment) {
            continue;
        }
        const std::string name(FragmentClassName(fragment->type));
        // Compares both ways: a fragment that fell back to DataWithName though its type has a
        // class fails, and so does the reverse. The cast also succeeds for derived classes, so the
        // check relies on no class of its own deriving from DataWithName.
        EXPECT_EQ(dynamic_cast<const DataWithName*>(fragment.get()) != nullptr,
                  name == "DataWithName")
            << "a fragment of type " << fragment->type;
        if (name != "DataWithName") {
            classes.insert(name);
        }
    }
    return classes;
}

TEST(CorpusTest, EveryFragmentOfAKnownTypeIsInItsOwnClass) {
    VELDMARK_CORPUS_FILE(models, "models.wld");
    VELDMARK_CORPUS_FILE(zone, "zone.wld");
    WldFile modelFile;
    ASSERT_TRUE(modelFile.Load(models));
    // ClassesOf leaves DataWithName out, so the 20 are classes of their own only.
    EXPECT_EQ(ClassesOf(modelFile).size(), 20u) << "all classes but the BSP tree and region";
    WldFile zoneFile;
    ASSERT_TRUE(zoneFile.Load(zone));
    EXPECT_EQ(ClassesOf(zoneFile),
              (std::set<std::string>{"Data03", "Data04", "Data05", "Data14", "Data21", "Data22",
                                     "Data30", "Data31", "Data36"}));
}

}  // namespace
}  // namespace veldmark
