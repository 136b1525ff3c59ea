#include "cli/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/test_support.h"

namespace veldmark {
namespace {

using ::testing::HasSubstr;

class CliTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const WldBuilder& wld) {
        const auto path = dir_ / name;
        test::WriteFileBytes(path, wld.Build());
        return path.string();
    }

    test::TempDir dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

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
                              "             0x35 DataWithName        1\n");
    EXPECT_EQ(err_.str(), "");
}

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

TEST_F(CliTest, ProgramExitsNonZeroWithOneLineForAMissingFile) {
    const std::string missing = (dir_ / "missing.wld").string();
    const std::string errors = (dir_ / "errors.txt").string();
    const std::string command =
        std::string(VELDMARK_CLI) + " info " + missing + " > /dev/null 2> " + errors;
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_EQ(test::ReadFileText(errors),
              missing + ": cannot open the file: No such file or directory\n");
}

}  // namespace
}  // namespace veldmark
