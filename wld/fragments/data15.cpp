#include "wld/fragments/data15.h"

#include "base/text.h"
#include "wld/fragments/raw_body.h"
#include "wld/wld_file.h"

namespace veldmark {

bool ObjectPlacement::Decode(const WldFile& file, const DataWithName& raw, std::string& why,
                             std::vector<uint8_t>& scratch) {
    RawBody body(raw, scratch);
    ReadCursor& cursor = body.cursor;
    const int32_t modelRef = cursor.I32();
    flags = cursor.U32();
    cursor.I32();  // a reference that nothing here uses
    if (flags & kHasWord1) {
        cursor.U32();
    }
    if (flags & kHasLocation) {
        for (float& value : position) {
            value = cursor.F32();
        }
        for (float& value : rotation) {
            value = cursor.F32();
        }
        cursor.U32();
    }
    if (flags & kHasBoundingScale) {
        cursor.F32();
    }
    if (flags & kHasScale) {
        scale = cursor.F32();
    }
    if (flags & kHasWord5) {
        cursor.U32();
    }
    if (flags & kHasColourTrack) {
        colourTrack = cursor.I32();
    }
    const uint32_t tail = cursor.U32();
    if (cursor.Fits(tail, 1, "trailing bytes")) {
        cursor.Skip(tail);
    }
    if (!cursor.AtEnd()) {
        why = body.Why();
        return false;
    }
    const auto name = file.StringAt(modelRef);
    if (modelRef >= 0 || !name) {
        why = Format("the model reference %d names no text of the string table", modelRef);
        return false;
    }
    model = std::string(*name);
    return true;
}

}  // namespace veldmark
