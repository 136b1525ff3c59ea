#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace veldmark::cli {

// Each command writes its report to `out` and one line per failed file to `err`, and returns
// the process exit status: 0 only when every file succeeded.

// The header, how the load ended and the number of fragments of each type, for each file.
int Info(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

// The dump text of every fragment, in table order.
int Dump(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace veldmark::cli
