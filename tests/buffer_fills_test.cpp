#include "gltf/buffer_fills.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

namespace veldmark::gltf {
namespace {

// A view of the buffer: `count` elements of `size` bytes at `offset`.
struct ViewAt {
    size_t offset;
    size_t count;
    size_t size;
};

// The byte `k` of element `i` of view `v`: different for each, so that a byte written to the
// wrong place shows.
uint8_t Pattern(size_t v, size_t i, size_t k) {
    return static_cast<uint8_t>(v * 31 + i * 7 + k * 3 + 1);
}

BufferFills FillsOf(const std::vector<ViewAt>& views) {
    BufferFills fills;
    for (size_t v = 0; v < views.size(); ++v) {
        const size_t size = views[v].size;
        fills.Add(views[v].offset, views[v].count, size,
                  [v, size](uint8_t* out, size_t from, size_t to) {
                      for (size_t i = from; i < to; ++i) {
                          for (size_t k = 0; k < size; ++k) {
                              out[(i - from) * size + k] = Pattern(v, i, k);
                          }
                      }
                  });
    }
    return fills;
}

// The buffer as the views describe it: zeros where none is.
std::vector<uint8_t> Expected(const std::vector<ViewAt>& views, size_t length) {
    std::vector<uint8_t> bytes(length, 0);
    for (size_t v = 0; v < views.size(); ++v) {
        for (size_t i = 0; i < views[v].count; ++i) {
            for (size_t k = 0; k < views[v].size; ++k) {
                bytes[views[v].offset + i * views[v].size + k] = Pattern(v, i, k);
            }
        }
    }
    return bytes;
}

struct FillCase {
    const char* name;
    std::vector<ViewAt> views;
    size_t length;  // of the buffer written, its padding included
};

// Buffers of one run and of several (runs are about a MiB, a thread's slice 32,768
// elements), with gaps between the views and padding after them, the views in or out of order.
const std::vector<FillCase> kFillCases = {
    {"one small view", {{0, 5, 12}}, 60},
    {"gaps and padding", {{0, 3, 2}, {8, 5, 4}, {28, 7, 1}}, 40},
    {"nothing but padding", {}, 3},
    {"several runs",
     {{0, 100001, 12}, {1200012, 70001, 2}, {1340016, 300001, 1}, {1640020, 40000, 4}},
     1800020},
    {"a view larger than a run, alone", {{4, 200000, 12}}, 2400004},
    {"views given out of order", {{1200012, 70001, 2}, {0, 100001, 12}}, 1340016},
};

void PrintTo(const FillCase& c, std::ostream* out) {
    *out << c.name;
}

class BufferFillsTest : public testing::TestWithParam<FillCase> {};

TEST_P(BufferFillsTest, WritesTheViewsInPlaceWithZerosBetween) {
    const FillCase& c = GetParam();
    const std::vector<uint8_t> expected = Expected(c.views, c.length);

    const int fd = memfd_create("buffer", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    constexpr uint64_t kAt = 13;  // after a head of the file's own
    ASSERT_EQ(FillsOf(c.views).WriteTo(fd, kAt, c.length), 0);
    std::vector<uint8_t> written(c.length + 1);
    const ssize_t read = ::pread(fd, written.data(), written.size(), kAt);
    ::close(fd);
    ASSERT_EQ(read, static_cast<ssize_t>(c.length));  // nothing past the length
    written.resize(c.length);
    EXPECT_TRUE(written == expected);

    // In memory, the same bytes where the views are.
    std::vector<uint8_t> memory(c.length, 0);
    FillsOf(c.views).FillInto(memory.data());
    EXPECT_TRUE(memory == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BufferFillsTest, testing::ValuesIn(kFillCases),
                         [](const testing::TestParamInfo<FillCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(BufferFillsErrorTest, AWriteThatFailsGivesItsError) {
    const std::vector<ViewAt> views = {{0, 100001, 12}, {1200012, 70001, 2}};
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_EQ(FillsOf(views).WriteTo(full, 0, 1340016), ENOSPC);
    ::close(full);
    const int readOnly = memfd_create("read only", MFD_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    const int reading =
        ::open(("/proc/self/fd/" + std::to_string(readOnly)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    EXPECT_EQ(FillsOf(views).WriteTo(reading, 0, 1340016), EBADF);
    ::close(reading);
    ::close(readOnly);
}

}  // namespace
}  // namespace veldmark::gltf
