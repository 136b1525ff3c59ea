#include "wld/wld_file.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"
#include "tools/geometry_bodies.h"
#include "wld/fragments/data21.h"
#include "wld/fragments/data36.h"

namespace veldmark {
namespace {

using test::Load;

// A body that only names itself: enough for a DataWithName.
BodyWriter Named(int32_t name) {
    // The name is zero for none or the negative reference that WldBuilder::String returns; a
    // positive value makes the read fail. With this four-byte body a record takes 12 bytes. An
    // otherwise empty string table still holds the one byte of the empty text, so records stand at
    // offsets 29, 41 and 53, and three of them end at 65.
    BodyWriter body;
    body.I32(name);
    return body;
}

// Three records of a DataWithName, `declared` of them declared, with the end marker after them
// or not, and then `extraBytes` bytes of 0x11.
std::vector<uint8_t> ThreeRecords(uint32_t declared, bool endMarker, uint32_t extraBytes) {
    WldBuilder wld;
    for (int i = 0; i < 3; ++i) {
        wld.Fragment(0x15, Named(0));
    }
    wld.DeclaredCount(declared).EndMarker(endMarker);
    std::vector<uint8_t> image = wld.Build();
    image.resize(image.size() + extraBytes, 0x11);
    return image;
}

TEST(WldFileTest, HeaderIsCheckedBeforeAnythingChanges) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        LoadError kind;
        const char* reason;
    };
    std::vector<uint8_t> shortHeader = WldBuilder().Build();
    // One byte less than the header needs, so the length check is tried right at its edge.
    shortHeader.resize(27);
    const Case cases[] = {
        {"short", shortHeader, LoadError::kShortHeader,
         "the file is 27 bytes long, shorter than the 28-byte WLD header"},
        {"magic", WldBuilder().Magic(0x0A0D3C3F).Build(), LoadError::kNotWld,
         "not a WLD file: magic is 0x0A0D3C3F"},
        {"version", WldBuilder().Version(0x00015501).Build(), LoadError::kUnsupportedVersion,
         "unsupported WLD version 0x00015501 (expected 0x00015500)"},
    };

    WldBuilder good;
    good.Fragment(0x15, Named(good.String("KEPT")));
    for (const Case& c : cases) {
        WldFile file;
        // The good image is loaded anew for each case, so that one case cannot hide what another
        // did to the file.
        ASSERT_TRUE(file.Load(good.Build()));
        EXPECT_FALSE(file.Load(c.image)) << c.what;
        // A refusal at the header changes the report but not the contents, so after it the report
        // no longer describes the fragments the file still holds.
        EXPECT_EQ(file.report().Describe(), c.reason) << c.what;
        EXPECT_EQ(file.report().kind, c.kind) << c.what;
        EXPECT_EQ(file.entryCount(), 2u) << c.what << ": the loaded file stays as it was";
        EXPECT_EQ(*file.fragments[1]->name, "KEPT");
    }
}

TEST(WldFileTest, MissingFileSaysSo) {
    WldFile file;
    EXPECT_FALSE(file.Load(std::filesystem::path("/nonexistent/zone.wld")));
    EXPECT_EQ(file.report().Describe(), "cannot open the file: No such file or directory");
    EXPECT_EQ(file.report().kind, LoadError::kCannotOpen);
    // Not even the null entry 0 is there, unlike after a load that got past the header.
    EXPECT_EQ(file.entryCount(), 0u);
}

