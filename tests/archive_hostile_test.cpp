// Archives made to break the reader: each must end in clear lines that name the archive, the
// entry and the offset, leave the other entries readable, and stay within 256 MiB plus four
// times the archive's size.
#include <gtest/gtest.h>

#include <chrono>

#include "archive/archive.h"
#include "cli/commands.h"
#include "tests/archive_fixture.h"

namespace veldmark {
namespace {

using test::OpenBytes;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The files of the hostile archives, in the order they are added.
struct Original {
    std::string name;
    std::vector<uint8_t> bytes;
};

// The order matters: tests use the same index here, in the layout's entries and in the opened
// archive's entries. Each call builds the files again with the same contents.
std::vector<Original> Originals() {
    return {{"palette.bmp", test::BmpBytes(17460)},
            {"zone.wld", test::ZoneWld()},
            {"texture.bmp", test::DdsBytes(3000)},
            {"objects.wld", test::TreelessWld()}};
}

// Small blocks by default, so that there are many places to cut: at 1024 bytes the palette takes
// 18 blocks, 17 full ones and one of 52 bytes. Tests that name single blocks pass 8192, which
// splits it into 8192, 8192 and 1076.
ArchiveWriter Writer(uint32_t blockSize = 1024) {
    ArchiveWriter writer;
    for (const Original& file : Originals()) {
        writer.Add(file.name, file.bytes);
    }
    writer.BlockSize(blockSize);
    return writer;
}

// Opens `image` and inflates every entry: each one comes back whole or fails with a line that
// names the archive and an offset. Returns how many came back whole (with or without their
// names, which are lost with the directory).
size_t ReadEverything(const std::vector<uint8_t>& image, const std::string& what) {
    const auto opened = OpenBytes(image);
    // A refused archive must explain itself in one line and offer no entries. Nothing came back
    // whole, hence 0.
    if (!opened->error.ok()) {
        EXPECT_THAT(opened->error.message, StartsWith("test.s3d: ")) << what;
        EXPECT_EQ(opened->error.message.find('\n'), std::string::npos) << what;
        EXPECT_TRUE(opened->archive.entries().empty()) << what;
        return 0;
    }
    size_t whole = 0;
    const std::vector<Original> originals = Originals();
    for (const ArchiveEntry& entry : opened->archive.entries()) {
        std::vector<uint8_t> bytes;
        const ArchiveError error = opened->archive.Inflate(entry, bytes);
        if (!error.ok()) {
            EXPECT_THAT(error.message, StartsWith("test.s3d: ")) << what;
            EXPECT_THAT(error.message, HasSubstr(" at offset ")) << what;
            EXPECT_EQ(error.message.find('\n'), std::string::npos) << what;
            // A failed Inflate leaves the output empty, even when earlier blocks of the entry were
            // sound.
            EXPECT_TRUE(bytes.empty()) << what;
            continue;
        }
        // Files are told apart by their bytes, as names may be gone. The four contents differ, so
        // an entry adds at most one. An entry that inflates without error to something else, as a
        // patched size may cause, is simply not counted.
        for (const Original& original : originals) {
            if (original.bytes == bytes) {
                ++whole;
            }
        }
    }
    return whole;
}

TEST(ArchiveHostileTest, EveryCutAtABlockBoundaryLeavesTheEntriesBeforeIt) {
    for (const bool indexFirst : {false, true}) {
        ArchiveLayout layout;
        const std::vector<uint8_t> image = Writer().IndexFirst(indexFirst).Build(&layout);
        std::vector<size_t> cuts;
        for (const ArchiveLayout::Entry& entry : layout.entries) {
            for (const ArchiveLayout::Block& block : entry.blocks) {
                // Four cuts for each block: before its header, between the two length words, after
                // the header, and after the deflated bytes. The last one is also the start of
                // whatever follows.
                cuts.insert(cuts.end(), {block.header, block.header + 4, block.header + 8,
                                         block.header + 8 + block.deflated});
            }
        }
        for (const size_t cut : cuts) {
            // Keeps the bytes before `cut`, so a block that ends exactly at `cut` is still
            // complete.
            const std::vector<uint8_t> cutImage(image.begin(),
                                                image.begin() + static_cast<ptrdiff_t>(cut));
            const std::string what = Format("cut at %zu%s", cut, indexFirst ? ", index first" : "");
            const size_t whole = ReadEverything(cutImage, what);
            // With the index last, each of these cuts lies before it, so the header points past
            // the end and the archive is refused as a whole.
            if (!indexFirst) {
                EXPECT_EQ(whole, 0u) << what << ": the index is gone";
                continue;
            }
            // Every entry that ends by the cut is read; the one it cuts is damaged.
            size_t before = 0;
            for (const ArchiveLayout::Entry& entry : layout.entries) {
                const ArchiveLayout::Block& last = entry.blocks.back();
                // An entry survives when its last block ends by the cut: header offset, 8 header
                // bytes and the deflated bytes. A cut at the zone's first header therefore gives
                // 1, the palette alone.
                before += last.header + 8 + last.deflated <= cut ? 1 : 0;
            }
            EXPECT_EQ(whole, before) << what;
        }
    }
}

TEST(ArchiveHostileTest, EveryCutOfTheHeaderAndIndexIsRefusedInOneLine) {
    ArchiveLayout layout;
    const std::vector<uint8_t> image = Writer().Build(&layout);
    for (size_t cut = 0; cut < image.size(); ++cut) {
        // Tries 0 to 12, then jumps from 13 to the start of the index and goes on byte by byte to
        // the end.
        if (cut > 12 && cut < layout.index) {
            cut = layout.index;  // the data's cuts are the test above
        }
        const std::vector<uint8_t> cutImage(image.begin(),
                                            image.begin() + static_cast<ptrdiff_t>(cut));
        const auto opened = OpenBytes(cutImage);
        // The limits follow the layout: 12 bytes of header, 4 of entry count, then five records of
        // 12 bytes, 60 in all, for the four files and the directory. A cut at exactly 12 has a
        // full header whose index offset lies outside the file. With the records complete, the
        // archive opens even though the footer is cut.
        const ArchiveErrorKind expected =
            cut < 12                      ? ArchiveErrorKind::kShortHeader
            : cut < layout.index + 4      ? ArchiveErrorKind::kIndexOutsideFile
            : cut < layout.index + 4 + 60 ? ArchiveErrorKind::kCountTooLarge
                                          : ArchiveErrorKind::kNone;  // only the footer is cut
        EXPECT_EQ(opened->error.kind, expected) << cut << ": " << opened->error.message;
    }
    const auto tooShort = OpenBytes(std::vector<uint8_t>(image.begin(), image.begin() + 5));
    EXPECT_EQ(tooShort->error.message,
              "test.s3d: the file is 5 bytes long, shorter than the 12-byte PFS header");
    // Drops the 9 bytes of the footer and one record of 12, so four of the five declared records
    // remain.
    std::vector<uint8_t> countCut(image.begin(), image.end() - 9 - 12);
    EXPECT_EQ(OpenBytes(countCut)->error.message,
              Format("test.s3d: the index at offset %zu declares 5 entries, the file has room "
                     "for 4",
                     layout.index));
}

// Every length, offset and count word of the archive at its largest values, and at 0.
class ArchiveLayoutTest : public ::testing::TestWithParam<bool> {};

TEST_P(ArchiveLayoutTest, EveryWordAtItsExtremes) {
    ArchiveLayout layout;
    const std::vector<uint8_t> image = Writer().IndexFirst(GetParam()).Build(&layout);
    // The word at offset 4, the magic, is left out. The word at the start of the index is the
    // entry count.
    std::vector<std::pair<size_t, std::string>> words = {
        {0, "index offset"}, {8, "version"}, {layout.index, "index count"}};
    // Adds the words of one entry: CRC, offset and size from its 12-byte index record, then the
    // deflated and inflated lengths that head each of its blocks.
    auto addEntry = [&](const ArchiveLayout::Entry& entry, const std::string& name) {
        words.emplace_back(entry.record, name + " crc");
        words.emplace_back(entry.record + 4, name + " offset");
        words.emplace_back(entry.record + 8, name + " size");
        for (size_t b = 0; b < entry.blocks.size(); ++b) {
            words.emplace_back(entry.blocks[b].header,
                               Format("%s block %zu deflated", name.c_str(), b));
            words.emplace_back(entry.blocks[b].header + 4,
                               Format("%s block %zu inflated", name.c_str(), b));
        }
    };
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        addEntry(layout.entries[i], Originals()[i].name);
    }
    // The layout keeps the directory apart from the entries, so it needs its own call. It is
    // present because Writer does not turn it off.
    addEntry(*layout.directory, "directory");
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [at, field] : words) {
        // Zero, the largest signed and the largest unsigned 32-bit value. The last two make sums
        // of offset and length overflow if they are done in 32 bits.
        for (const uint32_t value : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            // A new copy for each value, so that just one word is wrong at a time.
            std::vector<uint8_t> patched = image;
            PutWord(patched, at, value);
            // The count is not used, since it depends on the word. What matters are the checks
            // inside: a clear message or a clean read for each entry.
            ReadEverything(patched, Format("%s = 0x%08X", field.c_str(), value));
        }
    }
    // One time limit for all the variants together. A huge count or length must be refused early,
    // not worked through.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Runs the test with false and true, and names the two runs IndexLast and IndexFirst instead of 0
// and 1.
INSTANTIATE_TEST_SUITE_P(IndexLastOrFirst, ArchiveLayoutTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "IndexFirst" : "IndexLast"; });

