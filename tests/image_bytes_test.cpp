#include "base/image_bytes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "io/file_bytes.h"
#include "tests/test_support.h"

namespace veldmark {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 4093);
    }
    return bytes;
}

bool Same(const ImageBytes& image, const std::vector<uint8_t>& bytes) {
    return image.size() == bytes.size() && std::equal(image.begin(), image.end(), bytes.begin());
}

// Sizes about the point where the memory comes from the system instead of the heap.
TEST(ImageBytesTest, EveryByteIsKeptAndLargeImagesStartAtAHugePage) {
    for (const size_t size : {size_t{1}, size_t{100000}, kHugePage - 1, kHugePage, kHugePage + 1,
                              3 * kHugePage / 2 + 4093}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> pattern = Pattern(size);
        ImageBytes image(pattern.begin(), pattern.end());
        ASSERT_TRUE(Same(image, pattern));
        const auto start = reinterpret_cast<uintptr_t>(image.data());
        if (size >= kHugePage) {
            EXPECT_EQ(start % kHugePage, 0u);
        }
        // Grown past its room and shrunk again, it keeps what it held; a copy is its own.
        image.resize(2 * size + 1);
        image.resize(size);
        EXPECT_TRUE(Same(image, pattern));
        ImageBytes copy = image;
        image.assign(size, 0);
        EXPECT_TRUE(Same(copy, pattern));
        const ImageBytes moved = std::move(copy);
        EXPECT_TRUE(Same(moved, pattern));
    }
}

TEST(ImageBytesTest, AFileReadIntoItIsTheFileWhateverItsSize) {
    test::TempDir dir;
    for (const size_t size : {size_t{0}, size_t{5000}, 3 * kHugePage / 2 + 17}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> pattern = Pattern(size);
        test::WriteFileBytes(dir / "in", pattern);
        ImageBytes image;
        const FileRead read = ReadFileBytes(dir / "in", ReadRequest{}, image);
        ASSERT_TRUE(read.ok()) << read.failure().message;
        EXPECT_EQ(read.value().size, size);
        EXPECT_TRUE(Same(image, pattern));
    }

    // From a pipe, in steps that grow it past the huge page.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const std::vector<uint8_t> pattern = Pattern(5 * kHugePage / 2);
    std::thread writer([&, fd = channel[1]] {
        for (size_t done = 0; done < pattern.size();) {
            const ssize_t wrote = ::write(fd, pattern.data() + done, pattern.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<size_t>(wrote);
        }
        ::close(fd);
    });
    ImageBytes image;
    const FileRead read =
        ReadFileBytes("/dev/fd/" + std::to_string(channel[0]), ReadRequest{}, image);
    ::close(channel[0]);
    writer.join();
    ASSERT_TRUE(read.ok()) << read.failure().message;
    EXPECT_TRUE(Same(image, pattern));
}

// Only the huge pages wholly within the range go back, and read as zero; every other byte stays.
TEST(ImageBytesTest, GivingBackTakesTheWholeHugePagesWithinTheRangeAlone) {
    const size_t size = 7 * kHugePage / 2 + 100;  // three whole pages, and half of a fourth
    struct Case {
        size_t from;
        size_t to;
        size_t given;
    };
    const Case cases[] = {
        {0, size, 3 * kHugePage},       // not the fourth, which is not all within the image
        {1, 2 * kHugePage, kHugePage},  // the first page begins before the range
        {kHugePage, 2 * kHugePage, kHugePage},
        {kHugePage + 1, 3 * kHugePage - 1, 0},
        {kHugePage + 1, 3 * kHugePage, kHugePage},
        {3 * kHugePage, 9 * kHugePage, 0},  // past the image's end
        {2 * kHugePage, kHugePage, 0},      // backwards
    };
    const std::vector<uint8_t> pattern = Pattern(size);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        ImageBytes image(pattern.begin(), pattern.end());
        EXPECT_EQ(GiveBackPages(image, c.from, c.to), c.given);
        const size_t first = (c.from + kHugePage - 1) / kHugePage * kHugePage;
        size_t wrong = 0;
        for (size_t i = 0; i < size; ++i) {
            const bool given = c.given != 0 && i >= first && i < first + c.given;
            wrong += image[i] != (given ? 0 : pattern[i]);
        }
        EXPECT_EQ(wrong, 0u);
    }
    // An image from the heap keeps its bytes.
    const std::vector<uint8_t> small = Pattern(kHugePage - 1);
    ImageBytes image(small.begin(), small.end());
    EXPECT_EQ(GiveBackPages(image, 0, small.size()), 0u);
    EXPECT_TRUE(Same(image, small));
}

}  // namespace
}  // namespace veldmark
