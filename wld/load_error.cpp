#include "wld/load_error.h"

namespace veldmark {

const char* Describe(LoadError kind) {
    switch (kind) {
        case LoadError::kNone:
            return "no error";
        case LoadError::kCannotOpen:
            return "cannot open";
        case LoadError::kCannotRead:
            return "cannot read";
        case LoadError::kFileTooLarge:
            return "file too large";
        case LoadError::kOutOfMemory:
            return "out of memory";
        case LoadError::kChanged:
            return "changed while read";
        case LoadError::kShortHeader:
            return "short header";
        case LoadError::kNotWld:
            return "not a WLD file";
        case LoadError::kUnsupportedVersion:
            return "unsupported version";
        case LoadError::kStringTableTruncated:
            return "string table truncated";
        case LoadError::kRecordTruncated:
            return "record truncated";
        case LoadError::kBodyTooShort:
            return "body too short";
        case LoadError::kCountTooLarge:
            return "count too large";
        case LoadError::kBytesLeftOver:
            return "bytes left over";
        case LoadError::kStringOutOfRange:
            return "string out of range";
        case LoadError::kEmptyReference:
            return "empty reference";
        case LoadError::kInvalidValue:
            return "invalid value";
    }
    return "unknown error";
}

const char* CountNoun(LoadWarningKind kind) {
    switch (kind) {
        case LoadWarningKind::kBytesAfterRecords:
            return "such stretches of bytes after the records";
    }
    return "such warnings";
}

}  // namespace veldmark