struct Damage {
    const char* what;
    // Changes a fresh copy of the image; the layout tells it where each word lies.
    std::function<void(std::vector<uint8_t>&, const ArchiveLayout&)> patch;
    const char* entry;  // the entry that fails
    ArchiveErrorKind kind;
    std::string message;  // after "test.s3d: ENTRY at offset N: "
};

TEST(ArchiveHostileTest, EachDamageEndsInOneLineAndSparesTheOtherEntries) {
    ArchiveLayout layout;
    const std::vector<uint8_t> image = Writer(8192).Build(&layout);
    const ArchiveLayout::Entry& palette = layout.entries[0];  // blocks of 8192, 8192, 1076
    const ArchiveLayout::Entry& zone = layout.entries[1];
    const ArchiveLayout::Entry& objects = layout.entries[3];  // the last data: moved, still last
    // The offset of a block's header as text, in the form the messages give it.
    auto header = [](const ArchiveLayout::Entry& entry, size_t block) {
        return std::to_string(entry.blocks[block].header);
    };
    // In each case one entry fails. Where only the palette's size changes, the walk over its
    // blocks finds out: at 16000, blocks 0 and 1 already give 16384; at 17461, one byte is still
    // wanted after block 2, so the walk looks for a block 3 where the zone's data begins.
    const Damage cases[] = {
        {"a block that inflates to more than it declares",
         [&](auto& bytes, auto&) {
             // The 192 bytes taken from block 1 are added to block 2: 8192 + 8000 + 1268 is still
             // 17460. The declared sizes add up, so the fault shows only when block 1 is inflated.
             PutWord(bytes, palette.blocks[1].header + 4, 8000);
             PutWord(bytes, palette.blocks[2].header + 4, 1076 + 192);
         },
         "palette.bmp", ArchiveErrorKind::kSizeDiffers,
         "block 1 at offset " + header(palette, 1) +
             " inflates to more than the 8000 bytes it declares"},
        {"a block that inflates to less than it declares",
         [&](auto& bytes, auto&) {
             // The same in the other direction: 8192 + 8300 + 968 = 17460, and block 1 comes out
             // 108 bytes short.
             PutWord(bytes, palette.blocks[1].header + 4, 8300);
             PutWord(bytes, palette.blocks[2].header + 4, 1076 - 108);
         },
         "palette.bmp", ArchiveErrorKind::kSizeDiffers,
         "block 1 at offset " + header(palette, 1) +
             " inflates to 8192 bytes, not the 8300 it declares"},
        {"blocks that add up to more than the entry's size",
         [&](auto& bytes, auto&) { PutWord(bytes, palette.record + 8, 16000); }, "palette.bmp",
         ArchiveErrorKind::kSizeDiffers,
         "its blocks 0 to 1 inflate to 16384 bytes, more than its 16000"},
        {"an entry larger than its blocks runs into the next entry",
         [&](auto& bytes, auto&) { PutWord(bytes, palette.record + 8, 17461); }, "palette.bmp",
         ArchiveErrorKind::kOverlappingData,
         "block 3 at offset " + std::to_string(zone.data) + " runs into the data of index entry"},
        {"a block whose bytes run into the next entry",
         [&](auto& bytes, auto&) {
             // One byte more is enough, because the zone's data follows directly behind the
             // palette's last block.
             PutWord(bytes, palette.blocks[2].header, palette.blocks[2].deflated + 1);
         },
         "palette.bmp", ArchiveErrorKind::kOverlappingData,
         "block 2 at offset " + header(palette, 2) + ": its " +
             std::to_string(palette.blocks[2].deflated + 1) +
             " deflated bytes run into the data of index entry"},
        {"a block that declares more than a block holds",
         [&](auto& bytes, auto&) { PutWord(bytes, zone.blocks[0].header + 4, 16385); }, "zone.wld",
         ArchiveErrorKind::kBadBlock,
         "block 0 at offset " + header(zone, 0) +
             " declares 16385 inflated bytes, more than the 16384 a block may hold"},
        {"a damaged stream",
         [&](auto& bytes, auto&) {
             // A zlib stream ends with a checksum of its data. Changing the last byte leaves the
             // deflated data as it was, and the checksum no longer fits.
             bytes[zone.blocks[1].header + 8 + zone.blocks[1].deflated - 1] ^= 0x55;
         },
         "zone.wld", ArchiveErrorKind::kInflateFailed,
         "block 1 at offset " + header(zone, 1) + ": its zlib stream is damaged"},
        {"an entry whose data begins inside the index",
         [&](auto& bytes, auto& l) {
             // Four bytes into the index is where its first record begins. The objects' data is
             // the one moved because it stays last, so the names still go to the right entries.
             PutWord(bytes, objects.record + 4, static_cast<uint32_t>(l.index + 4));
         },
         "objects.wld", ArchiveErrorKind::kOverlappingData,
         "its data begins inside the index, which takes offsets"},
        {"an entry whose data lies past the end of the file",
         [&](auto& bytes, auto& l) {
             PutWord(bytes, objects.record + 4, static_cast<uint32_t>(l.end + 100));
         },
         "objects.wld", ArchiveErrorKind::kBlockOutsideFile,
         "block 0 at offset " + std::to_string(layout.end + 100) + " lies past the file's end at "},
    };
    for (const Damage& c : cases) {
        std::vector<uint8_t> bytes = image;
        c.patch(bytes, layout);
        const auto opened = OpenBytes(bytes);
        // Damage inside an entry must not keep the archive from opening, or the other entries
        // would be lost with it.
        ASSERT_TRUE(opened->error.ok()) << c.what << ": " << opened->error.message;
        const Archive& archive = opened->archive;
        size_t failed = 0;
        for (const ArchiveEntry& entry : archive.entries()) {
            std::vector<uint8_t> inflated;
            // The same call reports damage found while opening and damage found while inflating,
            // so the cases need not say which it is.
            const ArchiveError error = archive.Inflate(entry, inflated);
            if (entry.name != c.entry) {
                EXPECT_TRUE(error.ok()) << c.what << ": " << error.message;
                continue;
            }
            ++failed;
            EXPECT_EQ(error.kind, c.kind) << c.what << ": " << error.message;
            // Place gives the "ENTRY at offset N" part. Only the start is compared, so a case may
            // leave out the end of its message.
            EXPECT_THAT(error.message,
                        StartsWith("test.s3d: " + archive.Place(entry) + ": " + c.message))
                << c.what;
        }
        // Catches a case in which the damaged entry is missing or has lost its name, as the checks
        // above would then be skipped.
        EXPECT_EQ(failed, 1u) << c.what;
    }
}

