#include <gtest/gtest.h>

#include "archive/wld_input.h"
#include "zone/zone.h"

#include "tests/archive_fixture.h"
#include "tests/character_file_fixture.h"
#include "tools/wld_builder.h"

namespace veldmark {
namespace {

using ::testing::HasSubstr;

// The bytes of the WLD that a zone loaded.
std::vector<uint8_t> Loaded(const Zone& zone) {
    const std::span<const uint8_t> image = zone.file().image();
    return {image.begin(), image.end()};
}

class ZoneOpenTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_ / name;
        test::WriteFileBytes(path, bytes);
        return path.string();
    }

    test::TempDir dir_;
};

TEST_F(ZoneOpenTest, AnArchiveAloneMeansTheEntryNamedAfterIt) {
    const std::vector<uint8_t> zone = test::ZoneWld();
    // Two WLD files with a tree: the name decides.
    const std::string path = Write("gfaydark.s3d", ArchiveWriter()
                                                       .Add("other.wld", zone)
                                                       .Add("GFAYDARK.WLD", zone)
                                                       .Add("objects.wld", test::TreelessWld())
                                                       .Build());
    const Zone opened = OpenZone(path);
    ASSERT_TRUE(opened.opened()) << opened.error().message;
    EXPECT_TRUE(opened.loaded());
    EXPECT_EQ(opened.name(), path + ":GFAYDARK.WLD");
    EXPECT_NE(opened.archive(), nullptr);
    EXPECT_EQ(Loaded(opened), zone);
}

TEST_F(ZoneOpenTest, OtherwiseTheOnlyWldWithABspTree) {
    const std::string path = Write("zone.s3d", test::ZoneArchive().Build());
    const Zone zone = OpenZone(path);
    ASSERT_TRUE(zone.opened()) << zone.error().message;
    EXPECT_EQ(zone.name(), path + ":zone.wld");
    EXPECT_EQ(Loaded(zone), test::ZoneWld());

    // An archive is told by its magic: here one named like a WLD file.
    const std::string disguised = Write("gfaydark.wld", ArchiveWriter()
                                                            .Add("objects.wld", test::TreelessWld())
                                                            .Add("a.wld", test::ZoneWld())
                                                            .Build());
    const Zone found = OpenZone(disguised);
    ASSERT_TRUE(found.opened()) << found.error().message;
    EXPECT_EQ(found.name(), disguised + ":a.wld");
}

TEST_F(ZoneOpenTest, NoSingleZoneWldIsAnErrorThatListsTheWldEntries) {
    struct Case {
        const char* what;
        ArchiveWriter writer;
        std::string message;  // after "PATH: "
    };
    const Case cases[] = {
        {"none with a tree",
         ArchiveWriter()
             .Add("objects.wld", test::TreelessWld())
             .Add("lights.wld", test::TreelessWld()),
         "no entry is named zone.s3d.wld, and none of its WLD entries (objects.wld and "
         "lights.wld) holds a BSP tree; name one as PATH:ENTRY"},
        {"two with a tree",
         ArchiveWriter()
             .Add("a.wld", test::ZoneWld())
             .Add("b.wld", test::TreelessWld())
             .Add("c.wld", test::ZoneWld()),
         "no entry is named zone.s3d.wld, and 2 of its WLD entries hold a BSP tree (a.wld and "
         "c.wld); name one as PATH:ENTRY"},
        {"no WLD", ArchiveWriter().Add("a.bmp", test::BmpBytes(10)),
         "no entry is named zone.s3d.wld, and no entry holds a WLD file"},
    };
    for (const Case& c : cases) {
        // A name whose stem is itself an archive's name: "zone.s3d.s3d" looks for "zone.s3d.wld".
        const std::string path = Write("zone.s3d.s3d", c.writer.Build());
        const Zone zone = OpenZone(path);
        EXPECT_EQ(zone.error().kind, ArchiveErrorKind::kNoZoneWld) << c.what;
        std::string expected = path + ": " + c.message;
        if (const size_t at = expected.find("PATH"); at != std::string::npos) {
            expected.replace(at, 4, path);
        }
        EXPECT_EQ(zone.error().message, expected) << c.what;
        EXPECT_EQ(zone.file().entryCount(), 0u) << c.what;
    }
}

