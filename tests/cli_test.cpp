#include "cli/commands.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "tests/cli_support.h"
#include "tests/zone_fixture.h"

namespace veldmark {
namespace {

using ::testing::HasSubstr;

class CliTest : public ::testing::Test {
protected:
    // Builds the file's bytes, puts them in the test's own folder and returns the path as the
    // string that the commands take and print in their messages.
    std::string Write(const std::string& name, const WldBuilder& wld) {
        const auto path = dir_ / name;
        test::WriteFileBytes(path, wld.Build());
        return path.string();
    }

    test::TempDir dir_;
    // Nothing clears these between calls, so text piles up within a test. A test that compares a
    // stream whole must do so before the next command, or use streams of its own.
    std::ostringstream out_;
    std::ostringstream err_;
};

// The end offset follows from the layout: each record is 8 bytes ahead of the body and a 4-byte
// name field, so three take 36. They start at 31, after a 28-byte header and the 3-byte string
// table, and 31 + 36 = 67.
TEST_F(CliTest, InfoShowsHeaderLoadAndTypes) {
    WldBuilder wld;
    wld.Fragment(0x15, BodyWriter().I32(wld.String("A")));
    wld.Fragment(0x15, BodyWriter().I32(0));
    wld.Fragment(0x35, BodyWriter().I32(0));
    const std::string path = Write("zone.wld", wld);

    EXPECT_EQ(cli::Info({path}, out_, err_), 0);
    EXPECT_EQ(out_.str(), path +
                              "\n"
                              "  header     magic 0x54503D02, version 0x00015500, 3 fragments "
                              "declared, string table 3 bytes\n"
                              "  load       complete: 3 fragments (all declared fragments read "
                              "at offset 67)\n"
                              "  types      0x15 DataWithName        2\n"
                              "             0x35 DataWithName        1\n"
                              "  tree       none: the file has no BSP tree\n");
    EXPECT_EQ(err_.str(), "");
}

// What a file gets wrong without harm is a warning on standard error, with its place; the load
// is complete all the same.
TEST_F(CliTest, BytesAfterTheRecordsAreAWarning) {
    WldBuilder wld;
    wld.Fragment(0x15, BodyWriter().I32(0));
    std::vector<uint8_t> bytes = wld.Build();  // the record at 29, the end marker at 41
    bytes.insert(bytes.end(), {1, 2, 3});
    const auto path = (dir_ / "zone.wld").string();
    test::WriteFileBytes(path, bytes);

    EXPECT_EQ(cli::Info({path}, out_, err_), 0);
    EXPECT_EQ(err_.str(), path +
                              ": warning: fragment 1 (type 0x15) at offset 29, the last record "
                              "read: 3 bytes at offset 45 follow the end marker, which ends the "
                              "file\n");
    EXPECT_THAT(out_.str(), HasSubstr("  load       complete: 1 fragments"));
}

// The bad file comes first, so the good file's section in the output proves that info went on. The
// failure appears twice, as a line on the error stream and within the report, and it still decides
// the status.
TEST_F(CliTest, InfoGoesOnPastABadFileAndFails) {
    WldBuilder good;
    good.Fragment(0x15, BodyWriter().I32(0));
    const std::string goodPath = Write("good.wld", good);
    const std::string badPath = Write("bad.wld", WldBuilder().Magic(0x0A0D3C3F));

    EXPECT_EQ(cli::Info({badPath, goodPath}, out_, err_), 1);
    EXPECT_EQ(err_.str(), badPath + ": not a WLD file: magic is 0x0A0D3C3F\n");
    EXPECT_THAT(out_.str(), HasSubstr("  load       FAILED: not a WLD file: magic is 0x0A0D3C3F"));
    EXPECT_THAT(out_.str(), HasSubstr(goodPath + "\n"));
}

// The record whose body fails to decode is in the table but was not read: info counts what the
// window counts.
TEST_F(CliTest, InfoCountsOnlyTheFragmentsThatDecoded) {
    WldBuilder wld;
    for (int i = 0; i < 4; ++i) {
        wld.Fragment(0x15, BodyWriter().I32(0));
    }
    wld.Fragment(0x15, BodyWriter().I32(7));  // fragment 5: a positive name field
    const std::string path = Write("zone.wld", wld);
    EXPECT_EQ(cli::Info({path}, out_, err_), 1);
    // The newline and the padding in front pin the number to the start of its line, so a count
    // such as 14 could not match.
    EXPECT_THAT(out_.str(), HasSubstr("\n             4 fragments read before the failure\n"));
}

// What was read before the failure is still printed. The string table with FIRST takes 7 bytes, so
// the first record starts at 28 + 7 = 35 and the second, 12 bytes on, at the reported 47.
TEST_F(CliTest, DumpPrintsWhatWasReadThenFails) {
    WldBuilder wld;
    wld.Fragment(0x15, BodyWriter().I32(wld.String("FIRST")));
    wld.Fragment(0x15, BodyWriter().I32(3));
    const std::string path = Write("broken.wld", wld);

    EXPECT_EQ(cli::Dump(path, out_, err_), 1);
    EXPECT_EQ(out_.str(), "RDATA_15: FIRST\nREND_DATA_15\n");
    EXPECT_EQ(err_.str(), path +
                              ": fragment 2 (type 0x15) at offset 47: name field at body offset "
                              "0 is 3, not a string reference\n");
}

// A zone of two leaves with one triangle each.
WldBuilder TwoLeafZone() {
    // Triangle runs before the Region that takes its number, so the fragments are mesh, region,
    // mesh, region, tree: five in all, the tree being number 5. The leaves name regions by their
    // place among the regions, counted from 1, and not by fragment number.
    test::ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(1)));
    zone.Region(static_cast<int32_t>(zone.Triangle(2)));
    zone.Tree({test::Inner(2, 3, 1, 0, 0), test::Leaf(1), test::Leaf(2)});
    return zone.wld;
}

