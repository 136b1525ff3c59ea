#include "archive/archive.h"
#include "base/text.h"
#include "cli/commands.h"

namespace veldmark::cli {
namespace {

// Returns whether the archive and all its entries could be read.
bool ListOne(const std::string& path, std::ostream& out, std::ostream& err,
             const ArchiveOptions& limits) {
    Archive archive;
    if (const ArchiveError opened = archive.Open(path, limits); !opened.ok()) {
        err << opened.message << '\n';
        return false;
    }
    PrintWarnings(err, path, archive.warnings().Lines());
    return PrintEntries(archive, path, out, err);
}

}  // namespace

bool PrintEntries(const Archive& archive, const std::string& path, std::ostream& out,
                  std::ostream& err) {
    Print(out, "%s: PFS archive version 0x%08X, %zu entries\n", path.c_str(), archive.version(),
          archive.entries().size());
    Print(out, "  %10s %10s %10s  %-7s %s\n", "inflated", "stored", "offset", "content", "name");
    bool clean = true;
    for (const ArchiveEntry& entry : archive.entries()) {
        // A damaged entry shows "-" instead of a stored size; its inflated size and offset are
        // printed as they are.
        const std::string stored =
            entry.damage.ok() ? Format("%llu", static_cast<unsigned long long>(entry.stored)) : "-";
        const std::string name =
            entry.name.empty() ? Format("(CRC 0x%08X)", entry.crc) : entry.name;
        Print(out, "  %10u %10s %10u  %-7s %s\n", entry.size, stored.c_str(), entry.offset,
              ContentName(entry.content), name.c_str());
        if (!entry.damage.ok()) {
            err << entry.damage.message << '\n';
            clean = false;
        }
    }
    return clean;
}

int List(const std::vector<std::string>& archives, std::ostream& out, std::ostream& err,
         const ArchiveOptions& limits) {
    bool allRead = true;
    for (const std::string& path : archives) {
        allRead = ListOne(path, out, err, limits) && allRead;
    }
    return allRead ? 0 : 1;
}

}  // namespace veldmark::cli
