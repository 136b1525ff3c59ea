// What the world around a file does to a command: the input that changes while it is read, a
// pipe or a FIFO for an input, outputs that are inputs, sets written at once, signals, and
// limits given wrong.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "io/file_bytes.h"
#include "io/input_files.h"
#include "io/output_set.h"
#include "io/temporary_files.h"
#include "tests/archive_fixture.h"
#include "tests/cli_support.h"
#include "tests/test_support.h"
#include "tools/archive_writer.h"
#include "tools/zone_generator.h"

namespace veldmark::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> PartFiles(const fs::path& folder) {
    std::vector<fs::path> parts;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".part") {
            parts.push_back(entry.path());
        }
    }
    return parts;
}

std::vector<uint8_t> ReadBytesOf(const fs::path& path) {
    const std::string text = ReadFileText(path);
    return {text.begin(), text.end()};
}

int64_t LineCount(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
}

// --- The read itself -------------------------------------------------------------------------

// What a file does between the read of its head and the read of the rest.
struct Change {
    const char* what;
    void (*apply)(const fs::path& path);
};

TEST(FileBytesTest, AFileThatChangesWhileItIsReadIsRefused) {
    const Change changes[] = {
        {"shrinks", [](const fs::path& path) { fs::resize_file(path, 100); }},
        {"grows", [](const fs::path& path) { fs::resize_file(path, 5000); }},
        {"is rewritten in place",
         [](const fs::path& path) {
             const int fd = ::open(path.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "XXXX", 4, 200), 4);
             // A time that cannot be the one before, whatever the clock's grain.
             const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
             ::futimens(fd, times);
             ::close(fd);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        TempDir dir;
        const fs::path path = dir / "in.wld";
        WriteFileBytes(path, std::vector<uint8_t>(4096, 7));
        ReadRequest request;
        request.headBytes = 28;
        request.wanted = [&](std::span<const uint8_t>, std::optional<uint64_t> size) {
            EXPECT_EQ(size, 4096u);
            change.apply(path);
            return true;
        };
        std::vector<uint8_t> bytes;
        const FileRead read = ReadFileBytes(path, request, bytes);
        EXPECT_EQ(read.failure().kind, ReadError::kChanged);
        EXPECT_EQ(read.failure().message, "the file changed while it was read");
    }
}

TEST(FileBytesTest, LimitsAndHeadsAreKeptForFilesAndPipes) {
    TempDir dir;
    const fs::path path = dir / "big";
    WriteFileBytes(path, std::vector<uint8_t>(1000, 1));
    std::vector<uint8_t> bytes;
    ReadRequest request;
    request.maxBytes = 999;
    EXPECT_EQ(ReadFileBytes(path, request, bytes).failure().kind, ReadError::kTooLarge);
    request.maxBytes = 1000;
    const FileRead whole = ReadFileBytes(path, request, bytes);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(bytes.size(), 1000u);
    EXPECT_EQ(whole.value().size, 1000u);
    // Refused by its head: nothing more is read, and the size is still told.
    request.headBytes = 12;
    request.wanted = [](std::span<const uint8_t>, std::optional<uint64_t>) { return false; };
    const FileRead head = ReadFileBytes(path, request, bytes);
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(bytes.size(), 12u);
    EXPECT_EQ(head.value().size, 1000u);

    // A pipe: read once, to its end, or refused at the limit without waiting for its end (the
    // writer then meets a closed pipe).
    const auto savedPipe = ::signal(SIGPIPE, SIG_IGN);
    for (const uint64_t limit : {uint64_t{5000000}, uint64_t{4000000}}) {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        std::thread writer([fd = channel[1]] {
            const std::vector<uint8_t> chunk(1000000, 3);
            for (int i = 0; i < 5; ++i) {
                if (::write(fd, chunk.data(), chunk.size()) < 0) {
                    break;  // the reader has stopped
                }
            }
            ::close(fd);
        });
        ReadRequest piped;
        piped.maxBytes = limit;
        const FileRead read = ReadFileBytes("/dev/fd/" + std::to_string(channel[0]), piped, bytes);
        ::close(channel[0]);
        writer.join();
        if (limit == 5000000) {
            ASSERT_TRUE(read.ok()) << read.failure().message;
            EXPECT_EQ(bytes.size(), 5000000u);
            EXPECT_EQ(read.value().size, std::nullopt) << "a pipe has no size";
        } else {
            EXPECT_EQ(read.failure().kind, ReadError::kTooLarge);
            EXPECT_EQ(read.failure().message, "the file is larger than the limit of 4000000 bytes");
        }
    }
    ::signal(SIGPIPE, savedPipe);
}

// --- The command line and a file that changes ----------------------------------------------

// A zone large enough that a reader that mapped it would still be reading it when it changes.
const std::vector<uint8_t>& LargeZone() {
    static const std::vector<uint8_t> zone = MakeTerrainZone(16000);
    return zone;
}

TEST(InputChangeTest, ExportsOfAFileTruncatedOrRewrittenWhileReadEndCleanly) {
    TempDir dir;
    const fs::path input = dir / "in.wld";
    const fs::path output = dir / "out.obj";
    WriteFileBytes(input, LargeZone());
    std::ostringstream out, err;
    ASSERT_EQ(RunExport({input.string(), output.string()}, out, err), 0) << err.str();
    const std::string whole = ReadFileText(output);

    std::mt19937 random(22);
    std::vector<uint8_t> rewritten = LargeZone();
    std::fill(rewritten.begin() + 28, rewritten.end(), 0xFF);
    int changedSeen = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        SCOPED_TRACE(attempt);
        WriteFileBytes(input, LargeZone());
        // The file's time is set well in the past, so that a rewrite within the clock's grain
        // of this write (4 ms on tmpfs) still gives it another time.
        const timespec past[2] = {{0, UTIME_OMIT}, {12345, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), past, 0), 0);
        const bool truncate = attempt % 2 == 0;
        const auto delay = std::chrono::microseconds(random() % 3000);
        std::thread changer([&] {
            std::this_thread::sleep_for(delay);
            if (truncate) {
                ::truncate(input.c_str(), 0);
            } else {
                const int fd = ::open(input.c_str(), O_WRONLY);
                ASSERT_EQ(::pwrite(fd, rewritten.data(), rewritten.size(), 0),
                          static_cast<ssize_t>(rewritten.size()));
                ::close(fd);
            }
        });
        const int status = RunExport({input.string(), output.string()}, out, err);
        changer.join();
        ASSERT_TRUE(PartFiles(dir.path()).empty());
        if (status == 0 && err.str().empty()) {
            ASSERT_EQ(ReadFileText(output), whole);  // the file as it was, read whole
        } else {
            ASSERT_TRUE(status == 0 || status == 1) << err.str();
            // Lines of the file as it was read: it changed, or what its truncated or rewritten
            // bytes lack. A rewrite already under way when the read starts has set the file's
            // time before it, so the read may take old and new bytes alike, and then reads them
            // as any damaged file: its warnings, then its one error if it fails.
            std::istringstream lines(err.str());
            int64_t warnings = 0;
            for (std::string line; std::getline(lines, line);) {
                ASSERT_EQ(line.rfind(input.string() + ": ", 0), 0u) << err.str();
                warnings += line.find(": warning: ") != std::string::npos;
            }
            ASSERT_EQ(warnings, LineCount(err.str()) - status) << err.str();
            changedSeen += err.str().find("changed while it was read") != std::string::npos;
        }
    }
    RecordProperty("changedSeen", changedSeen);
}