// A file far larger than memory: nothing is allocated for it before its header is read and
// its size checked against the limit.
TEST(WldFileTest, LargeFileIsRefusedBeforeItIsRead) {
    test::TempDir dir;
    const auto notWld = dir / "not-a-zone.bin";
    const auto hugeWld = dir / "huge.wld";
    test::WriteFileBytes(notWld, {'B', 'M'});
    test::WriteFileBytes(hugeWld, WldBuilder().Build());
    for (const auto& path : {notWld, hugeWld}) {
        // Resizing fills the files up with zeros, to 64 x 2^30 = 68719476736 bytes, without
        // writing them out where the file system supports sparse files.
        std::filesystem::resize_file(path, uint64_t{64} << 30);  // sparse
    }

    WldFile file;
    EXPECT_FALSE(file.Load(notWld));
    // The two bytes 'B' and 'M' and two zeros read as the little-endian word 0x00004D42. The magic
    // is judged before the size: this file is over the limit too, yet it is reported as not being
    // a WLD file.
    EXPECT_EQ(file.report().Describe(), "not a WLD file: magic is 0x00004D42");

    EXPECT_FALSE(file.Load(hugeWld));
    EXPECT_EQ(file.report().kind, LoadError::kFileTooLarge);
    EXPECT_EQ(file.report().Describe(),
              "the file is 68719476736 bytes, larger than the limit of 1073741824 bytes");

    // The limit is an option, for files on disk and in memory alike.
    WldBuilder small;
    small.Fragment(0x15, Named(0));
    const auto smallPath = dir / "small.wld";
    small.WriteTo(smallPath);
    // The small image is 28 + 1 + 12 + 4 = 45 bytes, so a limit of 40 refuses it.
    const LoadOptions tight{.maxFileBytes = 40};
    EXPECT_FALSE(file.Load(smallPath, tight));
    EXPECT_EQ(file.report().kind, LoadError::kFileTooLarge);
    EXPECT_FALSE(file.Load(small.Build(), tight));
    EXPECT_EQ(file.report().kind, LoadError::kFileTooLarge);
    // A file of exactly the limit is accepted; only a larger one is refused.
    EXPECT_TRUE(file.Load(smallPath, LoadOptions{.maxFileBytes = small.Build().size()}));
}

TEST(WldFileTest, DeclaredCountZeroStillReadsAndDescramblesTheStrings) {
    WldBuilder wld;
    wld.String("ZONE");
    wld.Fragment(0x15, Named(0));
    wld.DeclaredCount(0);
    WldFile file;
    EXPECT_TRUE(file.Load(wld.Build()));
    // Only the null entry: with a declared count of zero the record in the file is not read.
    EXPECT_EQ(file.entryCount(), 1u);
    EXPECT_EQ(file.fragments[0], nullptr);
    // The reference -1 means byte 1 of the table, just past the empty text. Getting readable text
    // back shows that the descrambling does not depend on there being fragments.
    EXPECT_EQ(file.StringAt(-1), "ZONE");
}

TEST(WldFileTest, RecordsEndAtTheEndMarkerTheEndOfFileOrTheDeclaredCount) {
    struct Case {
        const char* what;
        uint32_t declared;
        bool endMarker;
        uint32_t extraBytes;  // bytes after the three records
        uint32_t expectedEntries;
        const char* reason;
    };
    const Case cases[] = {
        {"end marker before the declared count", 10, true, 0, 4, "end marker at offset 65"},
        {"end of file before the declared count", 10, false, 0, 4, "end of file at offset 65"},
        {"partial size word", 10, false, 2, 4, "end of file inside a size word at offset 65"},
        {"more records than declared", 2, true, 0, 3, "all declared fragments read at offset 53"},
        {"exactly the declared count", 3, false, 0, 4, "all declared fragments read at offset 65"},
    };
    for (const Case& c : cases) {
        WldFile file;
        EXPECT_TRUE(file.Load(ThreeRecords(c.declared, c.endMarker, c.extraBytes))) << c.what;
        EXPECT_EQ(file.entryCount(), c.expectedEntries) << c.what;
        EXPECT_EQ(file.report().Describe(), c.reason) << c.what;
    }
}

