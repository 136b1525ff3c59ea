// valgrind runs every command of veldmark-cli clean: no clone() that it cannot follow, no error
// it reports (--error-exitcode makes any report a failure).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/consumer/consumer_support.h"

namespace veldmark::test {
namespace {

namespace fs = std::filesystem;

struct Command {
    const char* name;
    const char* words;  // after veldmark-cli; IN is the sample archive, DIR a folder of its own
};

class ValgrindTest : public testing::TestWithParam<Command> {};

TEST_P(ValgrindTest, RunsTheCommandClean) {
    if (!kMeasuresMemory) {
        GTEST_SKIP() << "a sanitizer's program is not valgrind's to run";
    }
    if (std::string(VELDMARK_VALGRIND).empty()) {
        VELDMARK_CONSUMER_MISSING("valgrind is absent: run tools/setup.sh");
    }
    TempDir dir;
    // Over an existing output, which the command replaces.
    WriteFileBytes(dir / "out.obj", {'o', 'l', 'd'});
    std::string words = GetParam().words;
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"IN", SourcePath("examples/sample.s3d").string()},
          {"DIR", dir.path().string()}}) {
        for (size_t at = words.find(key); at != std::string::npos; at = words.find(key)) {
            words.replace(at, key.size(), value);
        }
    }
    const CommandOutput run = RunCommand(std::string(VELDMARK_VALGRIND) +
                                         " -q --error-exitcode=9 " + VELDMARK_CLI + " " + words);
    EXPECT_TRUE(run.ok) << run.text;
    EXPECT_EQ(run.text.find("Unsupported"), std::string::npos) << run.text;
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, ValgrindTest,
                         testing::Values(Command{"ExportObj", "export IN DIR/out.obj"},
                                         Command{"ExportGlb", "export IN DIR/out.glb"},
                                         Command{"ExportDxf", "export IN DIR/out.dxf"},
                                         Command{"Info", "info IN"}, Command{"Dump", "dump IN"},
                                         Command{"Ls", "ls IN"},
                                         Command{"Extract", "extract IN --out-dir DIR"}),
                         [](const testing::TestParamInfo<Command>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace veldmark::test