// Leaves every other option at its default. Unless a test sets outDir, the last entry is the
// output path.
cli::ExportOptions Inputs(std::vector<std::string> inputs) {
    cli::ExportOptions options;
    options.inputs = std::move(inputs);
    return options;
}

// The upper-case .OBJ is recognised, and two triangles of three corners give the 6 vertices
// reported. The second export goes to the same name with the format set, which then decides over
// the extension.
TEST_F(CliTest, ExportTakesTheFormatFromTheExtension) {
    const std::string input = Write("zone.wld", TwoLeafZone());
    const std::string output = (dir_ / "Zone.OBJ").string();
    EXPECT_EQ(cli::Export(Inputs({input, output}), out_, err_), 0) << err_.str();
    EXPECT_EQ(out_.str(), input + " -> " + output +
                              ": 5 fragments, 2 leaves, 2 triangles, Verteces Saved = 6\n");
    EXPECT_EQ(test::ReadFileText(output).substr(0, 2), "v ");

    cli::ExportOptions asScr = Inputs({input, output});
    asScr.format = ExportFormat::kScr;
    EXPECT_EQ(cli::Export(asScr, out_, err_), 0);
    EXPECT_EQ(test::ReadFileText(output).substr(0, 7), "3DFACE\n");
}

// The view changes only the order in which the two triangles are written, so the script differs
// from the preset one but has the same size.
TEST_F(CliTest, ExportViewDirectionOrdersTheTriangles) {
    const std::string input = Write("zone.wld", TwoLeafZone());
    const std::string output = (dir_ / "zone.scr").string();
    cli::ExportOptions options = Inputs({input, output});
    ASSERT_EQ(cli::Export(options, out_, err_), 0);
    const std::string preset = test::ReadFileText(output);
    options.view = cli::ParseView("-1,0,0");
    ASSERT_TRUE(options.view);
    ASSERT_EQ(cli::Export(options, out_, err_), 0);
    EXPECT_NE(test::ReadFileText(output), preset);
    EXPECT_EQ(test::ReadFileText(output).size(), preset.size());

    // A view needs exactly three numbers, and nan does not pass as one.
    EXPECT_FALSE(cli::ParseView("1,2"));
    EXPECT_FALSE(cli::ParseView("1,2,3,4"));
    EXPECT_FALSE(cli::ParseView("1,nan,3"));
}

