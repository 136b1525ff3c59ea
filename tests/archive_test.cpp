#include "archive/archive.h"

#include <gtest/gtest.h>

#include "archive/name_crc.h"
#include "tests/archive_fixture.h"

namespace veldmark {
namespace {

using test::OpenBytes;
using ::testing::HasSubstr;

// 0x89A1897F is the check value of the unreflected CRC-32 with polynomial 0x04C11DB7, a start
// value of zero and no final inversion. The reflected CRC-32 of zlib gives 0xCBF43926 for the same
// digits, so it cannot take this one's place.
TEST(NameCrcTest, CheckValues) {
    const std::string digits = "123456789";
    EXPECT_EQ(PfsCrc(std::span(reinterpret_cast<const uint8_t*>(digits.data()), digits.size())),
              0x89A1897Fu);
    EXPECT_EQ(NameCrc("palette.bmp"), 0xF2D00EABu);
    // Case is folded before the sum is taken, so both spellings of a name must give one value.
    EXPECT_EQ(NameCrc("PALETTE.BMP"), 0xF2D00EABu);
    EXPECT_EQ(NameCrc("gfaydark.wld"), 0x5942C027u);
    EXPECT_EQ(PfsCrc({}), 0u);
}

// One layout for the round trip. The same five files go through each layout, so only the block
// count and the case of the names may differ in what the reader returns.
struct RoundTrip {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* what;
    // Inflated bytes per block; the last block of a file may hold fewer. Must not be zero, since
    // the test divides by it.
    uint32_t blockSize;
    bool upperCase;
    bool footer;
    uint32_t directoryCrc;
    bool indexFirst;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RoundTrip. Without it a failing case would print the raw bytes of the struct.
void PrintTo(const RoundTrip& trip, std::ostream* out) {
    *out << trip.what;
}

class ArchiveRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

// Entries are compared with the files by position, so the reader has to list them in the order
// they were added, whether the index comes first or last.
TEST_P(ArchiveRoundTripTest, EveryEntryComesBackWithItsNameAndContent) {
    const RoundTrip& trip = GetParam();
    auto name = [&](std::string text) {
        if (trip.upperCase) {
            for (char& c : text) {
                // toupper is undefined for negative values other than EOF, hence the step through
                // unsigned char.
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        return text;
    };
    // texture.bmp holds DDS data, so a reader that took the kind from the extension would fail
    // here. The empty file checks an entry that has no block to look into.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {name("palette.bmp"), test::BmpBytes(17460)},
        {name("texture.bmp"), test::DdsBytes()},
        {name("empty.txt"), {}},
        {name("zone.wld"), test::ZoneWld()},
        {name("odd.bin"), test::Content("xy", 3)},
    };
    ArchiveWriter writer;
    for (const auto& [fileName, bytes] : files) {
        writer.Add(fileName, bytes);
    }
    writer.BlockSize(trip.blockSize)
        .Footer(trip.footer)
        .DirectoryCrc(trip.directoryCrc)
        .IndexFirst(trip.indexFirst);
    const auto opened = OpenBytes(writer.Build());
    ASSERT_TRUE(opened->error.ok()) << opened->error.message;
    const Archive& archive = opened->archive;
    EXPECT_TRUE(archive.warnings().empty()) << testing::PrintToString(opened->Warnings());
    EXPECT_TRUE(archive.hasNames());
    // A wrong count ends the test, because the loop below indexes the entries by position in
    // files.
    ASSERT_EQ(archive.entries().size(), files.size());

    const ContentKind kinds[] = {ContentKind::kBmp, ContentKind::kDds, ContentKind::kOther,
                                 ContentKind::kWld, ContentKind::kOther};
    for (size_t i = 0; i < files.size(); ++i) {
        const ArchiveEntry& entry = archive.entries()[i];
        EXPECT_EQ(entry.name, files[i].first);
        EXPECT_EQ(entry.crc, NameCrc(files[i].first));
        EXPECT_EQ(entry.size, files[i].second.size());
        EXPECT_EQ(entry.content, kinds[i]) << entry.name;
        // Rounds up: 17460 bytes make 3 blocks of 8192, 18 of 1000 and 17460 of 1. The empty file
        // makes 0 blocks and must still inflate to nothing.
        EXPECT_EQ(entry.blocks, (files[i].second.size() + trip.blockSize - 1) / trip.blockSize);
        EXPECT_TRUE(entry.damage.ok()) << entry.damage.message;
        EXPECT_EQ(test::Inflated(archive, entry), files[i].second) << entry.name;
    }
    // Names are found in any case.
    EXPECT_EQ(archive.Find("Zone.WLD"), &archive.entries()[3]);
    // A name has to match in full; a prefix finds nothing.
    EXPECT_EQ(archive.Find("zone.wl"), nullptr);
}

// Block sizes run from a single byte to kMaxBlockBytes, with 1000 as one that is no power of two.
// Both directory CRCs and both places of the index appear, and none of these layouts may raise a
// warning.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ArchiveRoundTripTest,
    ::testing::Values(RoundTrip{"usual", 8192, false, true, Archive::kDirectoryCrc, false},
                      RoundTrip{"upper", 8192, true, true, Archive::kDirectoryCrc, false},
                      RoundTrip{"tiny", 1, false, false, Archive::kDirectoryCrc, false},
                      RoundTrip{"odd", 1000, true, false, Archive::kOtherDirectoryCrc, false},
                      RoundTrip{"largest", Archive::kMaxBlockBytes, false, true,
                                Archive::kOtherDirectoryCrc, true},
                      RoundTrip{"indexFirst", 4096, false, false, Archive::kDirectoryCrc, true}),
    [](const auto& info) { return std::string(info.param.what); });

// In this version missing names are normal, so they bring no warning, while a version two archive
// without a directory gets kNoDirectory.
TEST(ArchiveTest, VersionOneHasNoNamesAndListsByCrc) {
    const auto opened =
        OpenBytes(ArchiveWriter().Version(0x10000).Add("a.bmp", test::BmpBytes(100)).Build());
    ASSERT_TRUE(opened->error.ok()) << opened->error.message;
    const Archive& archive = opened->archive;
    EXPECT_TRUE(archive.warnings().empty());
    EXPECT_FALSE(archive.hasNames());
    ASSERT_EQ(archive.entries().size(), 1u);
    const ArchiveEntry& entry = archive.entries()[0];
    EXPECT_EQ(entry.name, "");
    EXPECT_EQ(entry.crc, NameCrc("a.bmp"));
    EXPECT_EQ(entry.content, ContentKind::kBmp);
    // Without a name, Place falls back to the index position and the CRC. Offset 12 is the first
    // byte after the header, whose last word is the version at offset 8.
    EXPECT_EQ(archive.Place(entry), "index entry 0 (CRC 0xE09829A4) at offset 12");
    EXPECT_EQ(test::Inflated(archive, entry), test::BmpBytes(100));
    // The entry's name is the empty string, yet looking for an empty string must not find it:
    // unnamed entries stay out of the lookup.
    EXPECT_EQ(archive.Find(""), nullptr);
}

// Compares what the reader works out from the image with what the writer noted while laying it
// out.
TEST(ArchiveTest, StoredBytesAndOffsetsFollowTheBlocks) {
    ArchiveLayout layout;
    const auto opened = OpenBytes(test::ZoneArchive().Build(&layout));
    ASSERT_TRUE(opened->error.ok());
    const auto& entries = opened->archive.entries();
    ASSERT_EQ(entries.size(), layout.entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].offset, layout.entries[i].data);
        uint64_t stored = 0;
        for (const ArchiveLayout::Block& block : layout.entries[i].blocks) {
            // Each block is an 8 byte header followed by its deflated bytes, and stored counts
            // both.
            stored += 8 + block.deflated;
        }
        EXPECT_EQ(entries[i].stored, stored);
        EXPECT_EQ(entries[i].blocks, layout.entries[i].blocks.size());
    }
}

TEST(ArchiveTest, EntriesThatShareTheirDataAreReadOnce) {
    // Two names for one bitmap, as a writer that stores equal files once would make them.
    ArchiveLayout layout;
    std::vector<uint8_t> image = ArchiveWriter()
                                     .Add("one.bmp", test::BmpBytes(20000))
                                     .Add("two.bmp", test::BmpBytes(20000))
                                     .Build(&layout);
    // The word at byte 4 of an index record is the offset of the entry's data. Pointing the second
    // record at the first entry's data leaves the second copy in the image with no record naming
    // it.
    PutWord(image, layout.entries[1].record + 4, static_cast<uint32_t>(layout.entries[0].data));
    const auto opened = OpenBytes(image);
    ASSERT_TRUE(opened->error.ok());
    const auto& entries = opened->archive.entries();
    ASSERT_EQ(entries.size(), 2u);
    // Both name the first data; the directory pairs names with entries in data order.
    EXPECT_EQ(entries[0].offset, entries[1].offset);
    EXPECT_EQ(test::Inflated(opened->archive, entries[0]), test::BmpBytes(20000));
    EXPECT_EQ(test::Inflated(opened->archive, entries[1]), test::BmpBytes(20000));
}

TEST(ArchiveTest, EntriesThatShareTheirDataKeepTheirNamesAndTheirDamage) {
    // The second entry names the first one's data with a size its blocks do not make. Names
    // follow the directory whichever order the CRCs give the index.
    for (const auto& [first, second] : {std::pair("one.bmp", "two.bmp"), {"two.bmp", "one.bmp"}}) {
        ArchiveLayout layout;
        std::vector<uint8_t> image = ArchiveWriter()
                                         .Add(first, test::BmpBytes(20000))
                                         .Add(second, test::BmpBytes(19000))
                                         .Build(&layout);
        PutWord(image, layout.entries[1].record + 4, static_cast<uint32_t>(layout.entries[0].data));
        const auto opened = OpenBytes(image);
        ASSERT_TRUE(opened->error.ok());
        const Archive& archive = opened->archive;
        EXPECT_TRUE(archive.warnings().empty()) << testing::PrintToString(opened->Warnings());
        ASSERT_NE(archive.Find(first), nullptr);
        EXPECT_EQ(test::Inflated(archive, *archive.Find(first)), test::BmpBytes(20000)) << first;
        // The damage is already on the entry once the archive is open. In blocks of 8192 the data
        // adds up to 8192, 16384 and then 20000 bytes, so block 2 is the first to pass 19000. The
        // first entry shares those blocks but declares 20000, so it still inflates.
        const ArchiveEntry& damaged = *archive.Find(second);
        EXPECT_EQ(damaged.size, 19000u);
        EXPECT_EQ(damaged.damage.message,
                  std::string("test.s3d: ") + second +
                      " at offset 12: its blocks 0 to 2 inflate to 20000 bytes, more than its "
                      "19000");
    }
}

// One faulty image and the single warning it has to give.
struct WarningCase {
    const char* what;
    ArchiveWriter writer;
    ArchiveWarningKind kind;
    // How often the fault occurs, not how many lines are kept: two surplus names count 2 but share
    // one line.
    uint64_t count;
    // A part of the warning's text, enough to tell the place and the numbers.
    std::string line;
};

TEST(ArchiveTest, WarningsNameWhatIsWrongAndWhere) {
    ArchiveFile wrongCrc;
    wrongCrc.name = "b.bmp";
    wrongCrc.bytes = test::BmpBytes(10);
    // Set by hand to differ from the name's CRC, which the writer would otherwise have no reason
    // to contradict.
    wrongCrc.crc = 0x12345678;
    // Makes a fresh writer for each case, so that no switch carries over to the next.
    const auto two = [] {
        return ArchiveWriter().Add("a.bmp", test::BmpBytes(10)).Add("b.bmp", test::BmpBytes(10));
    };
    // The offsets in the texts follow from the directory's form: a 4 byte count, then for each
    // name a 4 byte length and the name with its closing zero. Two names of 5 letters take 4 + 10
    // + 10 = 24 bytes, so a declared third name, number 2 counting from 0, would start at 24,
    // right at the end. A count of 4294967295 has to end in the same single warning.
    const WarningCase cases[] = {
        {"crc", ArchiveWriter().Add("a.bmp", test::BmpBytes(10)).Add(wrongCrc),
         ArchiveWarningKind::kCrcMismatch, 1, ": the index gives CRC 0x12345678, the name's is 0x"},
        {"too few", two().DirectoryNames({"a.bmp"}), ArchiveWarningKind::kTooFewNames, 1,
         "holds 1 names for 2 entries: index entry"},
        {"too many", two().DirectoryNames({"a.bmp", "b.bmp", "c.bmp", "d.bmp"}),
         ArchiveWarningKind::kTooManyNames, 2,
         "holds 4 names for 2 entries: \"c.bmp\" and the names after it are left out (2 names "
         "without an entry in all)"},
        {"no directory", two().Directory(false), ArchiveWarningKind::kNoDirectory, 1,
         "the index lists no name directory"},
        {"count beyond the records", two().DirectoryCount(3), ArchiveWarningKind::kBadDirectory, 1,
         "name 2 at offset 24 of its 24 bytes lies past its end; the directory declares 3 "
         "names"},
        {"unterminated", two().DirectoryCount(0xFFFFFFFF), ArchiveWarningKind::kBadDirectory, 1,
         "the directory declares 4294967295 names"},
        {"duplicate",
         ArchiveWriter().Add("a.bmp", test::BmpBytes(10)).Add("A.BMP", test::BmpBytes(10)),
         ArchiveWarningKind::kDuplicateName, 1,
         ": the entry at offset 12 has that name too; Find gives that one"},
        {"version", two().Version(0x30000), ArchiveWarningKind::kUnknownVersion, 1,
         "version 0x00030000 at offset 8 is neither 0x00010000 nor 0x00020000"},
    };
    for (const WarningCase& c : cases) {
        const auto opened = OpenBytes(c.writer.Build());
        ASSERT_TRUE(opened->error.ok()) << c.what << ": " << opened->error.message;
        EXPECT_EQ(opened->archive.warnings().Count(c.kind), c.count) << c.what;
        // Exactly one line, so a fault must not set off further warnings; this also guards the
        // index 0 below.
        ASSERT_EQ(opened->archive.warnings().entries().size(), 1u)
            << c.what << ": " << testing::PrintToString(opened->Warnings());
        EXPECT_THAT(opened->Warnings()[0], HasSubstr(c.line)) << c.what;
        // Warnings are no failures: every entry still inflates.
        for (const ArchiveEntry& entry : opened->archive.entries()) {
            EXPECT_EQ(test::Inflated(opened->archive, entry), test::BmpBytes(10)) << c.what;
        }
    }
}

// Names are dealt out in data order, so the shortage falls on the entry stored last.
TEST(ArchiveTest, TooFewNamesLeaveTheLastEntriesUnnamed) {
    const auto opened = OpenBytes(ArchiveWriter()
                                      .Add("a.bmp", test::BmpBytes(10))
                                      .Add("b.bmp", test::BmpBytes(10))
                                      .DirectoryNames({"a.bmp"})
                                      .Build());
    ASSERT_TRUE(opened->error.ok());
    const auto& entries = opened->archive.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.bmp");
    EXPECT_EQ(entries[1].name, "");
    // Find goes by the directory's names; the index CRC alone does not bring the entry back.
    EXPECT_EQ(opened->archive.Find("b.bmp"), nullptr);
}

TEST(ArchiveTest, TheLimitCountsWhatIsInflatedBeforeAnythingIsAllocated) {
    const std::vector<uint8_t> image = test::ZoneArchive().Build();
    const auto roomy = OpenBytes(image);
    ASSERT_TRUE(roomy->error.ok());
    // The default is 256 MiB plus four times the size of the image.
    EXPECT_EQ(roomy->archive.inflateLimit(), (uint64_t{256} << 20) + 4 * image.size());
    const ArchiveEntry* zone = roomy->archive.Find("zone.wld");
    ASSERT_NE(zone, nullptr);
    // Open reads the first block of each entry, to tell its content.
    const uint64_t sniffed = roomy->archive.inflated();
    EXPECT_GT(sniffed, 0u);

    ArchiveOptions options;
    // Leaves room for what Open inflates and for zone.wld exactly once. The whole size is charged,
    // although Open has already inflated the entry's first block.
    options.inflateLimit = sniffed + zone->size;
    const auto tight = OpenBytes(image, options);
    ASSERT_TRUE(tight->error.ok()) << tight->error.message;
    const ArchiveEntry* entry = tight->archive.Find("zone.wld");
    EXPECT_EQ(test::Inflated(tight->archive, *entry), test::ZoneWld());
    std::vector<uint8_t> bytes;
    // The count now equals the limit, so the second call must fail, and its message gives the same
    // number as the limit and as the amount inflated before.
    const ArchiveError again = tight->archive.Inflate(*entry, bytes);
    EXPECT_EQ(again.kind, ArchiveErrorKind::kLimitExceeded);
    EXPECT_EQ(again.message,
              std::string("test.s3d: zone.wld at offset ") + std::to_string(entry->offset) +
                  ": inflating its " + std::to_string(entry->size) +
                  " bytes would pass the inflate limit of " + std::to_string(options.inflateLimit) +
                  " bytes (" + std::to_string(options.inflateLimit) + " inflated before)");
    EXPECT_TRUE(bytes.empty());
    // The other entries are still there to be read, within what is left: none here.
    EXPECT_EQ(tight->archive.Inflate(*tight->archive.Find("palette.bmp"), bytes).kind,
              ArchiveErrorKind::kLimitExceeded);
}

TEST(ArchiveTest, ThreadsMakeTheSameBytes) {
    // In blocks of 8192 this is 101 blocks, the last with 17 bytes. None of the thread counts
    // above 1 divides 101, so the shares are uneven.
    const std::vector<uint8_t> big = test::Content("BM", 100 * 8192 + 17);
    const std::vector<uint8_t> image = ArchiveWriter().Add("big.bmp", big).Build();
    for (const unsigned threads : {1u, 2u, 3u, 8u, 64u}) {
        ArchiveOptions options;
        options.threads = threads;
        const auto opened = OpenBytes(image, options);
        ASSERT_TRUE(opened->error.ok());
        EXPECT_EQ(test::Inflated(opened->archive, opened->archive.entries()[0]), big) << threads;
    }
}

TEST(ArchiveTest, RoomThatIsNotClearedIsFilledWholeOrRefused) {
    const std::vector<uint8_t> big = test::Content("BM", 3 * 8192 + 5);
    const auto opened = OpenBytes(ArchiveWriter().Add("big.bmp", big).Build());
    ASSERT_TRUE(opened->error.ok());
    const ArchiveEntry& entry = opened->archive.entries()[0];
    // Bytes that are not the entry's, where it goes: each must be written.
    std::vector<uint8_t> room(big.size(), 0xA5);
    ASSERT_TRUE(opened->archive.Inflate(entry, std::span(room)).ok());
    EXPECT_EQ(room, big);
    for (const size_t size : {big.size() - 1, big.size() + 1, size_t{0}}) {
        std::vector<uint8_t> wrong(size, 0xA5);
        const uint64_t before = opened->archive.inflated();
        const ArchiveError error = opened->archive.Inflate(entry, std::span(wrong));
        EXPECT_EQ(error.kind, ArchiveErrorKind::kSizeDiffers) << size;
        EXPECT_EQ(error.message, "test.s3d: big.bmp at offset 12: its " +
                                     std::to_string(big.size()) + " bytes do not fit the room of " +
                                     std::to_string(size) + " given for them");
        EXPECT_EQ(opened->archive.inflated(), before) << "nothing is taken from the limit";
        EXPECT_EQ(wrong, std::vector<uint8_t>(size, 0xA5)) << size;
    }
}

// Open inflates only first blocks, so this damage goes unseen until Inflate. With several threads
// block 90 may be found first; the error must still name the lowest damaged block, or messages
// would change from run to run.
TEST(ArchiveTest, TheFirstDamagedBlockIsNamedWhateverThreadFindsIt) {
    ArchiveLayout layout;
    std::vector<uint8_t> image =
        ArchiveWriter().Add("big.bmp", test::Content("BM", 100 * 8192)).Build(&layout);
    // Blocks 40 and 90 lose a byte of their stream's checksum.
    for (const size_t block : {40u, 90u}) {
        const ArchiveLayout::Block& damaged = layout.entries[0].blocks[block];
        // Skips the 8 byte header and lands on the last byte of the zlib stream, part of its
        // Adler-32 checksum. The data itself inflates in full and only the final check fails.
        image[damaged.header + 8 + damaged.deflated - 1] ^= 0xFF;
    }
    ArchiveOptions options;
    options.threads = 4;
    const auto opened = OpenBytes(image, options);
    ASSERT_TRUE(opened->error.ok());
    std::vector<uint8_t> bytes;
    const ArchiveError error = opened->archive.Inflate(opened->archive.entries()[0], bytes);
    EXPECT_EQ(error.kind, ArchiveErrorKind::kInflateFailed);
    EXPECT_EQ(error.message, "test.s3d: big.bmp at offset 12: block 40 at offset " +
                                 std::to_string(layout.entries[0].blocks[40].header) +
                                 ": its zlib stream is damaged");
    // A failed Inflate leaves no partial content behind, even though 98 of the blocks are intact.
    EXPECT_TRUE(bytes.empty());
}

TEST(ArchiveTest, OpensFilesAndViewsAlike) {
    const std::vector<uint8_t> image = test::ZoneArchive().Build();
    test::TempDir dir;
    test::WriteFileBytes(dir / "zone.s3d", image);
    Archive fromFile;
    ASSERT_TRUE(fromFile.Open(dir / "zone.s3d").ok());
    // A file goes by its full path in name() and in messages, a view by the name it is given.
    EXPECT_EQ(fromFile.name(), (dir / "zone.s3d").string());
    Archive view;
    ASSERT_TRUE(view.OpenView(image, "view.s3d").ok());
    ASSERT_EQ(fromFile.entries().size(), view.entries().size());
    for (size_t i = 0; i < view.entries().size(); ++i) {
        EXPECT_EQ(test::Inflated(fromFile, fromFile.entries()[i]),
                  test::Inflated(view, view.entries()[i]));
    }
    // An archive moves with the bytes it keeps.
    Archive moved = std::move(fromFile);
    EXPECT_EQ(test::Inflated(moved, *moved.Find("zone.wld")), test::ZoneWld());

    Archive missing;
    const ArchiveError error = missing.Open(dir / "absent.s3d");
    EXPECT_EQ(error.kind, ArchiveErrorKind::kCannotOpen);
    EXPECT_EQ(error.message,
              (dir / "absent.s3d").string() + ": cannot open the file: No such file or directory");
    test::WriteFileBytes(dir / "zone.wld", test::ZoneWld());
    // The same object is opened again after a failure, this time on a file that exists but is no
    // archive, and is still empty afterwards.
    EXPECT_EQ(missing.Open(dir / "zone.wld").kind, ArchiveErrorKind::kNotAnArchive);
    EXPECT_TRUE(missing.entries().empty());
}

// Both archives are built from the same input, so the two entries hold the same values. The
// refusal has to rest on which archive the entry belongs to, not on its fields.
TEST(ArchiveTest, AnEntryOfAnotherArchiveIsRefused) {
    const auto one = OpenBytes(test::ZoneArchive().Build());
    const auto other = OpenBytes(test::ZoneArchive().Build());
    std::vector<uint8_t> bytes;
    EXPECT_EQ(one->archive.Inflate(other->archive.entries()[0], bytes).kind,
              ArchiveErrorKind::kNoSuchEntry);
}

}  // namespace
}  // namespace veldmark