TEST(WldFileTest, BytesAfterTheRecordsAreAWarningWithTheirPlace) {
    struct Case {
        const char* what;
        uint32_t declared;
        bool endMarker;
        uint32_t extraBytes;  // bytes of 0x11 after the three records (and the marker)
        const char* warning;  // none when the file ends as the format ends it
    };
    const Case cases[] = {
        {"end marker after the declared records", 3, true, 0, nullptr},
        {"file ends at the declared count", 3, false, 0, nullptr},
        {"end marker before the declared count", 10, true, 0, nullptr},
        {"bytes after the end marker", 3, true, 5,
         "fragment 3 (type 0x15) at offset 53, the last record read: 5 bytes at offset 69 follow "
         "the end marker, which ends the file"},
        {"bytes after an early end marker", 10, true, 2,
         "fragment 3 (type 0x15) at offset 53, the last record read: 2 bytes at offset 69 follow "
         "the end marker, which ends the file"},
        {"bytes instead of the end marker", 3, false, 6,
         "fragment 3 (type 0x15) at offset 53, the last record read: 6 bytes at offset 65 follow "
         "the declared records, where the end marker alone belongs"},
        {"more records than declared", 2, true, 0,
         "fragment 2 (type 0x15) at offset 41, the last record read: 16 bytes at offset 53 "
         "follow the declared records, where the end marker alone belongs"},
    };
    for (const Case& c : cases) {
        WldFile file;
        EXPECT_TRUE(file.Load(ThreeRecords(c.declared, c.endMarker, c.extraBytes))) << c.what;
        const std::vector<std::string> lines = file.report().warnings.Lines();
        if (c.warning == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.what << ": " << lines.front();
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{c.warning}) << c.what;
            EXPECT_EQ(file.report().warnings.Count(LoadWarningKind::kBytesAfterRecords), 1u);
        }
        // A load starts without the warnings of the one before.
        EXPECT_TRUE(file.Load(WldBuilder().Build())) << c.what;
        EXPECT_TRUE(file.report().warnings.empty()) << c.what;
    }
    // A file whose records end before the first holds nothing to warn of: that nothing was
    // read is what its readers say.
    std::vector<uint8_t> empty = WldBuilder().DeclaredCount(3).Build();
    empty.resize(empty.size() + 7, 0x11);
    WldFile file;
    EXPECT_TRUE(file.Load(empty));
    EXPECT_EQ(file.report().Describe(), "end marker at offset 29");
    EXPECT_TRUE(file.report().warnings.empty());
}

TEST(WldFileTest, TypesWithoutAClassKeepTheirTypeNumber) {
    WldBuilder wld;
    // The last type has all its bits set and must still be taken as a type, since the end marker
    // stands in the place of a size word.
    const uint32_t types[] = {0x00, 0x01, 0x02, 0x15, 0x37, 0x100, 0xFFFFFFFF};
    for (uint32_t type : types) {
        wld.Fragment(type, BodyWriter().I32(0).Bytes({1, 2, 3}));
    }
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok) << loaded.Reason();
    for (uint32_t i = 0; i < std::size(types); ++i) {
        const auto* fragment = loaded.As<DataWithName>(i + 1);
        ASSERT_NE(fragment, nullptr);
        EXPECT_EQ(fragment->type, types[i]);
        // The four bytes of the name field are not part of rawSize, which leaves the three bytes
        // after it.
        EXPECT_EQ(fragment->rawSize, 3u);
    }
}

TEST(WldFileTest, TruncatedRecordFailsAndKeepsTheFragmentsBeforeIt) {
    WldBuilder wld;
    wld.Fragment(0x15, Named(0));
    wld.Fragment(0x22, BodyWriter().Zeros(52));
    std::vector<uint8_t> image = wld.Build();
    // The second body keeps 52 - 12 = 40 bytes, the figure the message gives.
    image.resize(image.size() - 4 - 12);  // no end marker, and the body 12 bytes short

    WldFile file;
    EXPECT_FALSE(file.Load(image));
    // The null entry and the first record: a record whose body is cut short gets no entry at all,
    // unlike one whose fields cannot be read.
    EXPECT_EQ(file.entryCount(), 2u);
    EXPECT_EQ(file.report().Describe(),
              "fragment 2 (type 0x22) at offset 41: body needs 52 bytes, has 40");
    EXPECT_EQ(file.report().kind, LoadError::kRecordTruncated);
    EXPECT_EQ(file.FragmentsRead(), 1u);

    // Six bytes hold the size word and half of the type word. The type is therefore unknown, and
    // the message leaves it out.
    image.resize(41 + 6);  // the second record's type word is cut
    EXPECT_FALSE(file.Load(image));
    EXPECT_EQ(file.report().Describe(),
              "fragment 2 at offset 41: the file ends inside the record's type word");
}

