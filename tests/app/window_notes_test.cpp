// Every warning that the command line prints for a file is among the window's notes after the
// window opens that file and exports it, in the same words, and none comes in a message box.
#include <gmock/gmock.h>

#include <functional>
#include <sstream>

#include "app/resource.h"
#include "app/toolkit/scripted_window_system.h"
#include "app/veldmark_app.h"
#include "app/veldmark_dlg.h"
#include "tests/app/village_fixture.h"
#include "tests/archive_fixture.h"
#include "tests/character_file_fixture.h"
#include "tests/cli_support.h"
#include "tests/test_support.h"
#include "tests/zone_fixture.h"
#include "tools/archive_writer.h"
#include "tools/zone_generator.h"

namespace veldmark {
namespace {

using namespace toolkit;

// The command line's warnings for `input` as the window words them: a line of the input (or
// of its WLD entry) without "INPUT: warning: "; a line of another file (a companion archive)
// as "FILE: LINE". The window has controls where the command line has options.
std::vector<std::string> InTheWindowsWords(const std::string& err, const std::string& input) {
    const std::pair<std::string, std::string> controls[] = {
        {"--object-models", "File > Object Models..."},
        {"--keep-parked", "Parked objects"},
        {"--animations", "Animation files..."},
        {"--animation-source", "Lend animations"},
    };
    std::vector<std::string> lines;
    std::istringstream text(err);
    for (std::string line; std::getline(text, line);) {
        if (line.starts_with(input + ":")) {
            line.erase(0, line.find(": ", input.size()) + 2);  // the input, with its entry
            if (line.starts_with("warning: ")) {
                line.erase(0, 9);
            }
        } else if (const size_t at = line.find(": warning: "); at != std::string::npos) {
            line.erase(at + 2, 9);
        }
        for (const auto& [option, control] : controls) {
            if (const size_t at = line.find(option); at != std::string::npos) {
                line.replace(at, option.size(), control);
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// The sample zone in an archive of its bitmaps, `extra` added.
std::vector<uint8_t> ZoneArchive(const std::string& wld, std::optional<ArchiveFile> extra) {
    ArchiveWriter archive;
    for (SampleBitmap& bitmap : SampleBitmaps()) {
        archive.Add(std::move(bitmap.name), std::move(bitmap.bytes));
    }
    archive.Add(wld, MakeSampleZone());
    if (extra) {
        archive.Add(std::move(*extra));
    }
    return archive.Build();
}

struct Case {
    const char* what;
    // Writes the input into the folder and gives its path.
    std::function<std::filesystem::path(const std::filesystem::path&)> write;
    std::string note;  // a note that must be among them
    // The export that both make of it.
    const char* extension = "glb";
    int command = IDC_EXPORT_GLTF;
};

TEST(WindowNotesTest, TheWindowsNotesAreTheCommandLinesWarnings) {
    const Case cases[] = {
        {"an archive entry whose CRC is wrong",
         [](const std::filesystem::path& folder) {
             ArchiveFile wrong{"extra.bmp", test::BmpBytes(10), 0x12345678, {}, {}};
             const auto path = folder / "crc.s3d";
             test::WriteFileBytes(path, ZoneArchive("crc.wld", wrong));
             return path;
         },
         "the index gives CRC 0x12345678"},
        {"bytes after the records",
         [](const std::filesystem::path& folder) {
             std::vector<uint8_t> bytes = MakeSampleZone();
             bytes.insert(bytes.end(), {'a', 'b', 'c'});
             const auto path = folder / "tail.wld";
             test::WriteFileBytes(path, bytes);
             return path;
         },
         "3 bytes at offset"},
        {"a zone with skeletons",
         [](const std::filesystem::path& folder) {
             const auto path = folder / "both.wld";
             test::WriteFileBytes(path, test::ZoneWithSkeletons());
             return path;
         },
         "the file holds a BSP tree and 1 skeletons: the zone is written, without the "
         "characters"},
        {"a zone whose object archive is missing",
         [](const std::filesystem::path& folder) {
             const test::Village village(folder);
             std::filesystem::remove(village.models);
             return village.zone;
         },
         "no village_obj.s3d beside it"},
        {"an object archive entry whose CRC is wrong",
         [](const std::filesystem::path& folder) {
             const test::Village village(folder);
             ArchiveFile wrong{"extra.bmp", test::BmpBytes(10), 0x12345678, {}, {}};
             test::WriteFileBytes(village.models,
                                  ArchiveWriter()
                                      .Add("village_obj.wld", village.objects.models.Build())
                                      .Add("crate.bmp", test::AnyBitmap()("CRATE.BMP").value())
                                      .Add(wrong)
                                      .Build());
             return village.zone;
         },
         "village_obj.s3d: extra.bmp"},
        {"parked objects left out",
         [](const std::filesystem::path& folder) {
             test::Village village(folder);
             village.objects.Place("CRATE", {0, 0, -100000});
             village.objects.Place("TABLE", {0, 0, -90000});
             village.WriteZone(village.objects.placements.Build());
             return village.zone;
         },
         "2 objects parked below the zone left out (Parked objects keeps them)"},
        {"a placement of no size in a drawing",
         [](const std::filesystem::path& folder) {
             test::Village village(folder);
             village.objects.Place("CRATE", {0, 0, 0}, {0, 0, 0}, 0);
             village.WriteZone(village.objects.placements.Build());
             return village.zone;
         },
         "scale 0", "dxf", IDC_EXPORT_DXF},
        {"a file of characters, one of them without animations",
         [](const std::filesystem::path& folder) {
             test::CharacterFileFixture characters;
             characters.Model("ORC", true);
             characters.Model("GOL", false);
             const auto path = folder / "chars.wld";
             test::WriteFileBytes(path, characters.Build());
             return path;
         },
         "no track animates GOL"},
        {"missing bitmaps",
         [](const std::filesystem::path& folder) {
             const auto path = folder / "bare.s3d";
             test::WriteFileBytes(path, ArchiveWriter().Add("bare.wld", MakeSampleZone()).Build());
             return path;
         },
         "bitmap GRASS.BMP is not there (8 bitmaps missing in all)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir dir;
        const std::string input = c.write(dir.path()).string();
        std::ostringstream out;
        std::ostringstream err;
        const std::string output = std::string("cli.") + c.extension;
        ASSERT_EQ(test::RunExport({input, (dir / output).string()}, out, err), 0) << err.str();
        const std::vector<std::string> expected = InTheWindowsWords(err.str(), input);
        EXPECT_THAT(expected, ::testing::Contains(::testing::HasSubstr(c.note))) << err.str();

        ScriptedWindowSystem windowSystem;
        CVeldmarkApp app;
        CVeldmarkDlg dialog;
        app.mainWindow = &dialog;
        ASSERT_TRUE(dialog.Create(CVeldmarkDlg::IDD));
        dialog.OpenZone(input);
        windowSystem.AnswerFile((dir / (std::string("window.") + c.extension)).string());
        ASSERT_TRUE(dialog.OnCmdMsg(c.command));
        EXPECT_TRUE(windowSystem.messageBoxes.empty()) << windowSystem.messageBoxes[0].text;
        EXPECT_THAT(dialog.notes(), ::testing::UnorderedElementsAreArray(expected));
    }
}

}  // namespace
}  // namespace veldmark