TEST_F(ZoneOpenTest, ArchiveColonEntryNamesOneEntry) {
    const std::string path = Write("zone.s3d", test::ZoneArchive().Build());
    const Zone objects = OpenZone(path + ":OBJECTS.WLD");
    ASSERT_TRUE(objects.opened()) << objects.error().message;
    EXPECT_EQ(objects.name(), path + ":objects.wld");
    EXPECT_EQ(Loaded(objects), test::TreelessWld());

    const Zone missing = OpenZone(path + ":lights.wld");
    EXPECT_EQ(missing.error().kind, ArchiveErrorKind::kNoSuchEntry);
    EXPECT_EQ(missing.error().message, path +
                                           ": no entry is named lights.wld; its WLD entries are "
                                           "zone.wld and objects.wld");
    const Zone bitmap = OpenZone(path + ":palette.bmp");
    EXPECT_EQ(bitmap.error().kind, ArchiveErrorKind::kNotAWld);
    EXPECT_EQ(bitmap.error().message,
              path + ": palette.bmp at offset 12 holds BMP data, not a WLD file");

    // The part before the colon must be an archive.
    const std::string wld = Write("plain.wld", test::ZoneWld());
    EXPECT_EQ(OpenZone(wld + ":zone.wld").error().kind, ArchiveErrorKind::kNotAnArchive);
}

// An archive's companions may be read while its zone's entry is inflated: Open says when the
// archive is read, once, before it is done with the entry, and not for a plain file.
TEST_F(ZoneOpenTest, OpenSaysWhenTheArchiveIsRead) {
    const std::string archive = Write("zone.s3d", test::ZoneArchive().Build());
    const std::string wld = Write("plain.wld", test::ZoneWld());
    struct Case {
        std::string argument;
        int calls;
        bool opened;
    };
    const Case cases[] = {
        {archive, 1, true},
        {archive + ":objects.wld", 1, true},
        {archive + ":lights.wld", 1, false},   // no such entry
        {archive + ":palette.bmp", 1, false},  // not a WLD file
        {wld, 0, true},
        {(dir_ / "absent.s3d").string(), 0, true},  // the loader's to refuse
    };
    for (const Case& c : cases) {
        ZoneInput input;
        int calls = 0;
        bool archiveThere = false;
        EXPECT_EQ(input.Open(c.argument, {},
                             [&] {
                                 ++calls;
                                 archiveThere = input.archive() != nullptr;
                             }),
                  c.opened)
            << c.argument;
        EXPECT_EQ(calls, c.calls) << c.argument;
        EXPECT_EQ(archiveThere, c.calls != 0) << c.argument;
    }
}

// A zone whose WLD cannot be had has no companions, though they were looked for as soon as its
// archive was read.
TEST_F(ZoneOpenTest, AZoneWithoutItsWldHasNoCompanions) {
    const std::string path =
        Write("zone.s3d", test::ZoneArchive().Add("lights.wld", test::TreelessWld()).Build());
    const Zone zone = OpenZone(path);
    ASSERT_TRUE(zone.opened()) << zone.error().message;
    EXPECT_NE(zone.companions().lights.file, nullptr);
    const Zone missing = OpenZone(path + ":none.wld");
    EXPECT_FALSE(missing.opened());
    EXPECT_EQ(missing.companions().lights.file, nullptr);
    EXPECT_TRUE(missing.companions().errors.empty());
}