TEST(ArchiveHostileTest, OverlappingEntriesAreRefusedAndTheRestRead) {
    // The zone's index record points into the palette's data, at its second block.
    ArchiveLayout layout;
    std::vector<uint8_t> image = Writer(8192).Build(&layout);
    const uint32_t second = static_cast<uint32_t>(layout.entries[0].blocks[1].header);
    PutWord(image, layout.entries[1].record + 4, second);
    const auto opened = OpenBytes(image);
    ASSERT_TRUE(opened->error.ok());
    const Archive& archive = opened->archive;
    // Names go with data offsets: the zone's data now comes second.
    ASSERT_EQ(archive.entries().size(), 4u);
    // The palette still has the lowest offset, so it stays first. Its second block now lies where
    // the zone's data is said to begin, so the palette is refused although its own record is
    // unchanged.
    const ArchiveEntry& palette = archive.entries()[0];
    EXPECT_EQ(palette.damage.kind, ArchiveErrorKind::kOverlappingData);
    EXPECT_THAT(
        palette.damage.message,
        HasSubstr(Format("block 1 at offset %u runs into the data of index entry", second)));
    // The entry that points into the other's data is refused as well.
    EXPECT_FALSE(archive.entries()[1].damage.ok());
    // The last two keep their own offsets and are not touched by the overlap.
    EXPECT_EQ(test::Inflated(archive, archive.entries()[2]), Originals()[2].bytes);
    EXPECT_EQ(test::Inflated(archive, archive.entries()[3]), Originals()[3].bytes);
}

