// The zone archive as the game ships it.
#include <gtest/gtest.h>

#include <set>

#include "archive/archive.h"
#include "archive/name_crc.h"
#include "archive/wld_input.h"
#include "cli/commands.h"
#include "tests/archive_fixture.h"

namespace veldmark {
namespace {

using ::testing::HasSubstr;

// Turns the text into bytes so that it compares with inflated entries. A char of 0x80 or more
// keeps its bits in the conversion to uint8_t.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    const std::string text = test::ReadFileText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(ArchiveCorpusTest, TheZoneArchiveListsItsFortyEntries) {
    VELDMARK_CORPUS_FILE(path, "zone.s3d");
    Archive archive;
    const ArchiveError error = archive.Open(path);
    ASSERT_TRUE(error.ok()) << error.message;
    EXPECT_EQ(archive.version(), 0x00020000u);
    EXPECT_TRUE(archive.warnings().empty()) << testing::PrintToString(archive.warnings().Lines());
    const auto& entries = archive.entries();
    // Must stop the test on failure, because the table below indexes up to entry 39.
    ASSERT_EQ(entries.size(), 40u);

    // The first and the last few, in the order of their data; every bitmap in between.
    struct Known {
        // Position in entries(). The table leaves gaps; the loop after it covers the entries
        // between with general rules.
        size_t at;
        const char* name;
        uint32_t crc;
        uint32_t offset;
        uint32_t size;
        uint64_t stored;
        ContentKind content;
    };
    // The rows that follow one another agree: 12 + 5169 = 5181, the offset of the second entry,
    // and 436690 + 1457443 = 1894133, where objects.wld begins.
    const Known known[] = {
        {0, "palette.bmp", 0xF2D00EAB, 12, 17460, 5169, ContentKind::kBmp},
        {1, "sfrg4.bmp", 0x8275DE11, 5181, 17464, 14166, ContentKind::kBmp},
        {3, "1dirtfloor.bmp", 0x8135CD07, 32915, 2102, 1789, ContentKind::kBmp},
        {36, "sgrass.bmp", 0x1ADA5908, 422016, 17464, 14674, ContentKind::kBmp},
        {37, "gfaydark.wld", 0x5942C027, 436690, 3186912, 1457443, ContentKind::kWld},
        {38, "objects.wld", 0x613159E6, 1894133, 886396, 305103, ContentKind::kWld},
        {39, "lights.wld", 0xDC771C49, 2199236, 14764, 3583, ContentKind::kWld},
    };
    for (const Known& k : known) {
        const ArchiveEntry& entry = entries[k.at];
        EXPECT_EQ(entry.name, k.name);
        EXPECT_EQ(entry.crc, k.crc) << k.name;
        EXPECT_EQ(entry.offset, k.offset) << k.name;
        EXPECT_EQ(entry.size, k.size) << k.name;
        EXPECT_EQ(entry.stored, k.stored) << k.name;
        EXPECT_EQ(entry.content, k.content) << k.name;
    }
    std::set<std::string> names;
    // The data begins behind the 12-byte header, and each entry must start where the last one
    // ended. This holds only if `stored` counts the block headers along with the deflated bytes.
    uint64_t end = 12;
    for (const ArchiveEntry& entry : entries) {
        EXPECT_TRUE(entry.damage.ok()) << entry.damage.message;
        EXPECT_EQ(entry.crc, NameCrc(entry.name)) << entry.name;
        EXPECT_EQ(entry.offset, end) << entry.name << " follows the entry before it";
        end = entry.offset + entry.stored;
        names.insert(entry.name);
        if (entry.name.ends_with(".bmp")) {
            EXPECT_EQ(entry.content, ContentKind::kBmp) << entry.name;
        }
    }
    // A set drops repeats, so 40 here means that no two entries share a name.
    EXPECT_EQ(names.size(), 40u);
    // 8192 bytes a block, the last of each entry fewer.
    EXPECT_EQ(entries[37].blocks, 390u);
}

TEST(ArchiveCorpusTest, TheZoneWldIsZoneWldByteForByte) {
    VELDMARK_CORPUS_FILE(archivePath, "zone.s3d");
    VELDMARK_CORPUS_FILE(wldPath, "zone.wld");
    Archive archive;
    ASSERT_TRUE(archive.Open(archivePath).ok());
    const ArchiveEntry* zone = archive.Find("GFAYDARK.WLD");
    ASSERT_NE(zone, nullptr);
    EXPECT_TRUE(test::Inflated(archive, *zone) == ReadBytes(wldPath));

    // The archive's own name is not the zone's: the only WLD with a BSP tree is taken.
    const Zone opened = OpenZone(archivePath.string(), {.withCompanions = false});
    ASSERT_TRUE(opened.opened()) << opened.error().message;
    EXPECT_EQ(opened.name(), archivePath.string() + ":gfaydark.wld");
    EXPECT_NE(opened.archive(), nullptr);
    const std::span<const uint8_t> image = opened.file().image();
    EXPECT_TRUE(std::vector<uint8_t>(image.begin(), image.end()) == ReadBytes(wldPath));
    const Zone lights = OpenZone(archivePath.string() + ":Lights.wld", {.withCompanions = false});
    ASSERT_TRUE(lights.opened()) << lights.error().message;
    EXPECT_EQ(lights.name(), archivePath.string() + ":lights.wld");
    EXPECT_TRUE(lights.loaded()) << lights.file().report().Describe();
    EXPECT_FALSE(HoldsBspTree(lights.file().image()));
}

TEST(ArchiveCorpusTest, ExtractWritesEveryEntry) {
    VELDMARK_CORPUS_FILE(archivePath, "zone.s3d");
    VELDMARK_CORPUS_FILE(wldPath, "zone.wld");
    test::TempDir dir;
    cli::ExtractOptions options;
    options.archive = archivePath.string();
    options.outDir = (dir / "out").string();
    std::ostringstream out;
    std::ostringstream err;
    // Stops here on failure, since the walk through the folder below needs it to exist.
    ASSERT_EQ(cli::Extract(options, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_THAT(out.str(),
                HasSubstr(archivePath.string() + ":gfaydark.wld -> " +
                          (dir / "out" / "gfaydark.wld").string() + " (3186912 bytes)\n"));

    Archive archive;
    ASSERT_TRUE(archive.Open(archivePath).ok());
    size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(dir / "out")) {
        ++files;
        const ArchiveEntry* entry = archive.Find(file.path().filename().string());
        // The entry is dereferenced on the next line, so an unknown file name must end the test.
        ASSERT_NE(entry, nullptr) << file.path();
        EXPECT_TRUE(ReadBytes(file.path()) == test::Inflated(archive, *entry)) << file.path();
    }
    // The loop checks the files that are there; the count shows that none is missing.
    EXPECT_EQ(files, 40u);
    // The loop compares against the same reader that wrote the files. This compares against a copy
    // of the zone kept outside the archive.
    EXPECT_TRUE(ReadBytes(dir / "out" / "gfaydark.wld") == ReadBytes(wldPath));
}

TEST(ArchiveCorpusTest, LsListsTheZoneArchive) {
    VELDMARK_CORPUS_FILE(archivePath, "zone.s3d");
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(cli::List({archivePath.string()}, out, err), 0);
    EXPECT_EQ(err.str(), "");
    // The sizes and offsets are literals from the shipped archive, the same ones the first test
    // checks through Archive.
    EXPECT_THAT(out.str(), HasSubstr(archivePath.string() +
                                     ": PFS archive version 0x00020000, 40 entries\n"
                                     "    inflated     stored     offset  content name\n"
                                     "       17460       5169         12  BMP     palette.bmp\n"));
    EXPECT_THAT(out.str(), HasSubstr("     3186912    1457443     436690  WLD     gfaydark.wld\n"));
}

}  // namespace
}  // namespace veldmark