// What the zone's archive gets wrong without harm: its warnings, each kind once with its count.
TEST_F(ZoneOpenTest, TheArchivesWarningsAreTheZones) {
    ArchiveFile wrong;
    wrong.name = "zone.wld";
    wrong.bytes = test::ZoneWld();
    wrong.crc = 1;
    ArchiveFile alsoWrong = wrong;
    alsoWrong.name = "other.wld";
    const std::string path = Write("zone.s3d", ArchiveWriter().Add(wrong).Add(alsoWrong).Build());
    const Zone zone = OpenZone(path + ":zone.wld");
    ASSERT_TRUE(zone.opened()) << zone.error().message;
    const SkipList<ArchiveWarningKind>& warnings = zone.Warnings();
    ASSERT_EQ(warnings.entries().size(), 1u);
    EXPECT_EQ(warnings.entries()[0].kind, ArchiveWarningKind::kCrcMismatch);
    EXPECT_EQ(warnings.entries()[0].count, 2u);
    EXPECT_THAT(warnings.entries()[0].first, HasSubstr("zone.wld at offset "));
    EXPECT_EQ(warnings.Lines(), zone.archive()->warnings().Lines());
}

TEST_F(ZoneOpenTest, APlainFileIsItsBytes) {
    const std::string wld = Write("zone.wld", test::ZoneWld());
    const Zone zone = OpenZone(wld);
    ASSERT_TRUE(zone.opened());
    EXPECT_TRUE(zone.loaded());
    EXPECT_EQ(zone.name(), wld);
    EXPECT_EQ(zone.archive(), nullptr);
    EXPECT_TRUE(zone.Warnings().empty());
    EXPECT_EQ(Loaded(zone), test::ZoneWld());

    // A file that exists under a name with a colon is that file.
    const std::string colon = Write("a:b.wld", test::ZoneWld());
    EXPECT_EQ(Loaded(OpenZone(colon)), test::ZoneWld());

    // Another kind of file, or none: the loader's to refuse, in its words.
    const std::string text = Write("notes.s3d", std::vector<uint8_t>(1000, 'x'));
    const Zone other = OpenZone(text);
    ASSERT_TRUE(other.opened());
    EXPECT_FALSE(other.loaded());
    EXPECT_EQ(other.file().report().reason, "not a WLD file: magic is 0x78787878");

    const Zone missing = OpenZone((dir_ / "absent.wld").string());
    EXPECT_TRUE(missing.opened());
    EXPECT_FALSE(missing.loaded());
    EXPECT_EQ(missing.file().report().kind, LoadError::kCannotOpen);
}