TEST(ArchiveHostileTest, AWalkStopsAtTheEndOfTheFileWhenTheNextDataLiesPastIt) {
    // The index first and the directory's data last: its walk runs on to the end of the
    // file, with the objects' data moved past it.
    ArchiveLayout layout;
    // Without a footer, the directory's data ends exactly at the end of the file.
    std::vector<uint8_t> image = Writer().IndexFirst(true).Footer(false).Build(&layout);
    const uint32_t listingSize = WordIn(image, layout.directory->record + 8);
    // The directory now claims one byte more than its single block holds, so the walk looks for
    // block 1 at the end of the file.
    PutWord(image, layout.directory->record + 8, listingSize + 1);
    // The next data after the directory now begins 100 bytes past the end. The walk must stop at
    // the file's end and not take this offset as its limit.
    PutWord(image, layout.entries[3].record + 4, static_cast<uint32_t>(layout.end + 100));
    const auto opened = OpenBytes(image);
    ASSERT_TRUE(opened->error.ok());
    // Losing the names is a warning, not an error: the archive still opens.
    ASSERT_EQ(opened->Warnings().size(), 1u);
    EXPECT_THAT(
        opened->Warnings()[0],
        HasSubstr(Format("block 1 at offset %zu lies past the file's end at %zu (the blocks "
                         "before it hold %u of the entry's %u bytes); the "
                         "entries have no names",
                         layout.end, layout.end, listingSize, listingSize + 1)));
    // Entries are in the order of their data, so the one moved past the end comes last.
    const ArchiveEntry& moved = opened->archive.entries().back();
    EXPECT_THAT(
        moved.damage.message,
        HasSubstr(Format("block 0 at offset %zu lies past the file's end", layout.end + 100)));
}

