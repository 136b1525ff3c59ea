#include "io/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace veldmark {
namespace {

// What WriteAll writes to a pipe, read on another thread: a pipe takes at most its buffer (64
// KiB) a call, so a large text goes in several, each going on where the last stopped.
std::string ThroughAPipe(const std::vector<std::string_view>& texts, int& error) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::string read;
    std::thread reader([&read, fd = ends[0]] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
            read.append(buffer, static_cast<size_t>(got));
        }
    });
    error = WriteAll(ends[1], texts);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    return read;
}

TEST(WriteAllTest, WritesEveryTextInOrderHoweverTheSystemCutsTheWrites) {
    const std::string large(size_t{1} << 20, 'x');
    std::vector<std::string> numbers;
    for (int i = 0; i < 3000; ++i) {  // more texts than one writev takes (IOV_MAX, 1,024)
        numbers.push_back(std::to_string(i) + ",");
    }
    struct Case {
        const char* name;
        std::vector<std::string_view> texts;
    };
    std::vector<Case> cases = {
        {"none", {}},
        {"only empty texts", {"", ""}},
        {"empty texts between", {"a", "", "bc", "", "d"}},
        {"a text larger than the pipe", {"<", large, ">"}},
        {"many small texts", {}},
    };
    for (const std::string& number : numbers) {
        cases.back().texts.push_back(number);
    }
    cases.back().texts.push_back(large);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        for (const std::string_view text : c.texts) {
            expected.append(text);
        }
        int error = -1;
        const std::string written = ThroughAPipe(c.texts, error);
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(written == expected) << written.size() << " bytes of " << expected.size();
    }
}

TEST(WriteAllTest, AWriteThatFailsGivesItsError) {
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::vector<std::string_view> texts = {"a", "b"};
    EXPECT_EQ(WriteAll(fd, texts), EBADF);
    ::close(fd);
}

}  // namespace
}  // namespace veldmark