// Each refusal must give its exact message and status and leave no out.obj. All cases share that
// target, so a file written by any of them would also show up in the checks after it.
TEST_F(CliTest, ExportRefusesWhatItCannotDoAndWritesNothing) {
    WldBuilder noTree;
    noTree.Fragment(0x15, BodyWriter().I32(0));
    const std::string treeless = Write("treeless.wld", noTree);
    const std::string zone = Write("zone.wld", TwoLeafZone());
    std::vector<uint8_t> cut = TwoLeafZone().Build();
    // The zone is 557 bytes, so 537 remain. The tree's record starts at 453 and its body 8 bytes
    // later, at 461, which leaves 537 - 461 = 76 of the 92 bytes it needs.
    cut.resize(cut.size() - 20);
    const std::string truncated = (dir_ / "cut.wld").string();
    test::WriteFileBytes(truncated, cut);
    test::ZoneFixture strayZone;
    strayZone.Region(static_cast<int32_t>(strayZone.Triangle(1)));
    strayZone.Region(static_cast<int32_t>(strayZone.Triangle(2)));
    // The second leaf names region 3 while the file has only two, so each record decodes by itself
    // and the failure lies in the reference between them.
    strayZone.Tree({test::Inner(2, 3, 1, 0, 0), test::Leaf(1), test::Leaf(3)});
    const std::string stray = Write("stray.wld", strayZone.wld);

    struct Case {
        std::vector<std::string> inputs;
        int status;
        std::string error;
    };
    const std::string target = (dir_ / "out.obj").string();
    const Case cases[] = {
        {{treeless, target}, 1, treeless + ": Nothing to save.\n"},
        {{truncated, target},
         1,
         truncated + ": fragment 5 (type 0x21) at offset 453: body needs 92 bytes, has 76\n"},
        {{zone, (dir_ / "zone.txt").string()},
         2,
         (dir_ / "zone.txt").string() +
             ": cannot tell the format from the extension: name it .scr, .obj, .glb, .gltf or "
             ".dxf, or give --format\n"},
        {{stray, target},
         1,
         stray + ": fragment 5 (type 0x21) at offset 453: node 3 names region 3, beyond the "
                 "file's 2 regions\n"},
        {{zone}, 2, "export: give IN.wld and OUT, or --out-dir DIR and the input files\n"},
        {{zone, zone}, 1, zone + ": the output " + zone + " is the input itself\n"},
    };
    for (const Case& c : cases) {
        // Fresh streams for each case, because the error text is compared whole.
        std::ostringstream out, err;
        cli::ExportOptions options = Inputs(c.inputs);
        // The input's .wld names no output format, so without this the case would stop at the
        // extension with status 2 and never reach the check for writing over the input.
        if (c.inputs.size() == 2 && c.inputs[1] == zone) {
            options.format = ExportFormat::kObj;
        }
        EXPECT_EQ(cli::Export(options, out, err), c.status) << c.error;
        EXPECT_EQ(err.str(), c.error);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out.obj")) << c.error;
    }
    EXPECT_EQ(test::ReadFileText(zone).substr(0, 4), "\x02=PT") << "the input is untouched";
}

// With partial set, the failure is still reported on the error stream but the status is 0. The
// mesh, region and tree come before the bad fragment 4, so the zone's one triangle is complete and
// its 3 vertices are saved.
TEST_F(CliTest, ExportPartialWritesWhatWasRead) {
    test::ZoneFixture zone;
    zone.Region(static_cast<int32_t>(zone.Triangle(1)));
    zone.Tree({test::Leaf(1)});
    zone.wld.Fragment(0x15, BodyWriter().I32(9));  // fails: its name field is positive
    const std::string input = Write("zone.wld", zone.wld);
    const std::string output = (dir_ / "zone.obj").string();
    cli::ExportOptions options = Inputs({input, output});
    options.partial = true;
    EXPECT_EQ(cli::Export(options, out_, err_), 0);
    EXPECT_NE(err_.str().find("fragment 4 (type 0x15)"), std::string::npos) << err_.str();
    EXPECT_NE(out_.str().find("Verteces Saved = 3"), std::string::npos);
}

// Two of the four inputs succeed, which gives the two lines on out_. The bad version and the twin
// each fail on their own, and either is enough for status 1.
TEST_F(CliTest, ExportManyGoesOnPastABadFile) {
    const std::string first = Write("first.wld", TwoLeafZone());
    const std::string bad = Write("bad.wld", WldBuilder().Version(7));
    std::filesystem::create_directory(dir_ / "sub");
    const std::string second = (dir_ / "sub" / "second.WLD").string();
    test::WriteFileBytes(second, TwoLeafZone().Build());
    // Same file name as the first input but in another folder, so both would become out/first.scr.
    // The later one is refused instead of replacing the earlier one's output.
    const std::string twin = (dir_ / "sub" / "first.wld").string();
    test::WriteFileBytes(twin, TwoLeafZone().Build());

    cli::ExportOptions options = Inputs({first, bad, second, twin});
    options.outDir = (dir_ / "out").string();
    options.format = ExportFormat::kScr;
    std::filesystem::create_directory(options.outDir);
    EXPECT_EQ(cli::Export(options, out_, err_), 1);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "first.scr"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "second.scr"));
    const std::string lines = out_.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    EXPECT_NE(err_.str().find(bad + ": unsupported WLD version 0x00000007"), std::string::npos);
    EXPECT_NE(err_.str().find(twin + ": "), std::string::npos) << "two inputs, one output name";
}