TEST(ArchiveHostileTest, ADamagedDirectoryLeavesTheEntriesUnnamedButReadable) {
    ArchiveLayout layout;
    std::vector<uint8_t> image = Writer().Build(&layout);
    const ArchiveLayout::Block& listing = layout.directory->blocks[0];
    // Changes the last byte of the stream's checksum, so the listing cannot be trusted and the
    // names are dropped.
    image[listing.header + 8 + listing.deflated - 1] ^= 0x55;
    const auto opened = OpenBytes(image);
    ASSERT_TRUE(opened->error.ok());
    EXPECT_EQ(opened->archive.warnings().Count(ArchiveWarningKind::kDirectoryUnreadable), 1u);
    // The record number is worked out from its offset: after the 4-byte count, records take 12
    // bytes each, so one at index + 52 is number (52 - 4) / 12 = 4.
    EXPECT_THAT(opened->Warnings()[0],
                HasSubstr(Format("the name directory (index entry %zu) at offset %zu: block 0 "
                                 "at offset %zu: its zlib stream is damaged",
                                 (layout.directory->record - layout.index - 4) / 12,
                                 layout.directory->data, listing.header)));
    EXPECT_FALSE(opened->archive.hasNames());
    ASSERT_EQ(opened->archive.entries().size(), 4u);
    // Without names the entries still come in the order of their data, which is the order the
    // files were added in.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(test::Inflated(opened->archive, opened->archive.entries()[i]),
                  Originals()[i].bytes);
    }
}

