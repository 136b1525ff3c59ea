#include "cli/commands.h"

namespace veldmark::cli {

bool LoadZone(const std::string& argument, const Limits& limits, ZoneInput& input, WldFile& file,
              std::ostream& err) {
    const bool opened = input.Open(argument, limits.archive);
    for (const std::string& warning : input.Warnings()) {
        err << argument << ": warning: " << warning << '\n';
    }
    if (!opened) {
        err << input.error().message << '\n';
        return false;
    }
    if (!input.Load(file, limits.load)) {
        err << input.name() << ": " << file.report().Describe() << '\n';
        return false;
    }
    return true;
}

}  // namespace veldmark::cli
