/*
 * Assembles small WLD files in memory, loads them and checks what ReadPlacements and ReadLights
 * make of them: the entries they keep, and the tally of those they skip with a reason. Each test
 * adds strings and fragments to a WldBuilder, passes it to test::Load and asserts that loading
 * worked before it calls a reader. Fragments are numbered from 1 in the order they are added, and
 * the references between them and the expected fragment numbers rest on that order. LightsFile
 * wraps the builder for the chain from light through use to source.
 */
#include "objects/placements.h"

#include <cmath>

#include "tests/test_support.h"
#include "tools/object_bodies.h"

namespace veldmark {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(PlacementsTest, PlacementFieldsFollowTheFlags) {
    struct Case {
        const char* what;
        uint32_t flags;
        std::array<float, 3> position;
        float scale;
    };
    // A flag bit decides whether a value comes from the body or falls back: without 0x2 the
    // position and rotation are zero, without 0x8 the scale is 1. So 0x2 alone expects {1, 2, 3}
    // with scale 1, and 0x8 alone expects a zero position with scale 9.25.
    const Case cases[] = {
        // As every real placement: the scale is the bit-0x8 value, not the bit-0x4 one.
        {"real flags", 0x32E, {10, -20, 3.5f}, 2.5f},
        {"location only", 0x2, {1, 2, 3}, 1.0f},
        {"every optional word", 0x13F, {4, 5, 6}, 0.5f},
        {"no location", 0x8, {0, 0, 0}, 9.25f},
    };
    for (const Case& c : cases) {
        WldBuilder wld;
        PlacementFields fields;
        fields.model = wld.String("PINE_ACTORDEF");
        fields.flags = c.flags;
        fields.position = c.position;
        fields.rotation = {373, 510, 0};
        // Differs from the scale of each case, so a reader that took the wrong one of the two
        // values would fail.
        fields.boundingScale = 7.0f;
        fields.scale = c.scale;
        fields.colourTrack = 2;
        fields.trailing = {1, 2, 3};
        // A fragment of another type in front: it must yield no placement, and it makes the
        // placement under test fragment 2.
        wld.Fragment(0x33, BodyWriter().I32(0).U32(1).U32(0));
        wld.Fragment(0x15, PlacementBody(fields));
        const auto loaded = test::Load(wld);
        ASSERT_TRUE(loaded.ok) << c.what << ": " << loaded.Reason();

        const PlacementsResult result = ReadPlacements(*loaded.file);
        ASSERT_EQ(result.placements.size(), 1u) << c.what;
        EXPECT_TRUE(result.skipped.empty()) << c.what;
        const ObjectPlacement& placement = result.placements[0];
        EXPECT_EQ(placement.fragment, 2u);
        EXPECT_EQ(placement.model, "PINE_ACTORDEF");
        EXPECT_EQ(placement.flags, c.flags);
        EXPECT_EQ(placement.position, c.position) << c.what;
        const bool located = c.flags & ObjectPlacement::kHasLocation;
        EXPECT_EQ(placement.rotation,
                  (located ? std::array<float, 3>{373, 510, 0} : std::array<float, 3>{}))
            << c.what;
        EXPECT_EQ(placement.scale, c.scale) << c.what;
        EXPECT_EQ(placement.colourTrack, c.flags & 0x100 ? 2 : 0) << c.what;
    }
}

TEST(PlacementsTest, BrokenPlacementsAreSkippedWithTheirPlace) {
    WldBuilder wld;
    const int32_t model = wld.String("TORCH_ACTORDEF");
    PlacementFields good;
    good.model = model;
    PlacementFields cut = good;
    cut.trailing = {9, 9};
    PlacementFields nameless = good;
    // Table strings are named by negative numbers, so 5 names no model; this one and the cut body
    // make up the two kBadPlacement skips.
    nameless.model = 5;
    PlacementFields infinite = good;
    infinite.scale = INFINITY;
    wld.Fragment(0x15, PlacementBody(good));
    BodyWriter truncated = PlacementBody(cut);
    std::vector<uint8_t> bytes = truncated.bytes();
    bytes.pop_back();  // the trailing run is one byte short
    wld.Fragment(0x15, bytes);
    wld.Fragment(0x15, PlacementBody(nameless));
    wld.Fragment(0x15, PlacementBody(infinite));
    // The same placement twice: the count rises to 2, but Lines() still gives one line, about the
    // first of them.
    wld.Fragment(0x15, PlacementBody(infinite));
    const auto loaded = test::Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();

    const PlacementsResult result = ReadPlacements(*loaded.file);
    ASSERT_EQ(result.placements.size(), 1u);
    EXPECT_EQ(result.skipped.Count(ObjectSkipKind::kBadPlacement), 2u);
    EXPECT_EQ(result.skipped.Count(ObjectSkipKind::kPlacementNotFinite), 2u);
    EXPECT_THAT(
        result.skipped.Lines(),
        ElementsAre("fragment 2 (type 0x15) at offset 112: trailing bytes of 2 entries at body "
                    "offset 60 needs at least 2 bytes, 1 left (2 such placements skipped in all)",
                    "fragment 4 (type 0x15) at offset 249: the placement of TORCH_ACTORDEF has a "
                    "position, angle or scale that is no finite number (2 such placements "
                    "skipped in all)"));
}

// A file of lights as the game ships it: sources, their uses, and the lights that name the uses.
struct LightsFile {
    WldBuilder wld;

