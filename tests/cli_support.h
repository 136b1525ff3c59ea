#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"

namespace veldmark::test {

// `veldmark-cli WORDS...` on streams that hold only what this run writes.
inline int RunCli(std::vector<std::string> words, std::ostringstream& out,
                  std::ostringstream& err) {
    words.insert(words.begin(), "veldmark-cli");
    std::vector<const char*> argv;
    for (const std::string& word : words) {
        argv.push_back(word.c_str());
    }
    out.str("");
    err.str("");
    return cli::Run(static_cast<int>(argv.size()), argv.data(), out, err);
}

// `veldmark-cli export WORDS...`, as above.
inline int RunExport(std::vector<std::string> words, std::ostringstream& out,
                     std::ostringstream& err) {
    words.insert(words.begin(), "export");
    return RunCli(std::move(words), out, err);
}

}  // namespace veldmark::test
