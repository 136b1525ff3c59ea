/*
 * Turns a queue of files into one archive image in memory. The setters only store a choice and
 * return the writer for chaining; Build resolves the choices together, so the order of the setter
 * calls doesn't matter, while the order of the Add calls fixes the order of the data. Build cuts
 * the bytes into zlib blocks, appends them, keeps one index record per entry, sorts the records by
 * CRC and fills in the twelve header bytes last. On the way it notes the offsets of blocks,
 * records and index in an ArchiveLayout, for use with WordIn and PutWord.
 */
#include "tools/archive_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/name_crc.h"

namespace veldmark {
namespace {

// Build and Deflate share this level, so a block made with Deflate has the same bytes as one that
// Split makes from equal input.
constexpr int kLevel = 6;

struct FreeCompressor {
    void operator()(libdeflate_compressor* state) const { libdeflate_free_compressor(state); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

std::vector<uint8_t> Compress(libdeflate_compressor* state, std::span<const uint8_t> bytes) {
    // The bound is the worst case for this input size, so the stream fits; the resize below then
    // cuts the vector to the length written.
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(state, bytes.size()));
    out.resize(libdeflate_zlib_compress(state, bytes.data(), bytes.size(), out.data(), out.size()));
    return out;
}

void Append(std::vector<uint8_t>& out, uint32_t value) {
    // The low byte goes first whatever the machine's byte order: 0x00020000 becomes 00 00 02 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void Append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The blocks of `bytes`, `blockSize` bytes each but the last.
std::vector<RawBlock> Split(libdeflate_compressor* state, std::span<const uint8_t> bytes,
                            uint32_t blockSize) {
    std::vector<RawBlock> blocks;
    // With 8192-byte blocks, 20000 bytes give parts of 8192, 8192 and 3616. Empty input gives no
    // block, so its entry has size 0.
    for (size_t at = 0; at < bytes.size(); at += blockSize) {
        const auto part = bytes.subspan(at, std::min<size_t>(blockSize, bytes.size() - at));
        blocks.push_back(RawBlock{Compress(state, part), static_cast<uint32_t>(part.size())});
    }
    return blocks;
}

// Writes the blocks at the end of `image`; returns the entry's inflated size.
uint32_t WriteBlocks(std::vector<uint8_t>& image, const std::vector<RawBlock>& blocks,
                     ArchiveLayout::Entry& entry) {
    entry.data = image.size();
    uint32_t size = 0;
    for (const RawBlock& block : blocks) {
        // The size is read before the two length words are appended, so it is the offset of the
        // block's header; the zlib stream starts 8 bytes later.
        entry.blocks.push_back(ArchiveLayout::Block{
            image.size(), static_cast<uint32_t>(block.deflated.size()), block.inflated});
        Append(image, static_cast<uint32_t>(block.deflated.size()));
        Append(image, block.inflated);
        Append(image, block.deflated);
        // Sums the declared lengths, so a RawBlock with a false length carries it into the
        // returned size too.
        size += block.inflated;
    }
    return size;
}

}  // namespace

ArchiveWriter& ArchiveWriter::Add(std::string name, std::vector<uint8_t> bytes) {
    ArchiveFile file;
    file.name = std::move(name);
    file.bytes = std::move(bytes);
    return Add(std::move(file));
}

ArchiveWriter& ArchiveWriter::Add(ArchiveFile file) {
    files_.push_back(std::move(file));
    return *this;
}

ArchiveWriter& ArchiveWriter::BlockSize(uint32_t bytes) {
    // A size of zero would keep the loop in Split from ever advancing, so it becomes 1.
    blockSize_ = std::max<uint32_t>(bytes, 1);
    return *this;
}

ArchiveWriter& ArchiveWriter::Version(uint32_t version) {
    version_ = version;
    return *this;
}

ArchiveWriter& ArchiveWriter::DirectoryCrc(uint32_t crc) {
    directoryCrc_ = crc;
    return *this;
}

ArchiveWriter& ArchiveWriter::Directory(bool present) {
    directory_ = present;
    return *this;
}

ArchiveWriter& ArchiveWriter::DirectoryNames(std::vector<std::string> names) {
    directoryNames_ = std::move(names);
    return *this;
}

ArchiveWriter& ArchiveWriter::DirectoryCount(uint32_t count) {
    directoryCount_ = count;
    return *this;
}

ArchiveWriter& ArchiveWriter::Footer(bool present) {
    footer_ = present;
    return *this;
}

ArchiveWriter& ArchiveWriter::IndexFirst(bool first) {
    indexFirst_ = first;
    return *this;
}

ArchiveWriter& ArchiveWriter::IndexCount(uint32_t count) {
    indexCount_ = count;
    return *this;
}

std::vector<uint8_t> ArchiveWriter::Build(ArchiveLayout* layout) const {
    const Compressor state(libdeflate_alloc_compressor(kLevel));
    ArchiveLayout made;
    // An explicit Directory call wins over the version; only without one does 0x10000 leave the
    // directory out.
    const bool directory = directory_.value_or(version_ != 0x00010000);
    const size_t records = files_.size() + (directory ? 1 : 0);
    std::vector<uint8_t> image(12, 0);
    // The record count fixes the size of the index before any data is written. Two files and a
    // directory need 4 + 12 * 3 = 40 bytes, so the data then starts at offset 52.
    if (indexFirst_) {
        made.index = image.size();
        image.resize(image.size() + 4 + 12 * records);
    }

    struct Record {
        uint32_t crc;
        uint32_t size;
        ArchiveLayout::Entry* entry;
    };
    std::vector<Record> index;
    made.entries.resize(files_.size());
    for (size_t i = 0; i < files_.size(); ++i) {
        const ArchiveFile& file = files_[i];
        const uint32_t size = WriteBlocks(
            image, file.blocks ? *file.blocks : Split(state.get(), file.bytes, blockSize_),
            made.entries[i]);
        index.push_back(
            Record{file.crc.value_or(NameCrc(file.name)), file.size.value_or(size), nullptr});
    }
    if (directory) {
        std::vector<std::string> names;
        if (directoryNames_) {
            names = *directoryNames_;
        } else {
            for (const ArchiveFile& file : files_) {
                names.push_back(file.name);
            }
        }
        std::vector<uint8_t> listing;
        Append(listing, directoryCount_.value_or(static_cast<uint32_t>(names.size())));
        for (const std::string& name : names) {
            // The length counts the NUL: "a.bmp" is written as 6, five characters and a zero byte.
            Append(listing, static_cast<uint32_t>(name.size() + 1));
            Append(listing, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
            listing.push_back(0);
        }
        made.directory.emplace();
        const uint32_t size =
            WriteBlocks(image, Split(state.get(), listing, blockSize_), *made.directory);
        index.push_back(Record{directoryCrc_, size, nullptr});
    }
    // The records still stand in the order of files_ here, with the directory last, so they must
    // be linked to their entries before the sort moves them.
    for (size_t i = 0; i < files_.size(); ++i) {
        index[i].entry = &made.entries[i];
    }
    if (directory) {
        index.back().entry = &*made.directory;
    }
    // Equal CRCs keep the order in which their files were added. The directory is sorted by its
    // own CRC like the rest and can land between two files.
    std::stable_sort(index.begin(), index.end(),
                     [](const Record& a, const Record& b) { return a.crc < b.crc; });

    std::vector<uint8_t> table;
    Append(table, indexCount_.value_or(static_cast<uint32_t>(index.size())));
    if (!indexFirst_) {
        made.index = image.size();
    }
    for (const Record& record : index) {
        // Needs made.index to be set already. The table holds only the count word at first, so the
        // first record is at made.index + 4 and the next one 12 bytes on.
        record.entry->record = made.index + table.size();
        Append(table, record.crc);
        Append(table, static_cast<uint32_t>(record.entry->data));
        Append(table, record.size);
    }
    if (indexFirst_) {
        std::copy(table.begin(), table.end(), image.begin() + static_cast<ptrdiff_t>(made.index));
    } else {
        Append(image, table);
    }
    if (footer_) {
        Append(image, std::span(reinterpret_cast<const uint8_t*>("STEVE"), 5));
        Append(image, kFooterDate);
    }
    PutWord(image, 0, static_cast<uint32_t>(made.index));
    PutWord(image, 4, 0x20534650);
    PutWord(image, 8, version_);
    made.end = image.size();
    if (layout != nullptr) {
        *layout = std::move(made);
    }
    return image;
}

std::vector<uint8_t> Deflate(std::span<const uint8_t> bytes) {
    const Compressor state(libdeflate_alloc_compressor(kLevel));
    return Compress(state.get(), bytes);
}

uint32_t WordIn(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value;
    // The caller keeps at + 4 within the vector; memcpy lets `at` be unaligned.
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

}  // namespace veldmark
