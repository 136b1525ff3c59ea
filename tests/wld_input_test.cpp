/*
 * Checks how ResolveWldInput turns one command-line style name into the bytes of a WLD file. The
 * name may be a plain file, an archive, or an archive and an entry joined by a colon. For an
 * archive alone, the entry named after it is taken first, and failing that the single WLD entry
 * that holds a BSP tree, which HoldsBspTree decides. A result carries bytes with a display name,
 * or an error whose kind and message are compared here. The tests write real files to a temporary
 * folder, because the choice depends on what exists on disk and on its contents.
 */
#include "archive/wld_input.h"

#include <gtest/gtest.h>

#include "tests/archive_fixture.h"

namespace veldmark {
namespace {

using ::testing::HasSubstr;

// GoogleTest makes a new fixture object for each test, so files of the same name in different
// tests do not meet. Write returns the path as a string, ready for a colon and an entry name to be
// added.
class WldInputTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_ / name;
        test::WriteFileBytes(path, bytes);
        return path.string();
    }

    test::TempDir dir_;
};

TEST_F(WldInputTest, AnArchiveAloneMeansTheEntryNamedAfterIt) {
    const std::vector<uint8_t> zone = test::ZoneWld();
    // Two WLD files with a tree: the name decides.
    const std::string path = Write("gfaydark.s3d", ArchiveWriter()
                                                       .Add("other.wld", zone)
                                                       .Add("GFAYDARK.WLD", zone)
                                                       .Add("objects.wld", test::TreelessWld())
                                                       .Build());
    const WldInput input = ResolveWldInput(path);
    ASSERT_TRUE(input.ok()) << input.error.message;
    // The match ignores case, and the display name shows the entry as the archive spells it, not
    // as the path does.
    EXPECT_EQ(input.displayName, path + ":GFAYDARK.WLD");
    EXPECT_TRUE(input.fromArchive);
    // The entry other.wld has the same bytes, so this check alone could not tell the two apart;
    // the display name does.
    EXPECT_EQ(input.bytes, zone);
}

TEST_F(WldInputTest, OtherwiseTheOnlyWldWithABspTree) {
    const std::string path = Write("zone.s3d", test::ZoneArchive().Build());
    const WldInput input = ResolveWldInput(path);
    ASSERT_TRUE(input.ok()) << input.error.message;
    EXPECT_EQ(input.displayName, path + ":zone.wld");
    EXPECT_EQ(input.bytes, test::ZoneWld());

    // An archive is told by its magic: here one named like a WLD file.
    const std::string disguised = Write("gfaydark.wld", ArchiveWriter()
                                                            .Add("objects.wld", test::TreelessWld())
                                                            .Add("a.wld", test::ZoneWld())
                                                            .Build());
    const WldInput found = ResolveWldInput(disguised);
    ASSERT_TRUE(found.ok()) << found.error.message;
    // No entry is called gfaydark.wld, so the trees decide: objects.wld has none, which leaves
    // a.wld as the only choice.
    EXPECT_EQ(found.displayName, disguised + ":a.wld");
}

TEST_F(WldInputTest, NoSingleZoneWldIsAnErrorThatListsTheWldEntries) {
    struct Case {
        const char* what;
        ArchiveWriter writer;
        std::string message;  // after "PATH: "
    };
    // The error kind is the same in all three cases, and the message tells them apart: candidates
    // without a tree, too many with one, or no WLD entry at all. With two trees the list leaves
    // out b.wld, since it is not one of the entries in question.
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
        const WldInput input = ResolveWldInput(path);
        EXPECT_EQ(input.error.kind, ArchiveErrorKind::kNoZoneWld) << c.what;
        std::string expected = path + ": " + c.message;
        // Only the first two messages have the PATH:ENTRY hint, where the real path takes the
        // place of PATH; the third has nothing to replace.
        if (const size_t at = expected.find("PATH"); at != std::string::npos) {
            expected.replace(at, 4, path);
        }
        EXPECT_EQ(input.error.message, expected) << c.what;
        // A failed choice hands over no bytes, so a caller cannot load one of the candidates by
        // mistake.
        EXPECT_TRUE(input.bytes.empty()) << c.what;
    }
}

