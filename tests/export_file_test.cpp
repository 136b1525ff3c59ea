/*
 * Exports scenes through ExportTree into scratch folders and checks what the disk holds
 * afterwards: the new text, the old permissions, links, and no stray entries. The fixture builds a
 * one-triangle scene afresh for each of its tests. The write-failure tests start from a target
 * that holds "old" and expect both an error kind and that text unchanged. The full-disk test needs
 * more output than one triangle gives, so it builds its own scene, and the format test works on
 * path names alone.
 */
#include "scene/export_file.h"

#include <unistd.h>

#include "tests/zone_fixture.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

using test::Leaf;
using test::ReadFileText;

class ExportFileTest : public ::testing::Test {
protected:
    // A tree of one leaf with one triangle, so a complete export saves three vertices. The
    // assertion is fatal: a scene without a tree ends the test before its body runs.
    void SetUp() override {
        test::ZoneFixture zone;
        zone.Region(static_cast<int32_t>(zone.Triangle(1)));
        zone.Tree({Leaf(1)});
        scene_ = zone.Build();
        ASSERT_TRUE(scene_->treeBuilt);
    }

    // What is left in the folder besides the target: nothing, after any export.
    std::vector<std::string> Leftovers(const std::string& target) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            if (entry.path().filename() != target) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    test::TempDir dir_;
    std::unique_ptr<Scene> scene_;
};

TEST_F(ExportFileTest, ReplacesTheTargetAndCountsTheVertices) {
    const auto target = dir_ / "zone.scr";
    test::WriteFileBytes(target, {'o', 'l', 'd'});
    // A stale count: the expected result is 3 and not 102, so ExportTree has to start counting
    // from zero.
    scene_->verticesSaved = 99;
    const OutputResult result = ExportTree(*scene_, target, ExportFormat::kScr);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(scene_->verticesSaved, 3);
    EXPECT_EQ(ReadFileText(target),
              "3DFACE\n0.000000,0.000000,1.000000\n0.000000,1.000000,0.000000\n"
              "1.000000,0.000000,0.000000\n\n\n");
    EXPECT_TRUE(Leftovers("zone.scr").empty());
}

// The descriptors of this process that name a deleted file: what it holds of replaced files.
size_t DeletedFilesHeld() {
    // Linux lists each open descriptor as a link in this folder and appends " (deleted)" to the
    // name of an unlinked file. Another thread may close a descriptor between the listing and the
    // read; the error code overload then yields an empty name, which adds 0, instead of throwing.
    size_t held = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        const std::string name = std::filesystem::read_symlink(entry.path(), ignored).string();
        held += name.ends_with(" (deleted)");
    }
    return held;
}

