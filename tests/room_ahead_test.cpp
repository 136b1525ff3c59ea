// Room made ahead in a new file (ReplacementFile::Reserve, RoomAhead, OpenedOutput): the file
// that takes the target's place holds exactly what was written, whatever room was made, on
// the file systems an export goes to; a file system without the room still gets the file.
#include "io/room_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "io/output_set.h"
#include "tests/test_support.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    }
    return out;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::vector<uint8_t> bytes(fs::file_size(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
    }
    return bytes;
}

// Bytes the file system holds for the file: room made past its end would show here.
uint64_t AllocatedBytes(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return static_cast<uint64_t>(status.st_blocks) * 512;
}

struct RoomCase {
    const char* name;
    uint64_t about;                 // room made at once
    std::optional<uint64_t> whole;  // the size told later, if any
    size_t written;
};

const RoomCase kRoomCases[] = {
    {"no room", 0, std::nullopt, 40000},
    {"less than written", 8192, std::nullopt, 40000},
    {"as much as written", 40000, std::nullopt, 40000},
    {"far more than written", 1 << 20, std::nullopt, 40000},
    {"told the rest", 8192, 40000, 40000},
    {"told less than made", 1 << 20, 4096, 40000},
    {"told more than written", 0, 1 << 20, 40000},
    {"an empty file", 65536, 65536, 0},
};

// The folders an export writes to: the test's own (the disk) and memory (tmpfs), when there.
std::vector<fs::path> Folders(const test::TempDir& dir) {
    std::vector<fs::path> folders{dir.path()};
    if (fs::is_directory("/dev/shm")) {
        folders.push_back(fs::path("/dev/shm"));
    }
    return folders;
}

TEST(RoomAheadTest, FileHoldsExactlyWhatWasWritten) {
    test::TempDir dir;
    for (const fs::path& folder : Folders(dir)) {
        for (const RoomCase& c : kRoomCases) {
            SCOPED_TRACE(folder.string() + ": " + c.name);
            const fs::path target = folder / ("veldmark-room-ahead-" + std::to_string(::getpid()));
            const std::vector<uint8_t> bytes = Pattern(c.written);
            {
                OpenedOutput opened;
                ASSERT_TRUE(opened.Open(target, c.about).ok());
                if (c.whole) {
                    opened.room.Whole(*c.whole);
                }
                opened.room.Wait();
                OutputSet files;
                files.Add(std::move(opened.file), {std::span<const uint8_t>(bytes)});
                ASSERT_TRUE(files.Commit().ok());
            }
            EXPECT_EQ(fs::file_size(target), c.written);
            EXPECT_EQ(ReadAll(target), bytes);
            EXPECT_LE(AllocatedBytes(target), c.written + 16384);
            fs::remove(target);
        }
    }
}

TEST(RoomAheadTest, OpenedFileThatIsDroppedLeavesNothing) {
    test::TempDir dir;
    const fs::path target = dir / "chars.glb";
    {
        OpenedOutput opened;
        ASSERT_TRUE(opened.Open(target, 1 << 20).ok());
        opened.room.Whole(2 << 20);
    }  // the room is made, or being made, when the file goes
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(RoomAheadTest, OpenedFileReplacesTheTarget) {
    test::TempDir dir;
    const fs::path target = dir / "chars.glb";
    {
        std::FILE* old = std::fopen(target.c_str(), "wb");
        ASSERT_NE(old, nullptr);
        const std::vector<uint8_t> longer = Pattern(100000);
        std::fwrite(longer.data(), 1, longer.size(), old);
        std::fclose(old);
    }
    const std::vector<uint8_t> bytes = Pattern(3000);
    OpenedOutput opened;
    ASSERT_TRUE(opened.Open(target, 1 << 16).ok());
    opened.room.Wait();
    OutputSet files;
    files.Add(std::move(opened.file), {std::span<const uint8_t>(bytes)});
    ASSERT_TRUE(files.Commit().ok());
    EXPECT_EQ(ReadAll(target), bytes);
    EXPECT_EQ(std::vector<std::string>{"chars.glb"}, [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }());
}

TEST(RoomAheadTest, TargetThatCannotBeOpenedIsReported) {
    test::TempDir dir;
    OpenedOutput opened;
    const OutputResult result = opened.Open(dir / "missing" / "chars.glb", 4096);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.kind, OutputError::kCannotOpen);
    EXPECT_NE(result.message.find("missing/chars.glb"), std::string::npos) << result.message;
    EXPECT_EQ(opened.file, nullptr);
}

// More room than the file system has: no room is made, and the file is written as without.
TEST(RoomAheadTest, RoomTheFileSystemLacksIsNotMade) {
    test::SmallFilesystem small(256 * 1024);
    if (!small.mounted()) {
        GTEST_SKIP() << "a small file system cannot be mounted here";
    }
    const fs::path target = small / "chars.glb";
    const std::vector<uint8_t> bytes = Pattern(50000);
    OpenedOutput opened;
    ASSERT_TRUE(opened.Open(target, 4 << 20).ok());
    opened.room.Whole(8 << 20);
    opened.room.Wait();
    OutputSet files;
    files.Add(std::move(opened.file), {std::span<const uint8_t>(bytes)});
    ASSERT_TRUE(files.Commit().ok());
    EXPECT_EQ(ReadAll(target), bytes);
}

}  // namespace
}  // namespace veldmark
