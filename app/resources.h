#pragma once

#include "app/toolkit/resources.h"

namespace veldmark {

// The application's string table, its two dialog templates and its icon.
const toolkit::ResourceTable& VeldmarkResources();

// The application icon, 16 colours: a triangle face over a field.
extern const char* const kMainIcon32[];
extern const char* const kMainIcon16[];

}  // namespace veldmark
