// One fragment class's Read on a raw body, as fragment 3 of a file whose fragment 1 is named
// and fragment 2 is not, so that references find something. Compiled once for each type with
// a class of its own (VELDMARK_FUZZ_TYPE). For the classes with a Write of their own, what it
// writes must read back and write again the same.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/fragment_samples.h"
#include "tools/whole_path.h"
#include "wld/wld_file.h"

namespace {

using namespace veldmark;

constexpr uint32_t kType = VELDMARK_FUZZ_TYPE;

std::vector<uint8_t> Written(const EQWldDataFragment& fragment) {
    WriteBuffer buffer;
    fragment.Write(buffer);
    return {buffer.Bytes().begin(), buffer.Bytes().end()};
}

// Reads `body` as the fragment type under test; the fragment, or null when it does not read.
const EQWldDataFragment* ReadBack(WldFile& file, std::vector<uint8_t> body) {
    if (!file.Load(SampleFile(kType, body).Build())) {
        return nullptr;
    }
    return file.fragments.at(3).get();
}

void CheckWriteReadsBack(const EQWldDataFragment& fragment, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> written = Written(fragment);
    if constexpr (kType == 0x21) {
        // The node list comes back as it was read; only the name is not written.
        std::vector<uint8_t> expected = body;
        std::fill_n(expected.begin(), 4, 0);
        VELDMARK_FUZZ_CHECK(written == expected);
        return;
    }
    if constexpr (kType == 0x2C) {
        // FRAGMENT1 is written as 0, which a read refuses: point it at fragment 1 again.
        written.at(36) = 1;
    }
    if constexpr (kType == 0x22) {
        written.resize((written.size() + 3) / 4 * 4, 0);  // a body ends at a multiple of 4
    }
    WldFile again;
    const EQWldDataFragment* reread = ReadBack(again, written);
    VELDMARK_FUZZ_CHECK(reread != nullptr);
    VELDMARK_FUZZ_CHECK(Written(*reread) == Written(fragment));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> body(data, data + size);
    WldFile file;
    const bool read = file.Load(SampleFile(kType, body).Build());
    if (file.entryCount() <= 3) {
        return 0;
    }
    const EQWldDataFragment& fragment = *file.fragments[3];
    VELDMARK_FUZZ_CHECK(fragment.type == kType);
    NullStream sink;
    fragment.Dump(sink);
    if (read && (kType == 0x21 || kType == 0x22 || kType == 0x2C)) {
        CheckWriteReadsBack(fragment, body);
    }
    return 0;
}
