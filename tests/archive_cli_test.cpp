/*
 * Runs the list and extract commands on archives built in memory, and checks the return code, the
 * text on both streams and the files on disk. A test builds bytes with ArchiveWriter, Write puts
 * them in the temporary folder and hands back the path, and that path goes to List directly or to
 * Extract through the options from Extracting. The two string streams keep what earlier runs in
 * the same test wrote, so a test that compares the whole text of a second run clears the stream in
 * between. Written reads the output folder, so Extract or the test must have made it first.
 */
#include <gtest/gtest.h>

#include "archive/name_crc.h"
#include "cli/commands.h"
#include "tests/archive_fixture.h"

namespace veldmark {
namespace {

using ::testing::HasSubstr;

// " (N bytes)\n" of the sample zone's WLD, as extract reports it.
std::string WldBytes() {
    // The size is taken from the sample zone itself, so the expected text follows when the
    // generator's output grows or shrinks.
    return Format(" (%zu bytes)\n", test::ZoneWld().size());
}

// GoogleTest makes a new fixture object for each test, so the folder and both streams are not
// shared between tests.
class ArchiveCliTest : public ::testing::Test {
protected:
    // Returns the path as a string because the commands begin their lines with it, and the tests
    // build the expected text from the same string.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_ / name;
        test::WriteFileBytes(path, bytes);
        return path.string();
    }
    // With `entries` left empty, Extract takes the whole archive. The limits keep their defaults;
    // a test that needs others sets them on the result.
    cli::ExtractOptions Extracting(const std::string& archive,
                                   std::vector<std::string> entries = {}) {
        cli::ExtractOptions options;
        options.archive = archive;
        options.entries = std::move(entries);
        options.outDir = out().string();
        return options;
    }
    std::filesystem::path out() const { return dir_ / "out"; }
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        // Goes one level deep, so a subfolder counts as one name and its contents are not seen.
        // The iterator throws when the folder does not exist.
        for (const auto& file : std::filesystem::directory_iterator(out())) {
            names.push_back(file.path().filename().string());
        }
        // A directory is read in no fixed order. The sort is by byte value, which puts capitals
        // first: "Last.bmp" comes before "first.bmp".
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(ArchiveCliTest, LsListsEveryEntryWithItsSizesOffsetAndContent) {
    // Texture.BMP holds DDS bytes, so its row shows that the content column follows the first
    // bytes and not the extension.
    const std::string path = Write("zone.s3d", ArchiveWriter()
                                                   .Add("palette.bmp", test::BmpBytes(300))
                                                   .Add("Texture.BMP", test::DdsBytes(20))
                                                   .Add("zone.wld", test::ZoneWld())
                                                   .Build());
    // The stored sizes and later offsets depend on how well the data deflates, so they are read
    // back through Archive. The first offset is fixed at 12, right behind the header.
    Archive archive;
    ASSERT_TRUE(archive.Open(path).ok());
    const auto& e = archive.entries();
    EXPECT_EQ(cli::List({path}, out_, err_), 0);
    EXPECT_EQ(out_.str(), path + Format(": PFS archive version 0x00020000, 3 entries\n"
                                        "    inflated     stored     offset  content name\n"
                                        "         300 %10llu         12  BMP     palette.bmp\n"
                                        "          20 %10llu %10u  DDS     Texture.BMP\n"
                                        "%12zu %10llu %10u  WLD     zone.wld\n",
                                        static_cast<unsigned long long>(e[0].stored),
                                        static_cast<unsigned long long>(e[1].stored), e[1].offset,
                                        test::ZoneWld().size(),
                                        static_cast<unsigned long long>(e[2].stored), e[2].offset));
    EXPECT_EQ(err_.str(), "");
}

TEST_F(ArchiveCliTest, LsShowsWarningsAndGoesOnPastAFailedArchive) {
    ArchiveFile wrong;
    wrong.name = "a.bmp";
    wrong.bytes = test::BmpBytes(10);
    // A CRC that does not match the name gives a warning; the entry is still listed.
    wrong.crc = 1;
    const std::string warned = Write("warned.s3d", ArchiveWriter().Add(wrong).Build());
    const std::string unnamed =
        Write("old.s3d", ArchiveWriter().Version(0x10000).Add("a.bmp", test::BmpBytes(10)).Build());
    const std::string notOne = Write("zone.wld", test::ZoneWld());
    const std::string missing = (dir_ / "missing.s3d").string();

    // The file that is no archive comes first, so the later ones show that List goes on. One
    // failed path is enough for the result 1.
    EXPECT_EQ(cli::List({notOne, warned, missing, unnamed}, out_, err_), 1);
    // The whole text is compared, so the lines must come in the order of the arguments, and
    // old.s3d must add none. The expected magic is read as a little-endian word: the bytes 50 46
    // 53 20 spell "PFS ".
    EXPECT_EQ(err_.str(), notOne +
                              ": not a PFS archive: the magic at offset 4 is 0x00015500, not "
                              "0x20534650 (\"PFS \")\n" +
                              warned +
                              ": warning: a.bmp at offset 12: the index gives CRC 0x00000001, "
                              "the name's is 0xE09829A4\n" +
                              missing + ": cannot open the file: No such file or directory\n");
    EXPECT_THAT(out_.str(), HasSubstr(" BMP     a.bmp\n"));
    // This version carries no names, so the row shows the CRC instead. It is the value the warning
    // above gives for a.bmp.
    EXPECT_THAT(out_.str(), HasSubstr(" BMP     (CRC 0xE09829A4)\n"));
}

TEST_F(ArchiveCliTest, ExtractWritesEveryEntryOrThoseNamed) {
    const std::vector<uint8_t> zone = test::ZoneWld();
    const std::string path = Write("zone.s3d", ArchiveWriter()
                                                   .Add("palette.bmp", test::BmpBytes(300))
                                                   .Add("zone.wld", zone)
                                                   .Add("empty.txt", {})
                                                   .Build());
    EXPECT_EQ(cli::Extract(Extracting(path), out_, err_), 0) << err_.str();
    EXPECT_EQ(out_.str(), path + ":palette.bmp -> " + (out() / "palette.bmp").string() +
                              " (300 bytes)\n" + path + ":zone.wld -> " +
                              (out() / "zone.wld").string() + WldBytes() + path + ":empty.txt -> " +
                              (out() / "empty.txt").string() + " (0 bytes)\n");
    EXPECT_EQ(test::ReadFileText(out() / "zone.wld"), std::string(zone.begin(), zone.end()));
    EXPECT_EQ(test::ReadFileText(out() / "empty.txt"), "");

    // Named entries, in any case; an existing file is replaced; a missing name fails alone.
    test::WriteFileBytes(out() / "zone.wld", {1, 2, 3});
    // Removed so that the list of files at the end shows whether the second run wrote an entry it
    // was not asked for.
    std::filesystem::remove(out() / "palette.bmp");
    out_.str("");
    // ZONE.WLD and zone.wld are the same entry, and the output below has one line for it: an entry
    // named twice is written once.
    EXPECT_EQ(cli::Extract(Extracting(path, {"ZONE.WLD", "nothing.bmp", "zone.wld"}), out_, err_),
              1);
    EXPECT_EQ(err_.str(), path + ": no entry is named nothing.bmp\n");
    EXPECT_EQ(out_.str(), path + ":zone.wld -> " + (out() / "zone.wld").string() + WldBytes());
    EXPECT_EQ(test::ReadFileText(out() / "zone.wld"), std::string(zone.begin(), zone.end()));
    // empty.txt is left from the first run; Extract does not clear the folder.
    EXPECT_EQ(Written(), (std::vector<std::string>{"empty.txt", "zone.wld"}));
}

TEST_F(ArchiveCliTest, ExtractNeverWritesOutsideTheFolder) {
    const std::string hostileNames[] = {
        "../escape.bmp",
        "sub/inside.bmp",
        "/tmp/absolute.bmp",
        "a\\b.bmp",
        "C:drive.bmp",
        std::string("nul\0.bmp", 8),
        "..",
        ".",
    };
    ArchiveWriter writer;
    writer.Add("first.bmp", test::BmpBytes(10));
    for (const std::string& name : hostileNames) {
        writer.Add(name, test::BmpBytes(10));
    }
    // These two differ in case alone. The first is written and the second refused, since on a file
    // system that ignores case it would replace the first.
    writer.Add("Last.bmp", test::BmpBytes(10)).Add("LAST.BMP", test::BmpBytes(20));
    const std::string path = Write("hostile.s3d", writer.Build());
    // The folder is there beforehand, so sub/inside.bmp can be missing only because it was
    // refused, not because its folder was.
    std::filesystem::create_directories(out() / "sub");

    EXPECT_EQ(cli::Extract(Extracting(path), out_, err_), 1);
    EXPECT_EQ(Written(), (std::vector<std::string>{"Last.bmp", "first.bmp", "sub"}));
    EXPECT_TRUE(std::filesystem::is_empty(out() / "sub"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.bmp"));
    // Joining an absolute path to a folder with `/` gives the absolute path, so the file would
    // have landed here and not below `out`.
    EXPECT_FALSE(std::filesystem::exists("/tmp/absolute.bmp"));
    const std::string err = err_.str();
    const std::pair<std::string, const char*> refusals[] = {
        {"../escape.bmp", "it holds a path separator"},
        {"sub/inside.bmp", "it holds a path separator"},
        {"/tmp/absolute.bmp", "it holds a path separator"},
        {"a\\b.bmp", "it holds a path separator"},
        {"C:drive.bmp", "it holds a colon (a drive letter or a stream on Windows)"},
        {"nul\\x00.bmp", "it holds a NUL byte"},
        {"..", "it names a folder"},
        {".", "it names a folder"},
    };
    for (const auto& [name, why] : refusals) {
        EXPECT_THAT(err, HasSubstr(path + ": " + name + " at offset ")) << name;
        EXPECT_THAT(err, HasSubstr(std::string(": not written: ") + why +
                                   ", and could leave the output folder\n"))
            << name;
    }
    EXPECT_THAT(err, HasSubstr(": not written: an earlier entry of that name, in some case, "
                               "was\n"));
    // HasSubstr does not notice extra lines, so the total is fixed too.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 10);
    const std::string written = out_.str();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
}

TEST_F(ArchiveCliTest, ExtractNamesTheEntriesOfAnArchiveWithoutNamesByTheirCrc) {
    const std::string path = Write("old.s3d", ArchiveWriter()
                                                  .Version(0x10000)
                                                  .Add("a.bmp", test::BmpBytes(10))
                                                  .Add("zone.wld", test::ZoneWld())
                                                  .Add("b.bin", test::Content("xyz", 10))
                                                  .Build());
    EXPECT_EQ(cli::Extract(Extracting(path), out_, err_), 0) << err_.str();
    // The name is the CRC in eight hex digits and the extension comes from the content: "xyz"
    // matches no known kind and becomes .bin.
    std::vector<std::string> expected = {Format("%08x.bmp", NameCrc("a.bmp")),
                                         Format("%08x.wld", NameCrc("zone.wld")),
                                         Format("%08x.bin", NameCrc("b.bin"))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Written(), expected);
}

TEST_F(ArchiveCliTest, ExtractKeepsWithinItsInflateLimit) {
    const std::string path =
        Write("zone.s3d", ArchiveWriter().Add("zone.wld", test::ZoneWld()).Build());
    cli::ExtractOptions options = Extracting(path);
    // A hundred bytes less than the one entry needs, so it must fail.
    options.limits.inflateLimit = test::ZoneWld().size() - 100;
    EXPECT_EQ(cli::Extract(options, out_, err_), 1);
    EXPECT_THAT(err_.str(),
                HasSubstr(path + Format(": zone.wld at offset 12: inflating its %zu bytes would "
                                        "pass the inflate limit of %zu bytes",
                                        test::ZoneWld().size(), test::ZoneWld().size() - 100)));
    // No part of the file may be left behind. The folder itself must exist, or Written would
    // throw.
    EXPECT_TRUE(Written().empty());

    options.outDir.clear();
    // A missing output folder in the options gives 2, apart from the 1 of an entry that fails.
    EXPECT_EQ(cli::Extract(options, out_, err_), 2);
}

}  // namespace
}  // namespace veldmark