// --- Pipes and FIFOs --------------------------------------------------------------------------

TEST(PipeInputTest, APipedWldIsReadOnce) {
    TempDir dir;
    const std::vector<uint8_t> zone = MakeSampleZone();
    WriteFileBytes(dir / "zone.wld", zone);
    std::ostringstream out, err;
    ASSERT_EQ(RunExport({(dir / "zone.wld").string(), (dir / "file.obj").string()}, out, err), 0);
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    std::thread writer([&] {
        EXPECT_EQ(::write(channel[1], zone.data(), zone.size()), static_cast<ssize_t>(zone.size()));
        ::close(channel[1]);
    });
    const int status =
        RunExport({"/dev/fd/" + std::to_string(channel[0]), (dir / "pipe.obj").string()}, out, err);
    writer.join();
    ::close(channel[0]);
    ASSERT_EQ(status, 0) << err.str();
    EXPECT_EQ(ReadFileText(dir / "pipe.obj"), ReadFileText(dir / "file.obj"));
}

TEST(PipeInputTest, AnArchiveFromAFifoIsReadOnceAndNeverHangs) {
    TempDir dir;
    const fs::path fifo = dir / "zone.s3d";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<uint8_t> archive = ArchiveWriter()
                                             .Add("zone.wld", ZoneWld())
                                             .Add("objects.wld", TreelessWld())
                                             .Add("lights.wld", TreelessWld())
                                             .Build();
    std::atomic<bool> done = false;
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        EXPECT_EQ(::write(fd, archive.data(), archive.size()),
                  static_cast<ssize_t>(archive.size()));
        ::close(fd);
        // A reader that opened the FIFO again would wait for ever: release it, and fail.
        for (int i = 0; i < 100 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!done) {
            ADD_FAILURE() << "the export opened the FIFO again";
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        }
    });
    std::ostringstream out, err;
    const int status = RunExport({fifo.string(), (dir / "o.glb").string()}, out, err);
    done = true;
    writer.join();
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_TRUE(fs::exists(dir / "o.glb"));
}

