/*
 * Fills a name index made for two names with a hundred and checks that each is found by its first
 * fragment number, 0 meaning not found.
 */
#include "wld/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldmark {
namespace {

TEST(NameIndexTest, FirstFragmentOfEachNameAndRoomToGrow) {
    NameIndex index;
    EXPECT_EQ(index.Find("A"), 0u) << "an index that was never made finds nothing";

    index.Reset(2);
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        names.push_back("NAME" + std::to_string(i));
    }
    for (uint32_t i = 0; i < names.size(); ++i) {  // far more than it was made for
        index.Add(names[i], i + 1);
    }
    // NAME7 already stands for fragment 8, so the loop below expects 8, not 500: a repeated name
    // keeps its first fragment.
    index.Add(names[7], 500);
    index.Add("", 600);
    for (uint32_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(index.Find(names[i]), i + 1) << names[i];
    }
    EXPECT_EQ(index.Find(""), 600u) << "an empty name is a name";
    EXPECT_EQ(index.Find("NAME100"), 0u);
    index.Reset(0);
    EXPECT_EQ(index.Find(names[0]), 0u);
}

}  // namespace
}  // namespace veldmark