// Jobs export inputs at once; what they say comes in input order, the same as one job says it,
// and a failing input stops none of the others.
TEST_F(CliTest, ExportJobsSayWhatOneJobSaysInInputOrder) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 9; ++i) {
        const std::string name = "zone" + std::to_string(i) + ".wld";
        // Inputs 1 and 5 are bad, so failures fall between good files and not just at the end.
        inputs.push_back(i % 4 == 1 ? Write(name, WldBuilder().Version(7))
                                    : Write(name, TwoLeafZone()));
    }
    inputs.push_back(inputs[2]);  // the same output again
    std::vector<std::string> said;
    // One job is the reference, three share the ten inputs, and sixteen are more than there are
    // inputs.
    for (const unsigned jobs : {1u, 3u, 16u}) {
        cli::ExportOptions options = Inputs(inputs);
        options.outDir = (dir_ / ("out" + std::to_string(jobs))).string();
        options.jobs = jobs;
        std::filesystem::create_directory(options.outDir);
        std::ostringstream out, err;
        EXPECT_EQ(cli::Export(options, out, err), 1) << jobs << " jobs";
        // Joined after the run, so the comparison covers the order within each stream, not how the
        // two streams interleave.
        std::string lines = out.str() + err.str();
        // Each run has its own folder, whose path would make the texts differ, so it is replaced
        // by a fixed word. The loop ends because the replacement does not contain the path.
        for (size_t at; (at = lines.find(options.outDir)) != std::string::npos;) {
            lines.replace(at, options.outDir.size(), "OUT");
        }
        said.push_back(lines);
        // One line for each input: seven exports, the two bad versions and the repeated zone2.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 10) << lines;
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(options.outDir) / "zone8.obj"));
    }
    EXPECT_EQ(said[1], said[0]);
    EXPECT_EQ(said[2], said[0]);
    EXPECT_THAT(said[0], HasSubstr("zone0.wld -> OUT/zone0.obj: 5 fragments"));
}