// A block of a megabyte of zeros deflates to about a kilobyte.
std::vector<uint8_t> Zeros(size_t size) {
    // Returns the zlib stream, not the zeros; `size` is what it inflates to.
    return Deflate(std::vector<uint8_t>(size, 0));
}

TEST(ArchiveHostileTest, DeflateBombsAreStoppedBeforeTheyInflate) {
    // Its header declares 8192 bytes, but the stream goes on to a megabyte. Inflating must stop as
    // soon as the declared size is passed.
    ArchiveFile producesMore;
    producesMore.name = "more.bmp";
    producesMore.blocks = {{RawBlock{Zeros(1 << 20), 8192}}};
    // Declares its megabyte truthfully. That is over the 16384 bytes a block may hold, so the
    // header alone is enough to refuse it.
    ArchiveFile declaresMore;
    declaresMore.name = "declares.bmp";
    declaresMore.blocks = {{RawBlock{Zeros(1 << 20), 1 << 20}}};
    // 20,000 blocks of 16 KiB zeros: 312 MiB from some 600 KiB, past the default limit.
    ArchiveFile many;
    many.name = "many.bmp";
    // Fills the list with 20,000 copies of one block. Each is within the limit for a block, so
    // just the total, 327680000 bytes, is too much.
    many.blocks.emplace(20000, RawBlock{Zeros(Archive::kMaxBlockBytes), Archive::kMaxBlockBytes});
    ArchiveWriter writer;
    writer.Add(producesMore).Add(declaresMore).Add(many).Add("palette.bmp", test::BmpBytes());
    const std::vector<uint8_t> image = writer.Build();
    // Four times the image adds less than 4 MiB to the limit of 256 MiB. Were the image much
    // larger, the limit would rise past the 312 MiB and the third entry would be let through.
    ASSERT_LT(image.size(), 1u << 20);

    // A lambda because it may run twice: once for the checks and once more while memory is
    // measured. A failed ASSERT leaves the lambda, not the test.
    auto run = [&image] {
        const auto opened = OpenBytes(image);
        ASSERT_TRUE(opened->error.ok());
        const Archive& archive = opened->archive;
        std::vector<uint8_t> bytes;
        const ArchiveError more = archive.Inflate(*archive.Find("more.bmp"), bytes);
        EXPECT_EQ(more.message,
                  "test.s3d: more.bmp at offset 12: block 0 at offset 12 inflates to more than "
                  "the 8192 bytes it declares");
        const ArchiveError declares = archive.Inflate(*archive.Find("declares.bmp"), bytes);
        EXPECT_EQ(declares.kind, ArchiveErrorKind::kBadBlock) << declares.message;
        const ArchiveError manyError = archive.Inflate(*archive.Find("many.bmp"), bytes);
        EXPECT_EQ(manyError.kind, ArchiveErrorKind::kLimitExceeded);
        EXPECT_THAT(manyError.message, HasSubstr("many.bmp at offset "));
        // The default limit, worked out here as 256 MiB plus four times the archive's size. The
        // uint64_t keeps the shift and the sum in 64 bits.
        EXPECT_THAT(manyError.message,
                    HasSubstr(": inflating its 327680000 bytes would pass the inflate limit of " +
                              std::to_string((uint64_t{256} << 20) + 4 * image.size())));
        // Read last from the same Archive: the three refusals must not have used up the limit or
        // left it unusable.
        EXPECT_EQ(test::Inflated(archive, *archive.Find("palette.bmp")), test::BmpBytes());
    };
    run();
    if (test::kMeasuresMemory) {
        // The bound on real memory is the same figure as the inflate limit.
        EXPECT_LE(test::PeakMemoryOf(run), (uint64_t{256} << 20) + 4 * image.size());
    }
}

