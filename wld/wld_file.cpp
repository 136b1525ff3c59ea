#include "wld/wld_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "wld/fragment_types.h"
#include "wld/fragments/data36.h"

namespace veldmark {

namespace {

constexpr uint32_t kEndMarker = 0xFFFFFFFF;
constexpr uint64_t kRecordHeaderBytes = 8;  // size word and type word
// Fragment objects from this size on get pages filled at once: below it, the heap costs less.
constexpr uint64_t kSmallestFilled = uint64_t{256} << 10;

uint32_t WordAt(std::span<const uint8_t> image, uint64_t offset) {
    uint32_t word;
    std::memcpy(&word, image.data() + offset, sizeof word);
    return word;
}

std::string SizeText(uint64_t bytes) {
    return ByteCount(bytes);
}

// The bytes the fragment objects of the file's records will take, from their type words: the
// records up to the declared count, the end marker or the first that the file cuts short.
uint64_t ObjectBytes(std::span<const uint8_t> image, uint64_t offset, uint32_t declared) {
    uint64_t bytes = 0;
    for (uint32_t record = 0; record < declared && image.size() - offset >= kRecordHeaderBytes;
         ++record) {
        const uint32_t bodySize = WordAt(image, offset);
        if (bodySize == kEndMarker || bodySize > image.size() - offset - kRecordHeaderBytes) {
            break;
        }
        bytes += FragmentObjectBytes(WordAt(image, offset + 4));
        offset += kRecordHeaderBytes + bodySize;
    }
    return bytes;
}

std::string RecordPlace(uint32_t number, const uint32_t* type, uint64_t offset) {
    const auto at = static_cast<unsigned long long>(offset);
    return type ? Format("fragment %u (type 0x%02X) at offset %llu", number, *type, at)
                : Format("fragment %u at offset %llu", number, at);
}

}  // namespace

LoadError LoadErrorOf(ReadError error) {
    switch (error) {
        case ReadError::kNone:
            return LoadError::kNone;
        case ReadError::kCannotOpen:
            return LoadError::kCannotOpen;
        case ReadError::kCannotRead:
            return LoadError::kCannotRead;
        case ReadError::kTooLarge:
            return LoadError::kFileTooLarge;
        case ReadError::kChanged:
            return LoadError::kChanged;
        case ReadError::kOutOfMemory:
            return LoadError::kOutOfMemory;
    }
    return LoadError::kCannotRead;
}

std::string LoadReport::Describe() const {
    if (fragment == 0) {
        return reason;
    }
    return RecordPlace(fragment, typeKnown ? &type : nullptr, offset) + ": " + reason;
}

std::string WldFile::Locate(const EQWldDataFragment& fragment) const {
    return RecordPlace(static_cast<uint32_t>(std::max(IndexOf(&fragment), 0)), &fragment.type,
                       fragment.recordOffset_);
}

bool WldFile::Load(const std::filesystem::path& path, const LoadOptions& options) {
    // Read once into memory of this process: a file that another process changes later cannot
    // change what was checked. Only the header of a file that is no WLD file is read; its
    // refusal comes with the header's reason.
    ImageBytes bytes;
    const FileRead read = ReadFileBytes(path, WldReadRequest(options), bytes);
    if (!read.ok()) {
        return Unreadable(LoadErrorOf(read.failure().kind), read.failure().message);
    }
    return Load(std::move(bytes), options);
}

ReadRequest WldReadRequest(const LoadOptions& options) {
    ReadRequest request;
    request.headBytes = WldHeader::kBytes;
    request.wanted = [](std::span<const uint8_t> head, std::optional<uint64_t>) {
        return head.size() >= WldHeader::kBytes && WordAt(head, 0) == WldHeader::kMagic &&
               WordAt(head, 4) == WldHeader::kVersion;
    };
    request.maxBytes = options.maxFileBytes;
    return request;
}

bool WldFile::Unreadable(LoadError kind, std::string reason) {
    Release();
    report_ = LoadReport{};
    return Fail(kind, std::move(reason), 0);
}

bool WldFile::Load(std::span<const uint8_t> bytes, const LoadOptions& options) {
    Image image;
    try {
        image.read = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
    } catch (const std::bad_alloc&) {
        report_ = LoadReport{};
        return Fail(LoadError::kOutOfMemory,
                    "out of memory while reading the file of " + SizeText(bytes.size()), 0);
    }
    if (!bytes.empty()) {
        std::memcpy(image.read.get(), bytes.data(), bytes.size());
    }
    image.bytes = {image.read.get(), bytes.size()};
    return Decode(std::move(image), options);
}

bool WldFile::Load(std::vector<uint8_t>&& bytes, const LoadOptions& options) {
    Image image;
    image.handed = std::move(bytes);
    image.bytes = image.handed;
    return Decode(std::move(image), options);
}

bool WldFile::Load(ImageBytes&& bytes, const LoadOptions& options) {
    Image image;
    image.whole = std::move(bytes);
    image.bytes = image.whole;
    return Decode(std::move(image), options);
}

bool WldFile::Decode(Image&& image, const LoadOptions& options) {
    report_ = LoadReport{};
    try {
        return LoadImage(std::move(image), options);
    } catch (const std::bad_alloc&) {
        // The fragments made so far stay; the record in hand is the one that ran out.
        return Fail(LoadError::kOutOfMemory, "out of memory while decoding the file",
                    report_.offset);
    }
}

bool WldFile::LoadImage(Image&& kept, const LoadOptions& options) {
    const std::span<const uint8_t> image = kept.bytes;
    const uint64_t fileSize = image.size();
    if (fileSize < WldHeader::kBytes) {
        return Fail(LoadError::kShortHeader,
                    Format("the file is %llu bytes long, shorter than the %u-byte WLD header",
                           static_cast<unsigned long long>(fileSize), WldHeader::kBytes),
                    0);
    }
    WldHeader header;
    static_assert(sizeof header == WldHeader::kBytes);
    std::memcpy(&header, image.data(), sizeof header);
    report_.header = header;
    if (header.magic != WldHeader::kMagic) {
        return Fail(LoadError::kNotWld, Format("not a WLD file: magic is 0x%08X", header.magic), 0);
    }
    if (header.version != WldHeader::kVersion) {
        return Fail(LoadError::kUnsupportedVersion,
                    Format("unsupported WLD version 0x%08X (expected 0x%08X)", header.version,
                           WldHeader::kVersion),
                    4);
    }
    if (fileSize > options.maxFileBytes) {
        return Fail(LoadError::kFileTooLarge,
                    "the file is " + SizeText(fileSize) + ", larger than the limit of " +
                        SizeText(options.maxFileBytes),
                    0);
    }

    // The header is accepted: from here on this WldFile holds what the file gives, its bytes
    // among them. The fragment objects take less room than the records they come from.
    Release();
    image_ = std::move(kept);
    declaredCount = header.fragmentCount;
    const uint64_t tableEnd = uint64_t{WldHeader::kBytes} + header.stringTableSize;
    // The fragment objects take memory that is sure to be used: a large file gets it in one
    // piece whose pages are filled at once, with an eighth more for the lists that regions
    // copy; more comes from the heap. A real file's objects take less room than its records,
    // so the piece is never larger than they are: records with empty bodies, which fail to
    // decode, must not make it so. From a huge page on, the piece ends at its last whole huge
    // page: the small pages of a tail cost as much to fill as megabytes of huge ones.
    const uint64_t records = tableEnd < fileSize ? fileSize - tableEnd : 0;
    const uint64_t objects = records > 0 ? ObjectBytes(image, tableEnd, declaredCount) : 0;
    if (objects >= kSmallestFilled) {
        uint64_t filled = std::min(objects + objects / 8, records);
        if (filled >= FilledPages::kHugePage) {
            filled -= filled % FilledPages::kHugePage;
        }
        arenaPages_ = std::make_unique<FilledPages>(static_cast<size_t>(filled));
        arena_ = std::make_unique<std::pmr::monotonic_buffer_resource>(
            arenaPages_->data(), arenaPages_->size(), std::pmr::get_default_resource());
    } else {
        arena_ = std::make_unique<std::pmr::monotonic_buffer_resource>(size_t{64} << 10);
    }
    const uint64_t roomForRecords =
        fileSize > tableEnd ? (fileSize - tableEnd) / kRecordHeaderBytes : 0;
    const auto capacity =
        static_cast<size_t>(1 + std::min<uint64_t>(declaredCount, roomForRecords));
    fragments.reserve(capacity);
    fragments.push_back(nullptr);
    nameIndex_.Reset(capacity);

    if (tableEnd > fileSize) {
        return Fail(LoadError::kStringTableTruncated,
                    Format("the string table of %u bytes at offset %u runs past the end of the "
                           "file (%llu bytes)",
                           header.stringTableSize, WldHeader::kBytes,
                           static_cast<unsigned long long>(fileSize)),
                    WldHeader::kBytes);
    }
    strings.assign(image.begin() + WldHeader::kBytes, image.begin() + tableEnd);
    Descramble(strings.data(), strings.size());
    if (declaredCount == 0) {
        return Stop("the header declares no fragments", tableEnd);
    }

    uint64_t offset = tableEnd;
    for (;;) {
        const uint64_t left = fileSize - offset;
        if (left < 4) {
            return Stop(left == 0 ? "end of file" : "end of file inside a size word", offset);
        }
        const uint32_t bodySize = WordAt(image, offset);
        if (bodySize == kEndMarker) {
            NoteBytesAfter(offset, true);
            return Stop("end marker", offset);
        }
        report_.fragment = entryCount();
        report_.offset = offset;
        report_.typeKnown = false;
        if (left < kRecordHeaderBytes) {
            return Fail(LoadError::kRecordTruncated, "the file ends inside the record's type word",
                        offset);
        }
        report_.type = WordAt(image, offset + 4);
        report_.typeKnown = true;
        const uint64_t bodyStart = offset + kRecordHeaderBytes;
        if (bodySize > fileSize - bodyStart) {
            return Fail(LoadError::kRecordTruncated,
                        Format("body needs %u bytes, has %llu", bodySize,
                               static_cast<unsigned long long>(fileSize - bodyStart)),
                        offset);
        }

        // The fragment enters the table before it decodes, so that it can find itself.
        auto fragment = CreateFragment(this, report_.type);
        fragment->tableIndex_ = entryCount();
        fragment->recordOffset_ = offset;
        fragment->bodyBytes_ = bodySize;
        fragments.push_back(std::move(fragment));
        ReadCursor cursor(image.data() + bodyStart, bodySize);
        if (!fragments.back()->Read(cursor)) {
            if (cursor.Failure().empty()) {
                return Fail(LoadError::kInvalidValue,
                            Format("the body does not decode as type 0x%02X", report_.type),
                            offset);
            }
            return Fail(cursor.FailureKind(), cursor.Failure(), offset);
        }
        IndexNames();

        offset = bodyStart + bodySize;
        if (entryCount() > declaredCount) {
            NoteBytesAfter(offset, fileSize - offset >= 4 && WordAt(image, offset) == kEndMarker);
            return Stop("all declared fragments read", offset);
        }
    }
}

bool WldFile::Fail(LoadError kind, std::string reason, uint64_t offset) {
    report_.ok = false;
    report_.kind = kind;
    report_.offset = offset;
    report_.reason = std::move(reason);
    return false;
}

bool WldFile::Stop(std::string reason, uint64_t offset) {
    report_.ok = true;
    report_.fragment = 0;
    report_.type = 0;
    report_.typeKnown = false;
    report_.reason =
        Format("%s at offset %llu", reason.c_str(), static_cast<unsigned long long>(offset));
    report_.offset = offset;
    return true;
}

void WldFile::NoteBytesAfter(uint64_t offset, bool marked) {
    const uint64_t end = marked ? offset + 4 : offset;
    const uint64_t after = image_.bytes.size() - end;
    // A file that ends before its first record has nothing to be warned of: that nothing was
    // read of it is what its readers tell.
    if (after == 0 || entryCount() < 2) {
        return;
    }
    report_.warnings.Add(LoadWarningKind::kBytesAfterRecords, 1, [&] {
        const std::string place = Locate(*fragments.back()) + ", the last record read: ";
        const auto count = static_cast<unsigned long long>(after);
        const auto at = static_cast<unsigned long long>(end);
        return place + (marked ? Format("%llu bytes at offset %llu follow the end marker, which "
                                        "ends the file",
                                        count, at)
                               : Format("%llu bytes at offset %llu follow the declared records, "
                                        "where the end marker alone belongs",
                                        count, at));
    });
}

uint32_t WldFile::FragmentsRead() const {
    const uint32_t inTable = entryCount() > 0 ? entryCount() - 1 : 0;
    const bool lastFailed = !report_.ok && report_.fragment != 0 && report_.fragment == inTable;
    return lastFailed ? inTable - 1 : inTable;
}

void WldFile::Release() {
    strings.clear();
    strings.shrink_to_fit();
    nameIndex_.Reset(0);
    namesIndexed_ = 1;
    fragments.clear();
    fragments.shrink_to_fit();
    arena_.reset();    // after the fragments, which live in it
    image_ = Image{};  // after the fragments, whose lists view it
    givenBack_.clear();
    givenBackBytes_ = 0;
    declaredCount = 0;
}

uint64_t WldFile::GiveBackMesh(const Data36& mesh) {
    const uint32_t index = mesh.tableIndex_;
    if (mesh.file != this || index >= fragments.size() || fragments[index].get() != &mesh) {
        return givenBackBytes_;
    }
    static_cast<Data36&>(*fragments[index]).Reset();  // the table's own, not a copy
    if (image_.whole.empty() || image_.bytes.data() != image_.whole.data()) {
        return givenBackBytes_;  // a copy of bytes or a vector handed over: heap memory
    }
    const uint64_t record = mesh.recordOffset_;
    const uint64_t recordEnd = record + kRecordHeaderBytes + mesh.bodyBytes_;
    auto next = givenBack_.upper_bound(record);
    if (next != givenBack_.begin() && std::prev(next)->second >= recordEnd) {
        return givenBackBytes_;  // given back before
    }
    // Joined with the records given back before it on either side.
    uint64_t from = record;
    uint64_t to = recordEnd;
    if (next != givenBack_.end() && next->first <= to) {
        to = std::max(to, next->second);
        next = givenBack_.erase(next);
    }
    if (next != givenBack_.begin() && std::prev(next)->second >= from) {
        from = std::prev(next)->first;
        givenBack_.erase(std::prev(next));
    }
    givenBack_[from] = to;
    // Only the pages that meet this record can be new: the others were whole before, and went
    // back then, or are not whole yet.
    constexpr uint64_t kPage = image_pages::kHugePage;
    const uint64_t near = std::max(from, record / kPage * kPage);
    const uint64_t far = std::min(to, (recordEnd + kPage - 1) / kPage * kPage);
    givenBackBytes_ += GiveBackPages(image_.whole, near, far);
    return givenBackBytes_;
}

void WldFile::IndexNames() {
    for (uint32_t i = namesIndexed_; i < entryCount(); ++i) {
        if (fragments[i] && fragments[i]->name) {
            nameIndex_.Add(*fragments[i]->name, i);
        }
    }
    namesIndexed_ = std::max(namesIndexed_, entryCount());
}

std::optional<std::string_view> WldFile::StringAt(int32_t ref) const {
    if (ref > 0) {
        return std::nullopt;
    }
    const uint64_t offset = static_cast<uint64_t>(-static_cast<int64_t>(ref));
    if (offset >= strings.size()) {
        return std::nullopt;
    }
    const auto* begin = reinterpret_cast<const char*>(strings.data()) + offset;
    const size_t room = strings.size() - offset;
    const void* nul = std::memchr(begin, 0, room);
    return std::string_view(begin, nul ? static_cast<const char*>(nul) - begin : room);
}

EQWldDataFragment* WldFile::FindFragment(int32_t ref) const {
    if (ref >= 0) {
        return static_cast<uint32_t>(ref) < entryCount() ? fragments[ref].get() : nullptr;
    }
    const auto text = StringAt(ref);
    if (!text) {
        return nullptr;
    }
    if (const uint32_t found = nameIndex_.Find(*text); found != 0) {
        return fragments[found].get();
    }
    for (uint32_t i = namesIndexed_; i < entryCount(); ++i) {
        if (fragments[i] && fragments[i]->name && *fragments[i]->name == *text) {
            return fragments[i].get();
        }
    }
    return nullptr;
}

int32_t WldFile::IndexOf(const EQWldDataFragment* fragment) const {
    if (fragment == nullptr) {
        return 0;
    }
    const uint32_t index = fragment->tableIndex_;
    if (index < entryCount() && fragments[index].get() == fragment) {
        return static_cast<int32_t>(index);
    }
    return -1;
}

void WldFile::Descramble(uint8_t* bytes, size_t length) {
    // The key is eight bytes long: a word at a time, then the bytes of the last part word.
    static_assert(kStringKey.size() == 8);
    uint64_t key;
    std::memcpy(&key, kStringKey.data(), sizeof key);
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        word ^= key;
        std::memcpy(bytes + i, &word, sizeof word);
    }
    for (; i < length; ++i) {
        bytes[i] ^= kStringKey[i % kStringKey.size()];
    }
}

uint32_t CountOfType(const WldFile& file, uint32_t type) {
    uint32_t count = 0;
    for (uint32_t i = 1; i < file.entryCount(); ++i) {
        if (file.fragments[i] && file.fragments[i]->type == type) {
            ++count;
        }
    }
    return count;
}

}  // namespace veldmark