    uint32_t Source(const LightSourceFields& fields) {
        return wld.Fragment(0x1B, LightSourceBody(fields));
    }
    // Adds two fragments, the use and then the light that names it, so each call moves the
    // numbering on by two. The source is given by its fragment number or by the negative reference
    // of its name.
    uint32_t Light(int32_t source, std::array<float, 3> position, float radius) {
        const uint32_t use = wld.Fragment(0x1C, LightUseBody(source));
        return wld.Fragment(0x28, PointLightBody(static_cast<int32_t>(use), position, radius));
    }
};

TEST(PlacementsTest, LightsTakeTheirSourcesFirstFrame) {
    LightsFile file;
    LightSourceFields torch;
    torch.name = file.wld.String("TORCH_LDEF");
    torch.levels = {0.75f, 0.5f};
    torch.colours = {{1.0f, 0.5f, 0.25f}, {0, 0, 0}};
    const uint32_t torchSource = file.Source(torch);
    LightSourceFields plain;
    plain.flags = 0;  // no levels, no colours: white at full level
    const uint32_t plainSource = file.Source(plain);
    file.Light(static_cast<int32_t>(torchSource), {1, 2, 3}, 300);
    file.Light(torch.name, {4, 5, 6}, 50);  // the source by name
    file.Light(static_cast<int32_t>(plainSource), {7, 8, 9}, 10);
    const auto loaded = test::Load(file.wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();

    const LightsResult result = ReadLights(*loaded.file);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(result.skipped.empty()) << result.skipped.Lines().front();
    ASSERT_EQ(result.lights.size(), 3u);
    const PointLight& first = result.lights[0];
    EXPECT_EQ(first.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(first.radius, 300);
    EXPECT_EQ(first.colour, (std::array<float, 3>{1.0f, 0.5f, 0.25f}));
    EXPECT_EQ(first.level, 0.75f);
    EXPECT_EQ(first.source, "TORCH_LDEF");
    EXPECT_EQ(result.lights[1].colour, first.colour);
    EXPECT_EQ(result.lights[2].colour, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(result.lights[2].level, 1.0f);
}

TEST(PlacementsTest, LightsThatLeadNowhereAreSkipped) {
    LightsFile file;
    LightSourceFields good;
    const uint32_t source = file.Source(good);
    file.Light(99, {0, 0, 0}, 1);  // its use names no fragment
    // Names the source itself where a use is expected, the second kLightWithoutSource beside the
    // light whose use names fragment 99.
    file.wld.Fragment(0x28, PointLightBody(static_cast<int32_t>(source), {0, 0, 0}, 1));
    file.Light(static_cast<int32_t>(source), {NAN, 0, 0}, 1);
    const uint32_t endlessSource = file.wld.Fragment(
        0x1B, BodyWriter().I32(0).U32(0x4).U32(0x40000000).F32(1));  // 2^30 levels in 4 bytes
    file.Light(static_cast<int32_t>(endlessSource), {0, 0, 0}, 1);
    // Stands last to show that reading goes on after four lights were skipped.
    file.Light(static_cast<int32_t>(source), {1, 1, 1}, 1);
    const auto loaded = test::Load(file.wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();

    const LightsResult result = ReadLights(*loaded.file);
    ASSERT_EQ(result.lights.size(), 1u);
    EXPECT_EQ(result.lights[0].position, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(result.skipped.Count(ObjectSkipKind::kLightWithoutSource), 2u);
    EXPECT_EQ(result.skipped.Count(ObjectSkipKind::kLightNotFinite), 1u);
    EXPECT_EQ(result.skipped.Count(ObjectSkipKind::kBadLight), 1u);
    // The first line is about the fourth skipped light, although the light whose use names 99
    // comes first in the file: the lines do not follow file order.
    EXPECT_THAT(result.skipped.Lines()[0], HasSubstr("its source: levels of 1073741824 entries"));
}

}  // namespace
}  // namespace veldmark