TEST(WldFileTest, FailedReadStaysAsTheLastEntryAndEndsTheLoad) {
    WldBuilder wld;
    wld.Fragment(0x15, Named(0));
    wld.Fragment(0x15, Named(5));  // a positive name field gives no name
    wld.Fragment(0x15, Named(0));
    const auto loaded = Load(wld);
    EXPECT_FALSE(loaded.ok);
    // The null entry, the good record and the failed one. The third record is well formed but is
    // not reached, since a failed read ends the load.
    ASSERT_EQ(loaded.file->entryCount(), 3u);
    EXPECT_FALSE(loaded.file->fragments[2]->name.has_value());
    EXPECT_EQ(loaded.Reason(),
              "fragment 2 (type 0x15) at offset 41: name field at body offset 0 is 5, not a "
              "string reference");
    EXPECT_EQ(loaded.file->report().kind, LoadError::kStringOutOfRange);
    EXPECT_EQ(loaded.file->FragmentsRead(), 1u) << "the failed record is in the table, not read";
}

TEST(WldFileTest, StringTableLargerThanTheFileFails) {
    WldBuilder wld;
    wld.String("A");
    wld.StringTableSize(4000);
    const auto loaded = Load(wld);
    EXPECT_FALSE(loaded.ok);
    // The table really holds 3 bytes, the empty text and "A" with its NUL. With the header and the
    // end marker that makes the 35 bytes of the message.
    EXPECT_EQ(loaded.Reason(),
              "the string table of 4000 bytes at offset 28 runs past the end of the file (35 "
              "bytes)");
    EXPECT_EQ(loaded.file->report().kind, LoadError::kStringTableTruncated);
    EXPECT_EQ(loaded.file->entryCount(), 1u);
}

TEST(WldFileTest, HugeDeclaredCountAllocatesOnlyWhatTheFileCanHold) {
    WldBuilder wld;
    wld.Fragment(0x15, Named(0));
    wld.DeclaredCount(0xFFFFFFFF);
    const auto loaded = Load(wld);
    // The count may promise more than the file holds; the end marker ends the load without an
    // error, and declaredCount keeps the number as it was declared.
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.file->declaredCount, 0xFFFFFFFFu);
    // After the string table 17 bytes are left. A record needs at least 8 for its size and type
    // words, so no more than two could fit, and the null entry makes three.
    EXPECT_LE(loaded.file->fragments.capacity(), 3u);
}

TEST(WldFileTest, StringAtStaysInsideTheTable) {
    WldBuilder wld;
    wld.PlainStrings({'A', 'B', 0, 'C', 'D'});  // the last text has no NUL
    const auto loaded = Load(wld);
    const WldFile& file = *loaded.file;
    // A reference is the negated byte offset, so -1 starts inside the first text and -2 lands on
    // its NUL, which gives an empty text. The unterminated "CD" at -3 must end with the table.
    EXPECT_EQ(file.StringAt(0), "AB");
    EXPECT_EQ(file.StringAt(-1), "B");
    EXPECT_EQ(file.StringAt(-2), "");
    EXPECT_EQ(file.StringAt(-3), "CD");
    // Offset 5 is the size of the table, the first place outside it. No result is different from
    // the empty text that -2 gives.
    EXPECT_EQ(file.StringAt(-5), std::nullopt);
    EXPECT_EQ(file.StringAt(1), std::nullopt);
    // This value has no positive counterpart in 32 bits, so negating it as an int32_t would
    // overflow.
    EXPECT_EQ(file.StringAt(INT32_MIN), std::nullopt);
}