// The options as a user types them, through the whole command line.
TEST_F(CliTest, CommandLineReadsOptionsInEverySpelling) {
    const std::string input = Write("zone.wld", TwoLeafZone());
    const std::string output = (dir_ / "zone.out").string();
    struct Case {
        std::vector<std::string> words;
        int status;
        const char* starts;  // the output file's first bytes, or the error's first line
    };
    const Case cases[] = {
        {{"--format", "scr"}, 0, "3DFACE\n"},
        {{"--format", "Scr"}, 0, "3DFACE\n"},
        {{"--format", "SCR"}, 0, "3DFACE\n"},
        {{"--format=sCR"}, 0, "3DFACE\n"},
        {{"--format", "obj"}, 0, "v "},
        {{"--format", "Obj"}, 0, "v "},
        {{"--format", "OBJ"}, 0, "v "},
        {{"--format", "dwg"}, 2, "--format: --format takes scr, obj, glb, gltf or dxf, not dwg"},
        {{"--format", "scr", "--view", "0,0,1"}, 0, "3DFACE\n"},
        {{"--format", "scr", "--view", "0,0"}, 2, "--view: 0,0 is not three numbers X,Y,Z"},
        {{"--format", "obj", "--max-file-size", "1MiB"}, 0, "v "},
        {{"--format", "obj", "--max-file-size", "64"},
         1,
         "zone.wld: the file is 557 bytes, larger than the limit of 64 bytes"},
        {{"--format", "obj", "--copy-budget", "0"}, 2, "--copy-budget: Value 0 not in range"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(output);
        std::vector<std::string> words = {"export"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        words.insert(words.end(), {input, output});
        std::ostringstream out, err;
        const std::string what = ::testing::PrintToString(c.words);
        EXPECT_EQ(test::RunCli(words, out, err), c.status) << what << ": " << err.str();
        if (c.status == 0) {
            EXPECT_THAT(test::ReadFileText(output), ::testing::StartsWith(c.starts)) << what;
        } else {
            EXPECT_THAT(err.str(), HasSubstr(c.starts)) << what;
            EXPECT_FALSE(std::filesystem::exists(output)) << what;
        }
    }
}

// Help goes to the output stream and counts as success, while an unknown command and no command at
// all are both usage errors with status 2.
TEST_F(CliTest, CommandLineHelpAndUnknownWords) {
    const char* help[] = {"veldmark-cli", "export", "--help"};
    EXPECT_EQ(cli::Run(3, help, out_, err_), 0);
    EXPECT_THAT(out_.str(), HasSubstr("--max-file-size"));
    const char* unknown[] = {"veldmark-cli", "convert", "zone.wld"};
    EXPECT_EQ(cli::Run(3, unknown, out_, err_), 2);
    const char* none[] = {"veldmark-cli"};
    EXPECT_EQ(cli::Run(1, none, out_, err_), 2);
}

TEST_F(CliTest, ProgramThatRunsOutOfMemorySaysSoAndFails) {
    if (!test::kMeasuresMemory) {
        GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
    }
    // Within the size limit, but more than the process may have.
    const std::string path = (dir_ / "large.wld").string();
    test::WriteFileBytes(path, WldBuilder().Build());
    // Grows the small file to 900 * 1048576 = 943718400 bytes, the number in the expected message.
    // ulimit -v counts in KiB, so the program gets 256 MiB of address space, and the limit applies
    // to the shell and its children, not to this test process.
    std::filesystem::resize_file(path, uint64_t{900} << 20);
    const std::string errors = (dir_ / "errors.txt").string();
    const std::string command = "ulimit -v 262144 && " + std::string(VELDMARK_CLI) + " info " +
                                path + " > /dev/null 2> " + errors;
    const int status = std::system(("sh -c '" + command + "'").c_str());
    // WEXITSTATUS has a meaning only when WIFEXITED holds, so the test stops here otherwise.
    ASSERT_TRUE(WIFEXITED(status)) << "the program was ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(test::ReadFileText(errors),
              path + ": out of memory while reading the file of 943718400 bytes\n");
}

// The program frees what a replaced output held after it has ended, in a process that keeps
// none of its pipes: a reader of its output sees the end at once, and the output is in place.
TEST_F(CliTest, ProgramReplacesAnOutputAndEndsItsOutputAtOnce) {
    const std::string input = Write("zone.wld", TwoLeafZone());
    const auto output = dir_ / "zone.obj";
    // An existing output of 4 MiB gives the program something to replace and free.
    test::WriteFileBytes(output, std::vector<uint8_t>(4 << 20, 'o'));
    const auto lines = dir_ / "lines.txt";
    const std::string command = std::string(VELDMARK_CLI) + " export " + input + " " +
                                output.string() + " | cat > " + lines.string();
    // The shell returns the status of cat, the last command in the pipe, so the export itself is
    // judged by its line and its output below. cat ends only once every process holding the pipe's
    // write end has closed it.
    ASSERT_EQ(std::system(("sh -c '" + command + "'").c_str()), 0);
    EXPECT_THAT(test::ReadFileText(lines), HasSubstr("2 triangles, Verteces Saved = 6\n"));
    EXPECT_EQ(test::ReadFileText(output).substr(0, 2), "v ");
    // Counting the entries shows that no temporary file stays beside the output after the
    // replacement.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        ++files;
    }
    EXPECT_EQ(files, 3u) << "the input, the output and the lines";
}

// The three nodes are the inner one and its two leaves, and each leaf's region has a mesh of one
// triangle.
TEST_F(CliTest, InfoShowsTheTree) {
    const std::string path = Write("zone.wld", TwoLeafZone());
    EXPECT_EQ(cli::Info({path}, out_, err_), 0);
    EXPECT_NE(out_.str().find("  tree       3 nodes, 2 leaves, 2 with a mesh, 2 triangles\n"
                              "  bounds     0 0 0 to 2 2 2\n"
                              "  build      nothing skipped\n"),
              std::string::npos)
        << out_.str();
}

TEST_F(CliTest, ProgramExitsNonZeroWithOneLineForAMissingFile) {
    const std::string missing = (dir_ / "missing.wld").string();
    const std::string errors = (dir_ / "errors.txt").string();
    const std::string command =
        std::string(VELDMARK_CLI) + " info " + missing + " > /dev/null 2> " + errors;
    // std::system returns a wait status and not the plain exit code, so only zero or non-zero is
    // tested here. The exact text below then shows that the error is a single line.
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(test::ReadFileText(errors),
              missing + ": cannot open the file: No such file or directory\n");
}

}  // namespace
}  // namespace veldmark
