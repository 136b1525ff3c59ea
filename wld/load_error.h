#pragma once

#include <cstdint>

namespace veldmark {

// Why a load stopped short, for callers and tests that act on the case rather than the words.
enum class LoadError : uint8_t {
    kNone,
    kCannotOpen,          // the file cannot be opened
    kCannotRead,          // reading it failed
    kFileTooLarge,        // it is larger than the load's size limit
    kOutOfMemory,         // memory ran out while it was read
    kChanged,             // it shrank, grew or was written while it was read
    kShortHeader,         // it is shorter than the 28-byte header
    kNotWld,              // its magic is not a WLD file's
    kUnsupportedVersion,  // a WLD file of another version
    kStringTableTruncated,
    kRecordTruncated,   // the file ends inside a record's header or body
    kBodyTooShort,      // a field runs past the end of its body
    kCountTooLarge,     // a count promises more entries than the body can hold
    kBytesLeftOver,     // the body holds more bytes than its fields
    kStringOutOfRange,  // a name field that is no text of the string table
    kEmptyReference,    // a reference that must name a fragment is empty
    kInvalidValue,      // a field holds a value that its type does not allow
};

// "body too short", for messages and test output.
const char* Describe(LoadError kind);

// What a file gets wrong without harm to what is read of it.
enum class LoadWarningKind : uint8_t {
    kBytesAfterRecords,  // bytes follow the records read, other than the end marker alone
};

// "such files with bytes after their records", for SkipList's summary lines.
const char* CountNoun(LoadWarningKind kind);

}  // namespace veldmark