TEST(WldFileTest, LookupsByNumberNameAndPointer) {
    WldBuilder wld;
    const int32_t first = wld.String("FIRST");
    const int32_t twin = wld.String("TWIN");
    const int32_t nobody = wld.String("NOBODY");
    wld.Fragment(0x15, Named(first));
    wld.Fragment(0x15, Named(twin));
    wld.Fragment(0x16, Named(twin));
    const auto loaded = Load(wld);
    ASSERT_TRUE(loaded.ok);
    const WldFile& file = *loaded.file;

    // One argument serves two kinds of lookup: a positive number is a place in the table and a
    // negative one a name reference. Zero finds nothing, just as the null entry 0 would give.
    EXPECT_EQ(file.FindFragment(0), nullptr);
    EXPECT_EQ(file.FindFragment(3), file.fragments[3].get());
    EXPECT_EQ(file.FindFragment(4), nullptr);
    EXPECT_EQ(file.FindFragment(first), file.fragments[1].get());
    EXPECT_EQ(file.FindFragment(twin), file.fragments[2].get()) << "the first in table order";
    // The text is in the string table, but no fragment bears it.
    EXPECT_EQ(file.FindFragment(nobody), nullptr);

    // Null maps to 0, the place of the null entry, so that -1 stays free to mean a fragment that
    // is not in this table.
    EXPECT_EQ(file.IndexOf(nullptr), 0);
    EXPECT_EQ(file.IndexOf(file.fragments[3].get()), 3);
    DataWithName stranger(nullptr, 0x15);
    EXPECT_EQ(file.IndexOf(&stranger), -1);
    // Counted from the first argument to the second: 1 - 3 = -2.
    EXPECT_EQ(file.RelativeIndex(file.fragments[3].get(), file.fragments[1].get()), -2);
}

TEST(WldFileTest, ReleaseEmptiesAndIsHarmlessTwice) {
    WldBuilder wld;
    wld.String("X");
    wld.Fragment(0x15, Named(0));
    wld.Fragment(0x15, Named(7));
    WldFile file;
    file.Release();
    // The second record has a positive name field, so the load fails part way and Release has to
    // clear a file that is only partly filled.
    EXPECT_FALSE(file.Load(wld.Build()));
    file.Release();
    EXPECT_EQ(file.entryCount(), 0u);
    EXPECT_EQ(file.declaredCount, 0u);
    EXPECT_TRUE(file.strings.empty());
    EXPECT_EQ(file.FindFragment(1), nullptr);
    file.Release();
}

