// A batch shows how far it is on standard error when that is a terminal (a pseudo-terminal
// here), and its usual lines come out as they would without one; otherwise it prints only its
// usual lines.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "gmock/gmock.h"
#include "tests/test_support.h"

namespace veldmark {
namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string out;
    std::string err;  // as the terminal received it
};

// veldmark-cli WORDS, its standard output to a file and its standard error to a
// pseudo-terminal when `terminal`, else to a file.
Ran RunCli(const std::vector<std::string>& words, bool terminal, const test::TempDir& dir) {
    const fs::path outFile = dir / "stdout.txt";
    const fs::path errFile = dir / "stderr.txt";
    int master = -1;
    int slave = -1;
    if (terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    std::vector<std::string> argv = {VELDMARK_CLI};
    argv.insert(argv.end(), words.begin(), words.end());
    std::vector<char*> args;
    for (std::string& word : argv) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err =
            terminal ? slave : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (terminal) {
            close(master);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    Ran ran;
    if (terminal) {
        close(slave);
        char buffer[4096];
        // Once the program has ended, reading the master side fails (EIO).
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) {
            ran.err.append(buffer, static_cast<size_t>(got));
        }
        close(master);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.out = test::ReadFileText(outFile);
    if (!terminal) {
        ran.err = test::ReadFileText(errFile);
    }
    return ran;
}

// What stays on a terminal's screen of what it received: a carriage return goes back to the
// line's start, "\x1b[K" clears the rest of the line, a line feed ends it, and every other
// byte takes the place it is written at.
std::string Screen(const std::string& terminal) {
    std::string screen;
    std::string line;
    size_t column = 0;
    for (size_t i = 0; i < terminal.size(); ++i) {
        const char c = terminal[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            screen += line + '\n';
            line.clear();
            column = 0;
        } else if (terminal.compare(i, 3, "\x1b[K") == 0) {
            line.resize(column);
            i += 2;
        } else {
            if (column < line.size()) {
                line[column] = c;
            } else {
                line.push_back(c);
            }
            ++column;
        }
    }
    return screen + line;
}

class ProgressTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.wld", "b.wld", "c.wld", "d.wld", "e.wld", "f.wld"}) {
            fs::copy_file(test::SourcePath("examples/sample.wld"), dir_ / name);
            inputs_.push_back((dir_ / name).string());
        }
        fs::create_directories(dir_ / "out");
    }
    test::TempDir dir_;
    std::vector<std::string> inputs_;
};

TEST_F(ProgressTest, ExportBatchShowsItsProgressOnATerminalOnly) {
    std::vector<std::string> words = {"export", "--jobs", "1", "--out-dir",
                                      (dir_ / "out").string()};
    words.insert(words.end(), inputs_.begin(), inputs_.end());
    // A missing input: its line comes out whole among the others.
    words.push_back((dir_ / "missing.wld").string());

    const Ran plain = RunCli(words, false, dir_);
    const Ran shown = RunCli(words, true, dir_);
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(shown.status, 1);
    EXPECT_THAT(plain.out, HasSubstr("f.obj: 60 fragments"));
    EXPECT_EQ(shown.out, plain.out);
    const std::string missing =
        (dir_ / "missing.wld").string() + ": cannot open the file: No such file or directory\n";
    EXPECT_EQ(plain.err, missing) << "no progress without a terminal";
    EXPECT_EQ(Screen(shown.err), missing);
    // Drawn before the first export begins, whatever the exports' speed.
    EXPECT_THAT(shown.err, HasSubstr("\r[0/7] " + inputs_[0]));
}

TEST_F(ProgressTest, ExtractShowsEachEntryAndTheTimeLeftOnATerminalOnly) {
    const std::vector<std::string> words = {"extract", test::SourcePath("examples/sample.s3d"),
                                            "--out-dir", (dir_ / "x").string()};
    const Ran plain = RunCli(words, false, dir_);
    const Ran shown = RunCli(words, true, dir_);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(shown.status, 0);
    EXPECT_THAT(plain.out, HasSubstr("sample.s3d:sample.wld -> "));
    EXPECT_EQ(shown.out, plain.out);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(Screen(shown.err), "");
    // The first entry before any is done, then the others with the time left.
    EXPECT_THAT(shown.err, HasSubstr("\r[0/9] "));
    EXPECT_THAT(shown.err, testing::ContainsRegex("\r\\[8/9\\] [^\r]*sample\\.s3d:[^\r]*, about "
                                                  "[0-9]+ s left\x1b\\[K"));
    // The line is taken away at the end.
    EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\x1b[K");
}

TEST(ProgressLineTest, SaysFilesDoneTheNameAndTheTimeLeft) {
    struct Case {
        size_t done;
        size_t total;
        std::string current;
        double elapsed;
        std::string line;
    };
    const std::string longName(100, 'n');
    const std::vector<Case> cases = {
        {0, 8, "zone.s3d", 0.5, "[0/8] zone.s3d"},
        {2, 8, "b.s3d", 3.0, "[2/8] b.s3d, about 9 s left"},
        {1, 3, "c.s3d", 50.0, "[1/3] c.s3d, about 1 min 40 s left"},
        {8, 8, "h.s3d", 9.0, "[8/8] h.s3d"},
        // The end of a long name, so that the line fits 79 columns (6 + 3 + 54 + 16).
        {1, 2, longName, 1.0, "[1/2] ..." + std::string(54, 'n') + ", about 1 s left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::ProgressLine(c.done, c.total, c.current, c.elapsed), c.line) << c.line;
    }
}

}  // namespace
}  // namespace veldmark