TEST_F(ExportFileTest, ReplacementKeepsThePermissionsAndFreesTheOldData) {
    const auto target = dir_ / "zone.obj";
    test::WriteFileBytes(target, std::vector<uint8_t>(1 << 20, 'o'));
    // A new file under the common umask of 022 would get 0644, so finding 0640 afterwards shows
    // that the mode was carried over from the old file.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    // Taken before the export, so that deleted files the process already holds open do not count
    // against it.
    const size_t before = DeletedFilesHeld();
    ASSERT_TRUE(ExportTree(*scene_, target, ExportFormat::kObj).ok());
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(ReadFileText(target).substr(0, 2), "v ");
    EXPECT_TRUE(Leftovers("zone.obj").empty());
    // The old file's data is freed on a thread of this process, soon after.
    for (int wait = 0; wait < 200 && DeletedFilesHeld() > before; ++wait) {
        // At most 200 waits of 10 ms, about two seconds; if the data is still held then, the check
        // below fails instead of the test hanging.
        usleep(10'000);
    }
    EXPECT_EQ(DeletedFilesHeld(), before);
}

// Renaming a new file over the link's own path would turn the link into a regular file and leave
// real.obj empty. The two checks at the end exclude both.
TEST_F(ExportFileTest, WritesThroughALink) {
    const auto real = dir_ / "real.obj";
    test::WriteFileBytes(real, {});
    std::filesystem::create_symlink(real, dir_ / "link.obj");
    ASSERT_TRUE(ExportTree(*scene_, dir_ / "link.obj", ExportFormat::kObj).ok());
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.obj"));
    EXPECT_EQ(ReadFileText(real).substr(0, 2), "v ");
}

TEST_F(ExportFileTest, TargetThatCannotBeOpenedStaysAsItWas) {
    const OutputResult missingFolder =
        ExportTree(*scene_, dir_ / "no-such-folder" / "zone.obj", ExportFormat::kObj);
    EXPECT_EQ(missingFolder.kind, OutputError::kCannotOpen);
    EXPECT_NE(missingFolder.message.find("No such file or directory"), std::string::npos)
        << missingFolder.message;

    std::filesystem::create_directory(dir_ / "folder.obj");
    EXPECT_EQ(ExportTree(*scene_, dir_ / "folder.obj", ExportFormat::kObj).kind,
              OutputError::kCannotOpen);

    if (geteuid() != 0) {  // permissions do not stop root
        const auto locked = dir_ / "locked.obj";
        test::WriteFileBytes(locked, {'o', 'l', 'd'});
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
        // The folder itself is writable, so a plain rename over the target would succeed here. The
        // export has to respect the read-only mode of the file it replaces.
        EXPECT_EQ(ExportTree(*scene_, locked, ExportFormat::kObj).kind, OutputError::kCannotOpen);
        EXPECT_EQ(ReadFileText(locked), "old");
    }
}

TEST_F(ExportFileTest, FailedWriteLeavesTheTargetIntactAndNoPartialFile) {
    const auto target = dir_ / "zone.obj";
    test::WriteFileBytes(target, {'o', 'l', 'd'});

    // The lambda ends the limit's lifetime together with the export, before the checks below.
    const OutputResult result = [&] {
        test::FileSizeLimit full(16);  // the export's text does not fit
        return ExportTree(*scene_, target, ExportFormat::kObj);
    }();

    EXPECT_EQ(result.kind, OutputError::kWriteFailed);
    EXPECT_NE(result.message.find("File too large"), std::string::npos) << result.message;
    EXPECT_EQ(ReadFileText(target), "old");
    EXPECT_TRUE(Leftovers("zone.obj").empty());
}

// The writers hand full buffers to a thread of their own; the reason that thread met is the one
// reported, not whatever the calling thread's errno holds.
TEST(ExportFullDiskTest, ReportsTheWritingThreadsReason) {
    Scene scene;
    ASSERT_TRUE(scene.loadedFile.Load(MakeTerrainZone(20'000)));  // about 2 MiB of OBJ text
    scene.BuildTree();
    ASSERT_TRUE(scene.treeBuilt);

    // 512 KiB, about a quarter of the text, so the space runs out well after the first bytes are
    // written.
    test::SmallFilesystem disk(512 << 10);
    const auto target = disk / "zone.obj";
    test::WriteFileBytes(target, {'o', 'l', 'd'});
    const OutputResult result = [&] {
        // Without a filesystem of its own, a file-size limit fills the "disk" instead.
        std::optional<test::FileSizeLimit> limit;
        if (!disk.mounted()) {
            limit.emplace(512 << 10);
        }
        return ExportTree(scene, target, ExportFormat::kObj);
    }();

    EXPECT_EQ(result.kind, OutputError::kWriteFailed);
    const char* reason = disk.mounted() ? "No space left on device" : "File too large";
    EXPECT_EQ(result.message, "cannot write " + target.string() + ": " + reason);
    EXPECT_EQ(ReadFileText(target), "old");
    // Counts the entries of the folder; the one expected is the target itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1)
        << "no partial file is left";
}

// The last extension of the last path component decides: "zone.obj.bak" ends in ".bak", and the
// folder name in "dir.obj/zone.Obj" plays no part. An unknown or absent extension gives nullopt,
// not a default format.
TEST(ExportFormatTest, ExtensionNamesTheFormatIgnoringCase) {
    EXPECT_EQ(FormatOfPath("zone.obj"), ExportFormat::kObj);
    EXPECT_EQ(FormatOfPath("ZONE.SCR"), ExportFormat::kScr);
    EXPECT_EQ(FormatOfPath("dir.obj/zone.Obj"), ExportFormat::kObj);
    EXPECT_EQ(FormatOfPath("zone.obj.bak"), std::nullopt);
    EXPECT_EQ(FormatOfPath("zone"), std::nullopt);
    EXPECT_EQ(FormatOfPath(".obj"), std::nullopt) << "a hidden file without extension";
}

}  // namespace
}  // namespace veldmark