// A mesh's lists are views into the file's bytes wherever they stand. Another list is a view
// where it stands at an address aligned for its elements, otherwise a copy. A string table of
// odd length puts every body at an odd offset.
TEST(WldFileTest, ListsViewTheFileWhereAlignedAndCopiesElsewhere) {
    for (const bool odd : {false, true}) {
        WldBuilder wld;
        wld.String(odd ? "ABC" : "AB");  // after the empty text: 5 or 4 bytes
        MeshFields fields;
        fields.vertices = {{1, -2, 3}, {-4, 5, -6}};
        fields.triangles = {{1, 0, 1}};
        wld.Fragment(0x36, MeshBody(fields));
        wld.Fragment(0x21, BspTreeBody(0, {BspNode{0.5f, 0, 0, -1.5f, 1, 0, 0}}));
        std::vector<uint8_t> bytes = wld.Build();
        const uint8_t* const handed = bytes.data();
        WldFile file;
        ASSERT_TRUE(file.Load(std::move(bytes))) << file.report().Describe();
        EXPECT_EQ(file.image().data(), handed) << "the file keeps the bytes it was handed";

        const auto* mesh = dynamic_cast<const Data36*>(file.fragments[1].get());
        const auto* tree = dynamic_cast<const Data21*>(file.fragments[2].get());
        ASSERT_TRUE(mesh && tree);
        ASSERT_EQ(mesh->vertices.size(), 2u);
        EXPECT_EQ(mesh->vertices[1].x, -4);
        EXPECT_EQ(mesh->vertices[1].z, -6);
        ASSERT_EQ(mesh->polygons.size(), 1u);
        EXPECT_EQ(mesh->polygons[0].vertex1, 1);
        ASSERT_EQ(tree->nodes.size(), 1u);
        EXPECT_EQ(tree->nodes[0].distance, -1.5f);
        EXPECT_EQ(tree->nodes[0].region, 1u);

        const auto inImage = [&file](const void* list) {
            const auto* at = static_cast<const uint8_t*>(list);
            return at >= file.image().data() && at < file.image().data() + file.image().size();
        };
        EXPECT_EQ(reinterpret_cast<uintptr_t>(tree->nodes.data()) % alignof(BspNode), 0u);
        EXPECT_TRUE(inImage(mesh->vertices.data())) << "odd: " << odd;
        EXPECT_TRUE(inImage(mesh->polygons.data())) << "odd: " << odd;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh->vertices.data()) % 2, odd ? 1u : 0u);
        EXPECT_EQ(inImage(tree->nodes.data()), !odd) << "odd: " << odd;
    }
}

// A mesh given back has empty lists, and the huge pages of the image that the records given
// back fill go back to the system, whatever the order they are given back in. Three meshes of
// 1.56 MiB after a header of a few bytes: A from its start to 1.56 MiB, B to 3.13, C to 4.69;
// the only whole huge page within two neighbours is [2, 4) MiB, within B and C.
TEST(WldFileTest, MeshesGivenBackEmptyTheirListsAndReturnTheHugePagesTheyFill) {
    constexpr uint16_t kMost = 65535;
    constexpr size_t kHugePage = size_t{2} << 20;
    MeshFields fields;
    fields.vertices.assign(kMost, {1, 2, 3});
    fields.triangles.assign(kMost, {0, 1, 2});
    fields.list2.assign(4 * kMost, 0x40);
    fields.list3.assign(3 * kMost, 0x50);
    fields.list4.assign(4 * kMost, 0x60);
    WldBuilder wld;
    for (int i = 0; i < 3; ++i) {
        wld.Fragment(0x36, MeshBody(fields));
    }
    const std::vector<uint8_t> bytes = wld.Build();
    ASSERT_GT(bytes.size(), 2 * kHugePage);
    ASSERT_LT(bytes.size(), 3 * kHugePage);

    struct Case {
        std::vector<uint32_t> order;  // 1 is A
        size_t given;
    };
    const Case cases[] = {
        {{1}, 0},
        {{2}, 0},
        {{1, 2}, 0},  // they end before 4 MiB
        {{1, 3}, 0},  // no neighbours
        {{2, 3}, kHugePage},
        {{3, 2}, kHugePage},
        {{3, 1, 2}, kHugePage},
        {{2, 3, 3, 2}, kHugePage},  // twice is once
    };
    const auto meshOf = [](const WldFile& file, uint32_t number) {
        return dynamic_cast<const Data36*>(file.fragments[number].get());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.order));
        WldFile file;
        ASSERT_TRUE(file.Load(ImageBytes(bytes.begin(), bytes.end())));
        uint64_t given = 0;
        for (const uint32_t number : c.order) {
            given = file.GiveBackMesh(*meshOf(file, number));
        }
        EXPECT_EQ(given, c.given);
        for (uint32_t number = 1; number <= 3; ++number) {
            const Data36& mesh = *meshOf(file, number);
            if (std::find(c.order.begin(), c.order.end(), number) != c.order.end()) {
                EXPECT_TRUE(mesh.vertices.empty() && mesh.polygons.empty() && mesh.uvCount() == 0 &&
                            mesh.normalCount() == 0 && mesh.colourCount() == 0 &&
                            mesh.vertexCount == 0 && mesh.polygonCount == 0)
                    << number;
            } else {
                ASSERT_EQ(mesh.vertices.size(), kMost) << number;
                EXPECT_EQ(mesh.vertices.back().z, 3) << number;
                EXPECT_EQ(mesh.polygons.back().vertex3, 2) << number;
                EXPECT_EQ(mesh.NormalAt(kMost - 1).x, 0x50) << number;
            }
        }
        size_t wrong = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const bool zero = c.given != 0 && i >= kHugePage && i < 2 * kHugePage;
            wrong += file.image()[i] != (zero ? 0 : bytes[i]);
        }
        EXPECT_EQ(wrong, 0u);
    }

    // A copy of bytes is heap memory, kept whole; a mesh of another file is not this file's.
    WldFile copied, other;
    ASSERT_TRUE(copied.Load(std::span<const uint8_t>(bytes)));
    ASSERT_TRUE(other.Load(ImageBytes(bytes.begin(), bytes.end())));
    EXPECT_EQ(copied.GiveBackMesh(*meshOf(copied, 2)), 0u);
    EXPECT_EQ(copied.GiveBackMesh(*meshOf(copied, 3)), 0u);
    EXPECT_TRUE(meshOf(copied, 3)->vertices.empty());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), copied.image().begin()));
    EXPECT_EQ(other.GiveBackMesh(*meshOf(copied, 1)), 0u);
    EXPECT_EQ(meshOf(copied, 1)->vertices.size(), kMost);
}

