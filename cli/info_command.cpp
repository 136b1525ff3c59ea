#include <map>

#include "cli/commands.h"
#include "wld/fragment_types.h"
#include "wld/text.h"
#include "wld/wld_file.h"

namespace veldmark::cli {
namespace {

bool InfoOne(const std::string& path, std::ostream& out, std::ostream& err) {
    WldFile file;
    const bool loaded = file.Load(path);
    const LoadReport& report = file.report();

    out << path << '\n';
    if (report.header) {
        const WldHeader& header = *report.header;
        Print(out,
              "  header     magic 0x%08X, version 0x%08X, %u fragments declared, "
              "string table %u bytes\n",
              header.magic, header.version, header.fragmentCount, header.stringTableSize);
    }
    const uint32_t read = file.entryCount() > 0 ? file.entryCount() - 1 : 0;
    if (loaded) {
        Print(out, "  load       complete: %u fragments (%s)\n", read, report.reason.c_str());
    } else {
        Print(out, "  load       FAILED: %s\n", report.Describe().c_str());
        Print(out, "             %u fragments in the table\n", read);
        err << path << ": " << report.Describe() << '\n';
    }

    std::map<uint32_t, uint32_t> counts;
    for (const auto& fragment : file.fragments) {
        if (fragment) {
            ++counts[fragment->type];
        }
    }
    const char* label = "  types      ";
    for (const auto& [type, count] : counts) {
        const std::string className(FragmentClassName(type));
        Print(out, "%s0x%02X %-13s %7u\n", label, type, className.c_str(), count);
        label = "             ";
    }
    return loaded;
}

}  // namespace

int Info(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    bool allLoaded = true;
    for (const std::string& path : files) {
        allLoaded = InfoOne(path, out, err) && allLoaded;
    }
    return allLoaded ? 0 : 1;
}

}  // namespace veldmark::cli
