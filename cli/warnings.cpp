#include "cli/commands.h"

namespace veldmark::cli {

void PrintWarnings(std::ostream& err, const std::string& file,
                   const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        err << file << ": warning: " << line << '\n';
    }
}

}  // namespace veldmark::cli