// --- Outputs that are inputs ------------------------------------------------------------------

TEST(OutputIsInputTest, NoOutputReplacesAFileTheCommandReads) {
    struct Case {
        const char* what;
        const char* input;
        std::vector<std::string> words;  // with IN for the input's path, DIR for the folder
        const char* named;               // the output the message names
    };
    const Case cases[] = {
        {"the MTL of a textured OBJ",
         "s.mtl",
         {"export", "--textured", "IN", "DIR/s.obj"},
         "s.mtl"},
        {"the .bin of a glTF", "s.bin", {"export", "IN", "DIR/s.gltf"}, "s.bin"},
        {"a hard link as the output", "s.wld", {"export", "IN", "DIR/link.obj"}, "link.obj"},
        {"an archive's entry of its own name",
         "self.s3d",
         {"extract", "IN", "--out-dir", "DIR"},
         "self.s3d"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TempDir dir;
        const fs::path input = dir / test.input;
        const std::vector<uint8_t> bytes =
            std::string_view(test.input).ends_with(".s3d")
                ? ArchiveWriter().Add("self.s3d", BmpBytes(40)).Add("zone.wld", ZoneWld()).Build()
                : MakeSampleZone();
        WriteFileBytes(input, bytes);
        if (std::string_view(test.what).starts_with("a hard link")) {
            fs::create_hard_link(input, dir / "link.obj");
        }
        std::vector<std::string> words;
        for (std::string word : test.words) {
            if (word == "IN") {
                word = input.string();
            } else if (word.starts_with("DIR")) {
                word = dir.path().string() + word.substr(3);
            }
            words.push_back(word);
        }
        std::ostringstream out, err;
        EXPECT_EQ(RunCli(words, out, err), 1);
        EXPECT_THAT(err.str(), testing::HasSubstr("the output "));
        EXPECT_THAT(err.str(),
                    testing::HasSubstr(std::string(test.named) + " is the input itself"));
        EXPECT_EQ(ReadBytesOf(input), bytes);
        EXPECT_TRUE(PartFiles(dir.path()).empty());
    }
}

// --- Sets written at once -----------------------------------------------------------------------

TEST(OutputSetRaceTest, SetsWrittenAtOnceNeverMix) {
    ForgetInputFiles();  // those of the tests before, whose inodes the new files may reuse
    TempDir dir;
    constexpr int kWriters = 4;
    for (int round = 0; round < 200; ++round) {
        std::vector<std::thread> writers;
        std::atomic<int> ready = 0;
        for (int writer = 0; writer < kWriters; ++writer) {
            writers.emplace_back([&, writer] {
                const std::string text = "run " + std::to_string(round * kWriters + writer);
                OutputSet set;
                set.Add(dir / "out.gltf", text);
                set.Add(dir / "out.bin", text);
                ++ready;
                while (ready < kWriters) {
                }
                EXPECT_TRUE(set.Commit().ok());
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        ASSERT_EQ(ReadFileText(dir / "out.gltf"), ReadFileText(dir / "out.bin"))
            << "round " << round;
    }
}

// --- Signals ----------------------------------------------------------------------------------

TEST(SignalTest, SignalsRemoveTheFilesBeingWrittenAndEndAsUsual) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RemoveTemporaryFilesOnSignals();
            ReplacementFile file;
            if (!file.Open(dir / "out.obj").ok() || PartFiles(dir.path()).size() != 1) {
                _exit(3);
            }
            ::raise(signal);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(PartFiles(dir.path()).empty());
    }
}

// --- Limits -----------------------------------------------------------------------------------

TEST(LimitOptionsTest, WrongSizesAreUsageErrorsOfOneLine) {
    TempDir dir;
    const fs::path zone = dir / "zone.wld";
    WriteFileBytes(zone, MakeSampleZone());
    const fs::path archive = SourcePath("examples/sample.s3d");
    struct Case {
        std::vector<std::string> words;
        const char* said;
    };
    const Case cases[] = {
        {{"export", "--max-file-size", "-1", zone, dir / "o.obj"},
         "--max-file-size: -1 is negative"},
        {{"export", "--inflate-limit", "-1", zone, dir / "o.obj"},
         "--inflate-limit: -1 is negative"},
        {{"info", "--max-file-size", "99999999999999999999", zone}, "is beyond the largest size"},
        {{"info", "--max-file-size", "17179869184GiB", zone}, "is beyond the largest size"},
        {{"dump", "--max-file-size", "-5MiB", zone}, "--max-file-size: -5MiB is negative"},
        {{"export", "--inflate-limit", "0", zone, dir / "o.obj"},
         "--inflate-limit: 0 would refuse everything"},
        {{"export", "--max-file-size", "0", zone, dir / "o.obj"},
         "--max-file-size: 0 would refuse everything"},
        {{"ls", "--max-file-size", "5 parsecs", archive}, "is not a size"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.said);
        std::ostringstream out, err;
        EXPECT_EQ(RunCli(test.words, out, err), 2);
        EXPECT_THAT(err.str(), testing::HasSubstr(test.said));
        EXPECT_EQ(LineCount(err.str()), 1) << err.str();
    }
}

TEST(LimitOptionsTest, EveryCommandTakesTheLimitsOfWhatItReads) {
    TempDir dir;
    const std::string archive = SourcePath("examples/sample.s3d").string();
    std::ostringstream out, err;
    // The content of each entry is read to list it: a limit of one byte stops that.
    EXPECT_EQ(RunCli({"ls", "--inflate-limit", "1", archive}, out, err), 1);
    EXPECT_THAT(err.str(), testing::HasSubstr("limit"));
    EXPECT_EQ(RunCli({"ls", "--max-file-size", "1KiB", archive}, out, err), 1);
    EXPECT_THAT(err.str(), testing::HasSubstr("larger than the limit of 1024 bytes"));
    EXPECT_EQ(
        RunCli({"extract", "--max-file-size", "1KiB", archive, "--out-dir", dir.path()}, out, err),
        1);
    EXPECT_THAT(err.str(), testing::HasSubstr("larger than the limit of 1024 bytes"));
    EXPECT_EQ(RunCli({"export", "--max-file-size", "1KiB", archive, dir / "o.glb"}, out, err), 1);
    EXPECT_THAT(err.str(), testing::HasSubstr("larger than the limit of 1024 bytes"));
    EXPECT_EQ(
        RunCli({"ls", "--max-file-size", "1MiB", "--inflate-limit", "1MiB", archive}, out, err), 0)
        << err.str();
}

TEST(LimitOptionsTest, AHugeArchiveIsRefusedBeforeItIsRead) {
    TempDir dir;
    const fs::path huge = dir / "huge.s3d";
    {
        // 10 GiB, sparse: a PFS header whose index lies near 4 GiB.
        std::vector<uint8_t> header = {0x00, 0x00, 0x00, 0xF0, 'P',  'F',
                                       'S',  ' ',  0x00, 0x00, 0x02, 0x00};
        WriteFileBytes(huge, header);
        fs::resize_file(huge, uint64_t{10} << 30);
    }
    const auto start = std::chrono::steady_clock::now();
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"export", huge.string(), (dir / "o.obj").string()}, out, err), 1);
    EXPECT_THAT(err.str(), testing::HasSubstr("the file is 10737418240 bytes, larger than the "
                                              "limit of 1073741824 bytes"));
    // Within a limit raised above its size, its index past its end is told from the header.
    fs::resize_file(huge, uint64_t{3} << 30);
    EXPECT_EQ(RunCli({"ls", "--max-file-size", "20GiB", huge.string()}, out, err), 1);
    EXPECT_THAT(err.str(), testing::HasSubstr("the index at offset 4026531840 lies outside the "
                                              "file of 3221225472 bytes"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// --- The reason for a damaged zone ------------------------------------------------------------

TEST(ZoneReasonTest, ADamagedZoneEntryIsNamedWithItsCause) {
    TempDir dir;
    const fs::path path = dir / "block-garbage.s3d";
    ArchiveFile zone;
    zone.name = "block-garbage.wld";
    zone.bytes = ZoneWld();
    zone.blocks = std::vector<RawBlock>{{{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}, 11312}};
    WriteFileBytes(path, ArchiveWriter().Add(std::move(zone)).Add("a.bmp", BmpBytes()).Build());
    std::ostringstream out, err;
    EXPECT_EQ(RunExport({path.string(), (dir / "x.obj").string()}, out, err), 1);
    EXPECT_THAT(err.str(), testing::HasSubstr("block-garbage.wld"));
    EXPECT_THAT(err.str(), testing::HasSubstr("zlib stream is damaged"));
    EXPECT_THAT(err.str(), testing::Not(testing::HasSubstr("no entry is named")));

    const std::string sample = SourcePath("examples/sample.s3d").string();
    EXPECT_EQ(RunExport({"--inflate-limit", "100", sample, (dir / "y.obj").string()}, out, err), 1);
    EXPECT_THAT(err.str(), testing::HasSubstr("limit"));
    EXPECT_THAT(err.str(), testing::Not(testing::HasSubstr("no entry is named")));
}

// --- Small ones -------------------------------------------------------------------------------

TEST(SmallDefectsTest, OutDirIsMadeAndAGeneratedTerrainNamedS3dIsAnArchive) {
    TempDir dir;
    const fs::path zone = dir / "zone.wld";
    WriteFileBytes(zone, MakeSampleZone());
    std::ostringstream out, err;
    const fs::path folder = dir / "missing" / "deeper";
    ASSERT_EQ(RunExport({"--out-dir", folder.string(), zone.string()}, out, err), 0) << err.str();
    EXPECT_TRUE(fs::exists(folder / "zone.obj"));

    const fs::path terrain = dir / "g.s3d";
    ASSERT_EQ(
        std::system((std::string(VELDMARK_GEN) + " --triangles 1000 " + terrain.string()).c_str()),
        0);
    EXPECT_EQ(RunCli({"ls", terrain.string()}, out, err), 0) << err.str();
    EXPECT_THAT(out.str(), testing::HasSubstr("WLD     g.wld"));
    EXPECT_EQ(RunExport({terrain.string(), (dir / "g.obj").string()}, out, err), 0) << err.str();
    EXPECT_THAT(out.str(), testing::HasSubstr("1000 triangles"));
}

TEST(SmallDefectsTest, AnEntryWhoseOffsetLiesPastTheEndKeepsItsOwnName) {
    ArchiveLayout layout;
    std::vector<uint8_t> bytes =
        ArchiveWriter().Add("zone.wld", ZoneWld()).Add("a.bmp", BmpBytes()).Build(&layout);
    const uint32_t past = static_cast<uint32_t>(bytes.size() + 1000);
    std::memcpy(bytes.data() + layout.entries[0].record + 4, &past, 4);
    Archive archive;
    ASSERT_TRUE(archive.Open(bytes, "hostile.s3d").ok());
    const ArchiveEntry* zone = archive.Find("zone.wld");
    const ArchiveEntry* bitmap = archive.Find("a.bmp");
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_FALSE(zone->damage.ok());
    EXPECT_THAT(zone->damage.message, testing::HasSubstr("zone.wld"));
    EXPECT_TRUE(bitmap->damage.ok()) << bitmap->damage.message;
    EXPECT_EQ(bitmap->content, ContentKind::kBmp);
}

// .ci/run stops at a setup that fails: the suites never run past a consumer that could not be
// installed.
TEST(SmallDefectsTest, CiStopsWhenSetupFails) {
    TempDir dir;
    fs::create_directories(dir / ".ci");
    fs::create_directories(dir / "tools");
    fs::create_directories(dir / "bin");
    fs::copy_file(SourcePath(".ci/run"), dir / ".ci/run");
    const std::string called = (dir / "called").string();
    auto script = [](const fs::path& path, const std::string& text) {
        WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        fs::permissions(path, fs::perms::owner_all);
    };
    script(dir / "tools/setup.sh", "#!/bin/sh\nexit 1\n");
    for (const char* tool : {"cmake", "ctest"}) {
        script(dir / "bin" / tool, "#!/bin/sh\necho \"$0 $*\" >> '" + called + "'\n");
    }
    const std::string command = "PATH='" + (dir / "bin").string() + ":/usr/bin:/bin' bash '" +
                                (dir / ".ci/run").string() + "' > /dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(fs::exists(called)) << ReadFileText(called);
}

}  // namespace
}  // namespace veldmark::test