// A large file is mapped where a small one is read: the loads and the refusals are the same as
// from the bytes in memory.
TEST(WldFileTest, LargeFilesLoadAndFailAsTheirBytesDo) {
    test::TempDir dir;
    WldBuilder wld;
    wld.Fragment(0x15, Named(0).Zeros(400 << 10));
    wld.Fragment(0x16, Named(0));
    const std::vector<uint8_t> whole = wld.Build();
    // The last record and the end marker take only 16 of these 300 bytes, so the cut reaches 284
    // bytes into the long first body. The three images thus cover a full load, a cut record and a
    // wrong magic.
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 300);
    const std::vector<uint8_t> other(300 << 10, 0x42);
    for (const auto* bytes : {&whole, &cut, &other}) {
        const auto path = dir / "large.wld";
        test::WriteFileBytes(path, *bytes);
        // Both files end with each round, so no mapping of large.wld is still open when the next
        // round writes over it.
        WldFile fromFile, fromMemory;
        const bool loaded = fromFile.Load(path);
        EXPECT_EQ(loaded, fromMemory.Load(std::span<const uint8_t>(*bytes)));
        EXPECT_EQ(fromFile.report().Describe(), fromMemory.report().Describe());
        EXPECT_EQ(fromFile.entryCount(), fromMemory.entryCount());
        EXPECT_EQ(fromFile.image().size(), fromMemory.image().size());
    }
}

TEST(WldFileTest, DescrambleIsItsOwnInverse) {
    uint8_t bytes[10] = {0, 0, 0, 0, 0, 0, 0, 0, 'A', 'B'};
    // Descrambling is an exclusive-or with a repeating key of eight bytes: zero bytes turn into
    // the key itself, and byte 8 takes the key's first byte again.
    WldFile::Descramble(bytes, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x95);
    EXPECT_EQ(bytes[7], 0x6A);
    EXPECT_EQ(bytes[8], 'A' ^ 0x95);
    WldFile::Descramble(bytes, sizeof bytes);
    EXPECT_EQ(bytes[8], 'A');
    EXPECT_EQ(bytes[0], 0);

    // Whole words and the bytes after them take the key at the byte's place.
    std::vector<uint8_t> run(29, 0);
    WldFile::Descramble(run.data(), run.size());
    for (size_t i = 0; i < run.size(); ++i) {
        EXPECT_EQ(run[i], WldFile::kStringKey[i % 8]) << i;
    }
}

}  // namespace
}  // namespace veldmark
