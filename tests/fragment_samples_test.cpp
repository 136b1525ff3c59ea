// The sample bodies that the fuzzers and the hostile-file tests start from are well formed:
// each decodes completely in the class of its type.
#include "tools/fragment_samples.h"

#include "base/text.h"
#include "tests/test_support.h"
#include "wld/fragment_types.h"

namespace veldmark {
namespace {

TEST(FragmentSamplesTest, EveryClassHasASampleThatDecodesCompletely) {
    std::set<uint32_t> types;
    for (const FragmentSample& sample : FragmentSamples()) {
        SCOPED_TRACE(Format("type 0x%02X", sample.type));
        types.insert(sample.type);
        const auto loaded = test::Load(SampleFile(sample.type, sample.body));
        EXPECT_TRUE(loaded.ok) << loaded.Reason();
        const auto& fragment = *loaded.file->fragments.at(3);
        EXPECT_NE(FragmentClassName(fragment.type), "DataWithName");
        EXPECT_FALSE(test::DumpText(fragment).empty());
        for (const FragmentSample::Count& count : sample.counts) {
            EXPECT_LE(count.offset + count.width, sample.body.size());
        }
    }
    EXPECT_EQ(types.size(), 22u);
}

}  // namespace
}  // namespace veldmark
