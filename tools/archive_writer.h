#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veldmark {

// A block stored as it is: its zlib stream and the inflated length it declares.
struct RawBlock {
    std::vector<uint8_t> deflated;
    uint32_t inflated = 0;
};

// One file for ArchiveWriter. Everything optional is a field to get wrong on purpose.
struct ArchiveFile {
    std::string name;
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> crc;   // the index's CRC; otherwise the name's
    std::optional<uint32_t> size;  // the index's inflated size; otherwise that of the blocks
    std::optional<std::vector<RawBlock>> blocks;  // stored instead of the blocks of `bytes`
};

// Where Build put each field, for tests that change one.
struct ArchiveLayout {
    struct Block {
        size_t header;  // offset of its deflated and inflated length words
        uint32_t deflated;
        uint32_t inflated;
    };
    struct Entry {
        size_t record;  // offset of its index record {CRC, offset, size}
        size_t data;    // offset of its first block
        std::vector<Block> blocks;
    };
    size_t index = 0;            // offset of the index's count word
    std::vector<Entry> entries;  // in the order the files were added
    std::optional<Entry> directory;
    size_t end = 0;  // the size of the archive
};

// Writes a PFS archive deterministically: the files' data in the order they were added, then
// the name directory, the index (sorted by CRC) and the footer.
class ArchiveWriter {
public:
    static constexpr uint32_t kFooterDate = 0x2B4C3A61;

    ArchiveWriter& Add(std::string name, std::vector<uint8_t> bytes);
    ArchiveWriter& Add(ArchiveFile file);

    ArchiveWriter& BlockSize(uint32_t bytes);  // 8192 unless told
    // 0x20000 unless told; 0x10000 writes no name directory.
    ArchiveWriter& Version(uint32_t version);
    ArchiveWriter& DirectoryCrc(uint32_t crc);  // 0xFFFFFFFF as other tools write it
    ArchiveWriter& Directory(bool present);
    // The directory's names, instead of the files' (too few, too many, unterminated...):
    // each record as given, its length word counting the bytes and a NUL that is added.
    ArchiveWriter& DirectoryNames(std::vector<std::string> names);
    ArchiveWriter& DirectoryCount(uint32_t count);  // the count word only
    ArchiveWriter& Footer(bool present);            // "STEVE" and a date, unless told
    ArchiveWriter& IndexFirst(bool first);          // the index right after the header
    ArchiveWriter& IndexCount(uint32_t count);      // the count word only

    std::vector<uint8_t> Build(ArchiveLayout* layout = nullptr) const;

private:
    std::vector<ArchiveFile> files_;
    uint32_t blockSize_ = 8192;
    uint32_t version_ = 0x00020000;
    uint32_t directoryCrc_ = 0x61580AC9;
    std::optional<bool> directory_;
    std::optional<std::vector<std::string>> directoryNames_;
    std::optional<uint32_t> directoryCount_;
    bool footer_ = true;
    bool indexFirst_ = false;
    std::optional<uint32_t> indexCount_;
};

// A zlib stream of `bytes`, at the compression level that Build uses.
std::vector<uint8_t> Deflate(std::span<const uint8_t> bytes);

// Little-endian words in a built archive.
uint32_t WordIn(const std::vector<uint8_t>& bytes, size_t at);
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

}  // namespace veldmark