TEST_F(WldInputTest, ArchiveColonEntryNamesOneEntry) {
    const std::string path = Write("zone.s3d", test::ZoneArchive().Build());
    const WldInput objects = ResolveWldInput(path + ":OBJECTS.WLD");
    ASSERT_TRUE(objects.ok()) << objects.error.message;
    EXPECT_EQ(objects.displayName, path + ":objects.wld");
    // An entry that is named outright needs no BSP tree; that test serves only to choose among
    // entries when none is named.
    EXPECT_EQ(objects.bytes, test::TreelessWld());

    const WldInput missing = ResolveWldInput(path + ":lights.wld");
    EXPECT_EQ(missing.error.kind, ArchiveErrorKind::kNoSuchEntry);
    EXPECT_EQ(missing.error.message, path +
                                         ": no entry is named lights.wld; its WLD entries are "
                                         "zone.wld and objects.wld");
    // The entry exists, so this is a different error from the one before: its data is looked at,
    // and the message says what was found and where.
    const WldInput bitmap = ResolveWldInput(path + ":palette.bmp");
    EXPECT_EQ(bitmap.error.kind, ArchiveErrorKind::kNotAWld);
    EXPECT_EQ(bitmap.error.message,
              path + ": palette.bmp at offset 12 holds BMP data, not a WLD file");

    // The part before the colon must be an archive.
    const std::string wld = Write("plain.wld", test::ZoneWld());
    // The file plain.wld exists and can be read, so the error is about its kind and not about a
    // missing entry.
    EXPECT_EQ(ResolveWldInput(wld + ":zone.wld").error.kind, ArchiveErrorKind::kNotAnArchive);
}

TEST_F(WldInputTest, APlainFileIsItsBytes) {
    const std::string wld = Write("zone.wld", test::ZoneWld());
    const WldInput input = ResolveWldInput(wld);
    ASSERT_TRUE(input.ok());
    EXPECT_EQ(input.displayName, wld);
    EXPECT_FALSE(input.fromArchive);
    EXPECT_EQ(input.bytes, test::ZoneWld());

    // A file that exists under a name with a colon is that file.
    const std::string colon = Write("a:b.wld", test::ZoneWld());
    // Split at its last colon, this path would mean an entry b.wld in an archive called a, so the
    // whole path has to be tried as a file before it is split.
    EXPECT_EQ(ResolveWldInput(colon).bytes, test::ZoneWld());

    // Another kind of file: its header only, for the loader to refuse.
    const std::string text = Write("notes.s3d", std::vector<uint8_t>(1000, 'x'));
    const WldInput other = ResolveWldInput(text);
    ASSERT_TRUE(other.ok());
    // Of the 1000 bytes only the 28 of a header come back. That is enough for the loader to read
    // the magic, four times 'x' or 0x78787878, and to give the reason itself. The resolver reports
    // no error here, so a caller still has to check the load.
    EXPECT_EQ(other.bytes.size(), WldHeader::kBytes);
    WldFile file;
    EXPECT_FALSE(file.Load(other.bytes));
    EXPECT_EQ(file.report().reason, "not a WLD file: magic is 0x78787878");

    const WldInput missing = ResolveWldInput((dir_ / "absent.wld").string());
    EXPECT_EQ(missing.error.kind, ArchiveErrorKind::kCannotOpen);
    // The path stands in front, followed by the same text that WldFile gives for a file it cannot
    // open.
    EXPECT_EQ(missing.error.message,
              (dir_ / "absent.wld").string() + ": cannot open the file: No such file or directory");
}

TEST(HoldsBspTreeTest, WalksTheRecordHeaders) {
    EXPECT_TRUE(HoldsBspTree(test::ZoneWld()));
    EXPECT_FALSE(HoldsBspTree(test::TreelessWld()));
    EXPECT_FALSE(HoldsBspTree({}));
    std::vector<uint8_t> cut = test::ZoneWld();
    // The image that gave true above gives false once it is cut, so the answer depends on what the
    // bytes still hold, and the walk has to end with them.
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