// The zone's character archive is NAME_chr.s3d beside the zone's archive or WLD file, read as a
// zone of its own when asked for; a damaged one is there with its error.
TEST_F(ZoneOpenTest, TheCharacterArchiveBesideTheZoneIsReadWhenAskedFor) {
    test::CharacterFileFixture characters;
    characters.Model("ORC", true);
    const std::vector<uint8_t> chr = characters.Build();
    const std::string archive =
        Write("gfaydark.s3d", ArchiveWriter().Add("gfaydark.wld", test::ZoneWld()).Build());
    const std::string plain = Write("kael.wld", test::ZoneWld());
    const std::string alone = Write("befallen.wld", test::ZoneWld());
    const std::string damaged = Write("lavastorm.wld", test::ZoneWld());
    const std::vector<uint8_t> bitmap = test::BmpBytes(300);
    const std::string gfaydarkChr =
        Write("gfaydark_chr.s3d",
              ArchiveWriter().Add("gfaydark_chr.wld", chr).Add("orc.bmp", bitmap).Build());
    const std::string kaelChr =
        Write("kael_chr.s3d", ArchiveWriter().Add("kael_chr.wld", chr).Build());
    const std::string lavastormChr =
        Write("lavastorm_chr.s3d", ArchiveWriter().Add("other.wld", chr).Build());
    struct Case {
        std::string zone;
        bool asked;
        std::string expected;  // the character zone's name; empty for none
        bool opened;
        bool bitmap;  // its archive holds ORC.BMP
    };
    const Case cases[] = {
        {archive, true, gfaydarkChr + ":gfaydark_chr.wld", true, true},
        {plain, true, kaelChr + ":kael_chr.wld", true, false},
        {archive, false, "", false, false},
        {alone, true, "", false, false},
        {damaged, true, lavastormChr, false, false},  // no WLD named after it, none with a tree
    };
    for (const Case& c : cases) {
        ZoneOptions options;
        options.withCharacters = c.asked;
        const Zone zone = OpenZone(c.zone, options);
        ASSERT_TRUE(zone.loaded()) << c.zone;
        const Zone* beside = zone.characters();
        if (c.expected.empty()) {
            EXPECT_EQ(beside, nullptr) << c.zone;
            continue;
        }
        ASSERT_NE(beside, nullptr) << c.zone;
        EXPECT_EQ(beside->characters(), nullptr) << "no characters of the characters";
        EXPECT_EQ(zone.characters(), beside) << "read once";
        if (!c.opened) {
            EXPECT_FALSE(beside->opened()) << c.zone;
            EXPECT_THAT(beside->error().message, HasSubstr(c.expected)) << c.zone;
            continue;
        }
        ASSERT_TRUE(beside->opened()) << beside->error().message;
        EXPECT_TRUE(beside->loaded()) << c.zone;
        EXPECT_EQ(beside->name(), c.expected);
        EXPECT_EQ(Loaded(*beside), chr) << c.zone;
        // Its bitmaps are its archive's.
        EXPECT_EQ(beside->bitmaps()("ORC.BMP"),
                  c.bitmap ? std::optional<std::vector<uint8_t>>(bitmap) : std::nullopt)
            << c.zone;
    }
}

TEST_F(ZoneOpenTest, ALoadThatStopsIsAFailureThatNamesTheZoneAndThePlace) {
    // Two records of 12 bytes after the 28-byte header and the 1-byte string table: the second,
    // at offset 41, is cut inside its body.
    WldBuilder wld;
    for (int i = 0; i < 2; ++i) {
        wld.Fragment(0x15, BodyWriter().I32(0));
    }
    std::vector<uint8_t> cut = wld.Build();
    cut.resize(51);
    const std::string path = Write("cut.s3d", ArchiveWriter().Add("cut.wld", cut).Build());
    const Zone zone = OpenZone(path);
    ASSERT_TRUE(zone.opened()) << zone.error().message;
    EXPECT_FALSE(zone.loaded());
    EXPECT_EQ(zone.loadFailure().kind, LoadError::kRecordTruncated);
    EXPECT_THAT(zone.loadFailure().message,
                testing::StartsWith(path + ":cut.wld: fragment 2 (type 0x15) at offset 41: "));

    // A zone read to its end, and one that could not be opened, have none.
    EXPECT_TRUE(OpenZone(Write("whole.wld", test::ZoneWld())).loadFailure().ok());
    const Zone unopened = OpenZone(path + ":absent.wld");
    EXPECT_FALSE(unopened.opened());
    EXPECT_TRUE(unopened.loadFailure().ok());
}

TEST(HoldsBspTreeTest, WalksTheRecordHeaders) {
    EXPECT_TRUE(HoldsBspTree(test::ZoneWld()));
    EXPECT_FALSE(HoldsBspTree(test::TreelessWld()));
    EXPECT_FALSE(HoldsBspTree({}));
    std::vector<uint8_t> cut = test::ZoneWld();
    cut.resize(200);
    EXPECT_FALSE(HoldsBspTree(cut));
    // A record size that leads past the end stops the walk.
    WldBuilder wld;
    wld.Fragment(0x15, BodyWriter().I32(0));
    std::vector<uint8_t> image = wld.Build();
    PutWord(image, 28 + 0, 0xFFFFFFF0);  // the first record's size word, after an empty table
    EXPECT_FALSE(HoldsBspTree(image));
}

}  // namespace
}  // namespace veldmark
