// Every command that takes a WLD file takes a zone archive, or one entry of it, as well.
#include "cli/commands.h"
#include "tests/archive_fixture.h"
#include "tools/sample_archive.h"

namespace veldmark {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// GoogleTest makes a new fixture for each test, so the directory and the streams start out empty.
// Within a test the streams gather the output of successive commands.
class CliArchiveInputTest : public ::testing::Test {
protected:
    // Returns the path as a string because the commands take their inputs in that form, where
    // ":ENTRY" can be added to pick an entry.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_ / name;
        test::WriteFileBytes(path, bytes);
        return path.string();
    }
    // Without outDir the last of two inputs is the output file, and its extension picks the
    // format. With outDir set, each one is an input.
    cli::ExportOptions Exporting(std::vector<std::string> inputs) {
        cli::ExportOptions options;
        options.inputs = std::move(inputs);
        return options;
    }

    test::TempDir dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

// The WLD in the archive is named after the archive, which is how the export finds it without an
// entry being named.
TEST_F(CliArchiveInputTest, ExportOfTheArchiveEqualsExportOfItsWld) {
    const std::string archive = Write("village.s3d", MakeSampleArchive("village.wld"));
    const std::string wld = Write("village.wld", MakeSampleZone());
    for (const char* extension : {".obj", ".scr"}) {
        // Different stems keep the second export from overwriting the first before the two are
        // compared.
        const std::string fromArchive = (dir_ / (std::string("a") + extension)).string();
        const std::string fromWld = (dir_ / (std::string("w") + extension)).string();
        ASSERT_EQ(cli::Export(Exporting({archive, fromArchive}), out_, err_), 0) << err_.str();
        ASSERT_EQ(cli::Export(Exporting({wld, fromWld}), out_, err_), 0) << err_.str();
        EXPECT_EQ(test::ReadFileText(fromArchive), test::ReadFileText(fromWld)) << extension;
    }
    // The stream still begins with the first export, which read the archive.
    EXPECT_THAT(out_.str(), StartsWith(archive + " -> "));
}

TEST_F(CliArchiveInputTest, TheRealArchiveExportsAsItsWldDoes) {
    VELDMARK_CORPUS_FILE(archive, "zone.s3d");
    VELDMARK_CORPUS_FILE(wld, "zone.wld");
    const std::string fromArchive = (dir_ / "a.obj").string();
    const std::string fromWld = (dir_ / "w.obj").string();
    ASSERT_EQ(cli::Export(Exporting({archive.string(), fromArchive}), out_, err_), 0) << err_.str();
    ASSERT_EQ(cli::Export(Exporting({wld.string(), fromWld}), out_, err_), 0) << err_.str();
    // Compared inside EXPECT_TRUE so that a mismatch does not print both files in full.
    EXPECT_TRUE(test::ReadFileText(fromArchive) == test::ReadFileText(fromWld));

    // The zone alone: its objects and lights are objects_cli_test's.
    const std::string glb = (dir_ / "zone.glb").string();
    cli::ExportOptions zoneAlone = Exporting({archive.string(), glb});
    zoneAlone.noObjects = zoneAlone.noLights = true;
    ASSERT_EQ(cli::Export(zoneAlone, out_, err_), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr("73551 triangles, 32 materials, 32 textures\n"));
    // Covers all three exports above, as the stream is not cleared between them.
    EXPECT_EQ(err_.str(), "");
}

TEST_F(CliArchiveInputTest, ModelOfTheArchiveTakesItsBitmaps) {
    const std::string archive = Write("sample.s3d", MakeSampleArchive());
    const std::string glb = (dir_ / "sample.glb").string();
    ASSERT_EQ(cli::Export(Exporting({archive, glb}), out_, err_), 0) << err_.str();
    EXPECT_THAT(out_.str(), HasSubstr(", 8 textures\n"));
    EXPECT_EQ(err_.str(), "") << "every bitmap is in the archive";

    // The same WLD without its archive, and no bitmaps beside it: untextured, with warnings.
    const std::string bare = Write("bare.wld", MakeSampleZone());
    ASSERT_EQ(cli::Export(Exporting({bare, glb}), out_, err_), 0);
    EXPECT_THAT(err_.str(), HasSubstr("GRASS.BMP"));
}

TEST_F(CliArchiveInputTest, InfoListsTheEntriesThenTheZoneWld) {
    const std::string archive = Write("sample.s3d", MakeSampleArchive());
    EXPECT_EQ(cli::Info({archive}, out_, err_), 0) << err_.str();
    const std::string text = out_.str();
    EXPECT_THAT(text, StartsWith(archive + ": PFS archive version 0x00020000, 9 entries\n"));
    EXPECT_THAT(text, HasSubstr("  BMP     grass.bmp\n"));
    EXPECT_THAT(text, HasSubstr("\n" + archive + ":sample.wld\n  header     magic 0x54503D02"));
    EXPECT_THAT(text, HasSubstr("  build      nothing skipped\n"));
}

// zone.wld is the entry that matches the archive's name, so only the suffix can lead to
// objects.wld, and it does so in any case.
TEST_F(CliArchiveInputTest, DumpOfAnEntryEqualsDumpOfTheFile) {
    const std::string archive = Write("zone.s3d", ArchiveWriter()
                                                      .Add("zone.wld", test::ZoneWld())
                                                      .Add("objects.wld", test::TreelessWld())
                                                      .Build());
    const std::string wld = Write("objects.wld", test::TreelessWld());
    // A stream of its own keeps the two dumps apart for the comparison.
    std::ostringstream fromFile;
    ASSERT_EQ(cli::Dump(wld, fromFile, err_), 0) << err_.str();
    ASSERT_EQ(cli::Dump(archive + ":OBJECTS.WLD", out_, err_), 0) << err_.str();
    EXPECT_EQ(out_.str(), fromFile.str());
}

TEST_F(CliArchiveInputTest, WhatCannotBeHadIsOneLineAndStatusOne) {
    // No entry is called two.wld, and both WLD entries hold a tree, so neither the name nor the
    // content settles which one is meant.
    const std::string twoTrees =
        Write("two.s3d",
              ArchiveWriter().Add("a.wld", test::ZoneWld()).Add("b.wld", test::ZoneWld()).Build());
    const std::string output = (dir_ / "out.obj").string();
    struct Case {
        std::string input;
        std::string error;
    };
    const Case cases[] = {
        {twoTrees, twoTrees +
                       ": no entry is named two.wld, and 2 of its WLD entries hold a BSP "
                       "tree (a.wld and b.wld); name one as " +
                       twoTrees + ":ENTRY\n"},
        {twoTrees + ":c.wld",
         twoTrees + ": no entry is named c.wld; its WLD entries are a.wld and b.wld\n"},
    };
    for (const Case& c : cases) {
        // Fresh streams for each case, because the error text is compared as a whole.
        std::ostringstream out, err;
        EXPECT_EQ(cli::Export(Exporting({c.input, output}), out, err), 1) << c.input;
        EXPECT_EQ(err.str(), c.error);
        std::ostringstream infoOut, infoErr;
        EXPECT_EQ(cli::Info({c.input}, infoOut, infoErr), 1);
        // Info reports the failure within its normal output but still returns 1. The expected text
        // ends in a newline, so nothing may follow it on the line.
        EXPECT_THAT(infoOut.str(), HasSubstr("  load       FAILED: " + c.error));
        // The input is settled before the output is created, so a failure leaves no file.
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST_F(CliArchiveInputTest, BatchExportNamesOutputsAfterTheArchiveOrTheEntry) {
    const std::string archive = Write(
        "zone.s3d",
        ArchiveWriter().Add("zone.wld", test::ZoneWld()).Add("other.wld", test::ZoneWld()).Build());
    // Both inputs lie in one archive. Were each output named after the archive, both would be
    // zone.obj and one would overwrite the other.
    cli::ExportOptions options = Exporting({archive, archive + ":other.wld"});
    options.outDir = (dir_ / "out").string();
    std::filesystem::create_directory(options.outDir);
    ASSERT_EQ(cli::Export(options, out_, err_), 0) << err_.str();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "zone.obj"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "other.obj"));
}

}  // namespace
}  // namespace veldmark
