#include "wld/fragment.h"

#include "base/text.h"
#include "wld/dump.h"
#include "wld/wld_file.h"

namespace veldmark {

namespace {
// Two name-field values that stand for the same fixed text instead of a string reference.
constexpr int32_t kPlaceholderName = static_cast<int32_t>(0xFF000000);
constexpr int32_t kPlaceholderNameAlias = static_cast<int32_t>(0xFF191919);
}  // namespace

// The target's own name wins over the stored text. The pointer belongs to the target or to this
// reference and lives no longer than they do.
const std::string* FragmentRef::DisplayText() const {
    if (target != nullptr && target->name) {
        return &*target->name;
    }
    return text ? &*text : nullptr;
}

// A fragment of a file borrows the file's arena; one without a file makes its own. `arena_` is set
// from `ownArena_`, so `ownArena_` must be declared before it.
EQWldDataFragment::EQWldDataFragment(WldFile* file, uint32_t type, std::optional<std::string> name)
    : type(type),
      name(std::move(name)),
      file(file),
      ownArena_(file != nullptr ? nullptr
                                : std::make_unique<std::pmr::monotonic_buffer_resource>()),
      arena_(file != nullptr ? file->arena() : ownArena_.get()) {}

void FragmentDeleter::operator()(EQWldDataFragment* fragment) const {
    // Arena memory is released with the arena, so only the destructor runs here.
    if (inArena) {
        std::destroy_at(fragment);
    } else {
        std::default_delete<EQWldDataFragment>{}(fragment);
    }
}

bool EQWldDataFragment::Read(ReadCursor& cursor) {
    name.reset();
    // Kept because NameText moves the cursor past the field, and the messages below need its raw
    // value again.
    const uint32_t at = cursor.position;
    // Made in place: a name handed over in an optional would be copied twice.
    if (const auto text = NameText(cursor)) {
        name.emplace(*text);
    }
    if (!name && !cursor.Failed()) {
        int32_t value;
        std::memcpy(&value, cursor.data + at, sizeof value);
        if (value > 0) {
            cursor.Fail(
                LoadError::kStringOutOfRange,
                Format("name field at body offset %u is %d, not a string reference", at, value));
        } else {
            // Offsets are stored negated: -5 means offset 5. Widening first lets even the lowest
            // int32_t be negated without overflow.
            cursor.Fail(
                LoadError::kStringOutOfRange,
                Format("name field at body offset %u points to offset %lld, outside the "
                       "%zu-byte string table",
                       at, -static_cast<long long>(value), file ? file->strings.size() : 0));
        }
    }
    return name.has_value();
}

void EQWldDataFragment::Write(WriteBuffer& buffer) const {
    buffer.PutU32(0);
}

std::optional<std::string> EQWldDataFragment::ReadName(ReadCursor& cursor) const {
    if (const auto text = NameText(cursor)) {
        return std::string(*text);
    }
    return std::nullopt;
}

std::optional<std::string_view> EQWldDataFragment::NameText(ReadCursor& cursor) const {
    const int32_t value = cursor.I32();
    if (cursor.Failed()) {
        return std::nullopt;
    }
    if (value == kPlaceholderName || value == kPlaceholderNameAlias) {
        return "0xFF000000";
    }
    if (value > 0 || file == nullptr) {
        return std::nullopt;
    }
    return file->StringAt(value);
}

// A target without a name gets a text such as "FRG(12)". A negative value that finds no fragment
// is tried as a string, so GRASS shows as "(GRASS)". Anything else stays empty, which callers
// treat as failure.
FragmentRef EQWldDataFragment::ReadReference(ReadCursor& cursor) {
    const int32_t value = cursor.I32();
    FragmentRef reference;
    if (cursor.Failed() || file == nullptr) {
        return reference;
    }
    reference.target = file->FindFragment(value);
    if (reference.target != nullptr) {
        if (!reference.target->name || reference.target->name->empty()) {
            reference.text = Format("FRG(%d)", file->RelativeIndex(this, reference.target));
        }
    } else if (value < 0) {
        if (auto text = file->StringAt(value)) {
            std::string shown;
            shown.reserve(text->size() + 2);
            shown.append(1, '(').append(*text).append(1, ')');
            reference.text = std::move(shown);
        }
    }
    return reference;
}

bool EQWldDataFragment::ReadResolvedReferences(ReadCursor& cursor, uint32_t count,
                                               std::vector<FragmentRef>& references,
                                               uint32_t& decoded) {
    decoded = 0;
    // Checked before the resize, so a corrupt count can't ask for a huge allocation.
    if (!cursor.Fits(count, 4, "reference list")) {
        return false;
    }
    references.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = cursor.position;
        references[i] = ReadReference(cursor);
        if (references[i].IsEmpty()) {
            return cursor.Fail(LoadError::kEmptyReference,
                               Format("reference %u at body offset %u is empty", i, at));
        }
        // After a failure this tells how many leading entries hold good references: if entry 2 is
        // empty, it stays 2 while the list already has its full size.
        decoded = i + 1;
    }
    return true;
}

bool ReadReservedWord(ReadCursor& cursor) {
    const uint32_t at = cursor.position;
    const uint32_t value = cursor.U32();
    if (value != 0) {
        return cursor.Fail(LoadError::kInvalidValue,
                           Format("reserved word at body offset %u is %u, not 0", at, value));
    }
    // Catches a read that failed but gave 0.
    return !cursor.Failed();
}

void DumpReferenceList(std::ostream& out, std::span<const FragmentRef> references) {
    for (size_t i = 0; i < references.size(); ++i) {
        Print(out, "    %04zX FRAGMENT1: %s\n", i, OrNull(references[i].DisplayText()));
    }
}

void DumpReferenceIfPresent(std::ostream& out, const char* label, const FragmentRef& reference) {
    if (!reference.IsEmpty()) {
        Print(out, "    %s: %s\n", label, OrNull(reference.DisplayText()));
    }
}

DataPair EQWldDataFragment::ReadPair(ReadCursor& cursor) const {
    DataPair pair;
    pair.word = cursor.U32();
    pair.value = cursor.F32();
    return pair;
}

void EQWldDataFragment::DumpHeader(std::ostream& out) const {
    Print(out, "DATA_%02X", type);
    if (name) {
        out << ": " << *name;
    }
    out << '\n';
}

void EQWldDataFragment::DumpFooter(std::ostream& out) const {
    Print(out, "END_DATA_%02X\n", type);
}

bool EQWldDataFragmentWithReference::Read(ReadCursor& cursor) {
    reference = ReadReference(cursor);
    return !reference.IsEmpty();
}

bool DataWithName::Read(ReadCursor& cursor) {
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    // The name field comes first, so what remains after it is the whole raw body.
    rawSize = cursor.Remaining();
    cursor.TakeList(raw, rawSize, "raw body");
    return cursor.AtEnd();
}

void DataWithName::Dump(std::ostream& out) const {
    out << 'R';
    DumpHeader(out);
    // Labels start at 4 because the body follows the four-byte name field.
    HexDump(out, raw.data(), rawSize, 16, 1, 4, "    ");
    out << 'R';
    DumpFooter(out);
}

}  // namespace veldmark