TEST(ArchiveHostileTest, ManyEntriesOnOneBlockAreWalkedAndReadOnce) {
    // 50,000 index records that all name one block of 16 KiB: the walk and the first bytes are
    // shared, so Open stays quick and within the limit.
    ArchiveFile block;
    block.name = "one.bmp";
    block.blocks = {
        {RawBlock{Deflate(test::BmpBytes(Archive::kMaxBlockBytes)), Archive::kMaxBlockBytes}}};
    ArchiveLayout layout;
    // Made without directory and footer, so that the index can be cut off and replaced below
    // without anything behind it.
    std::vector<uint8_t> image =
        ArchiveWriter().Add(block).Directory(false).Footer(false).Build(&layout);
    const uint32_t data = static_cast<uint32_t>(layout.entries[0].data);
    // Drops the index with its single record; the block stays where it is. The resize after it
    // makes room for the new count and 12 bytes for each record.
    image.resize(layout.index);
    const uint32_t count = 50000;
    image.resize(image.size() + 4 + 12 * count);
    PutWord(image, layout.index, count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = layout.index + 4 + 12 * i;
        // A different number as CRC in each record. Offset and size are the same throughout.
        PutWord(image, at, i);
        PutWord(image, at + 4, data);
        PutWord(image, at + 8, Archive::kMaxBlockBytes);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto opened = OpenBytes(image);
    ASSERT_TRUE(opened->error.ok());
    EXPECT_EQ(opened->archive.entries().size(), count);
    // Opening inflates data to tell the content. The block is counted once, 16384 bytes, where
    // reading it for each record would come to 819200000.
    EXPECT_EQ(opened->archive.inflated(), Archive::kMaxBlockBytes);
    for (const ArchiveEntry& entry : opened->archive.entries()) {
        // An ASSERT, so that a failure ends the test at the first entry and does not repeat for
        // 50,000.
        ASSERT_EQ(entry.content, ContentKind::kBmp);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ArchiveHostileTest, TheCommandsGoOnPastADamagedEntry) {
    ArchiveLayout layout;
    std::vector<uint8_t> image = Writer(8192).Build(&layout);
    // The zone's second block is damaged (found when inflating), and the texture's first
    // declares too much (found when opening).
    const ArchiveLayout::Block& second = layout.entries[1].blocks[1];
    image[second.header + 8 + second.deflated - 1] ^= 0x55;
    // The texture is 3000 bytes in one block; 20000 is over the 16384 a block may declare.
    PutWord(image, layout.entries[2].blocks[0].header + 4, 20000);
    test::TempDir dir;
    const std::string path = (dir / "damaged.s3d").string();
    test::WriteFileBytes(path, image);

    std::ostringstream out;
    std::ostringstream err;
    // The result is 1 because of the texture, yet the listing goes on to objects.wld, which comes
    // after it.
    EXPECT_EQ(cli::List({path}, out, err), 1);
    EXPECT_THAT(out.str(), HasSubstr(" objects.wld\n"));
    EXPECT_THAT(err.str(), HasSubstr(path + ": texture.bmp at offset "));
    EXPECT_THAT(err.str(), HasSubstr("declares 20000 inflated bytes"));

    cli::ExtractOptions options;
    options.archive = path;
    options.outDir = (dir / "out").string();
    // Clears both streams so that the checks below see what Extract wrote and not List's lines.
    out.str("");
    err.str("");
    EXPECT_EQ(cli::Extract(options, out, err), 1);
    EXPECT_THAT(err.str(), HasSubstr(path + ": zone.wld at offset "));
    EXPECT_THAT(err.str(), HasSubstr(": its zlib stream is damaged\n"));
    EXPECT_THAT(err.str(), HasSubstr(path + ": texture.bmp at offset "));
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "palette.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "objects.wld"));
    // The zone's first block is sound, but no file may remain when a later block fails.
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "zone.wld"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "texture.bmp"));
    // objects.wld comes after both damaged entries, and its full size shows that it was written to
    // the end.
    EXPECT_EQ(test::ReadFileText(dir / "out" / "objects.wld").size(), test::TreelessWld().size());
}

}  // namespace
}  // namespace veldmark
