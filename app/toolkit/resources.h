#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/toolkit/types.h"

namespace veldmark::toolkit {

// An icon resource: one image for each size that windows ask for, as XPM text with a palette
// of at most 16 colours ("None" marks the transparent pixels, the icon's mask).
struct IconResource {
    const char* const* large = nullptr;  // 32 x 32
    const char* const* small = nullptr;  // 16 x 16
};
// An icon as windows hold it: the resource, or null for none.
using HICON = const IconResource*;

enum class ControlKind { kPushButton, kDefPushButton, kText, kIcon };

// One control of a dialog template. Positions and sizes are in dialog units.
struct ControlTemplate {
    ControlKind kind = ControlKind::kText;
    std::string text;   // the caption
    uint32_t icon = 0;  // the icon resource of an icon control
    int id = IDC_STATIC;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    uint32_t style = WS_VISIBLE;  // WS_VISIBLE, WS_DISABLED and the SS_ alignments
};

// A dialog template: the window's style, its client size in dialog units, caption and font,
// and its controls in template order (which is also their tab order).
struct DialogTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int cx = 0;
    int cy = 0;
    std::string caption;
    std::string fontName;
    int pointSize = 8;
    std::vector<ControlTemplate> controls;
};

// What an application brings with it, by id: its string table, dialog templates and icons.
struct ResourceTable {
    std::map<uint32_t, std::string> strings;
    std::map<uint32_t, DialogTemplate> dialogs;
    std::map<uint32_t, IconResource> icons;
};

// The resources that the lookups below search; the application object sets them.
void AfxSetResourceHandle(const ResourceTable* resources);

// The string resource `id`; empty when there is none.
std::string LoadString(uint32_t id);
// The dialog template `id`, or null.
const DialogTemplate* FindDialogTemplate(uint32_t id);
// The icon resource `id`, or null.
HICON LoadIcon(uint32_t id);

}  // namespace veldmark::toolkit
