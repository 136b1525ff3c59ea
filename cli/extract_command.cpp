#include <algorithm>
#include <cerrno>
#include <set>
#include <sstream>

#include "archive/archive.h"
#include "archive/name_crc.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "io/replacement_file.h"

namespace veldmark::cli {
namespace {

namespace fs = std::filesystem;

// Why a name may not become a file in the output folder; none when it may.
const char* UnsafeName(std::string_view name) {
    // Only the exact names are folders: "..a" passes, and "../a" is caught by the separator test
    // below.
    if (name == "." || name == "..") {
        return "it names a folder";
    }
    if (name.find_first_of("/\\") != std::string_view::npos) {
        return "it holds a path separator";
    }
    if (name.find(':') != std::string_view::npos) {
        return "it holds a colon (a drive letter or a stream on Windows)";
    }
    // A C path ends at its first NUL, so the file made would have a shorter name than the one
    // tested.
    if (name.find('\0') != std::string_view::npos) {
        return "it holds a NUL byte";
    }
    return nullptr;
}

const char* ExtensionOf(ContentKind content) {
    switch (content) {
        case ContentKind::kWld:
            return "wld";
        case ContentKind::kBmp:
            return "bmp";
        case ContentKind::kDds:
            return "dds";
        default:
            return "bin";
    }
}

// The file name of an entry: its own, or for an archive without names its CRC and content.
std::string FileNameOf(const ArchiveEntry& entry) {
    // A nameless DDS entry with CRC 0x1a2b becomes "00001a2b.dds".
    return entry.name.empty() ? Format("%08x.%s", entry.crc, ExtensionOf(entry.content))
                              : entry.name;
}

bool WriteEntry(const Archive& archive, const ArchiveEntry& entry, const fs::path& dir,
                std::set<std::string>& written, std::ostream& out, std::ostream& err) {
    const std::string name = FileNameOf(entry);
    const std::string place = archive.name() + ": " + archive.Place(entry);
    if (const char* why = UnsafeName(name)) {
        err << place << ": not written: " << why << ", and could leave the output folder\n";
        return false;
    }
    // Folders that ignore case would take two such names for one file.
    if (!written.insert(LowerCase(name)).second) {
        err << place << ": not written: an earlier entry of that name, in some case, was\n";
        return false;
    }
    // Inflating comes before the target is opened, so a damaged entry never gets as far as the
    // output file.
    std::vector<uint8_t> bytes;
    if (const ArchiveError inflated = archive.Inflate(entry, bytes); !inflated.ok()) {
        err << inflated.message << '\n';
        return false;
    }
    ReplacementFile file;
    const fs::path target = dir / name;
    if (const OutputResult opened = file.Open(target); !opened.ok()) {
        err << place << ": " << opened.message << '\n';
        return false;
    }
    // An empty entry skips fwrite, as data() may then be null, and counts as complete. A short
    // write hands its errno to Commit.
    const bool complete =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
    if (const OutputResult committed = file.Commit(complete ? 0 : errno); !committed.ok()) {
        err << place << ": " << committed.message << '\n';
        return false;
    }
    out << archive.name() << ':' << name << " -> " << target.string() << " (" << bytes.size()
        << " bytes)\n";
    return true;
}

}  // namespace

int Extract(const ExtractOptions& options, std::ostream& out, std::ostream& err) {
    if (options.outDir.empty()) {
        err << "extract: give the output folder with --out-dir DIR\n";
        return 2;
    }
    Archive archive;
    if (const ArchiveError opened = archive.Open(options.archive, options.limits); !opened.ok()) {
        err << opened.message << '\n';
        return 1;
    }
    PrintWarnings(err, archive.name(), archive.warnings().Lines());
    bool allWritten = true;
    std::vector<const ArchiveEntry*> chosen;
    if (options.entries.empty()) {
        for (const ArchiveEntry& entry : archive.entries()) {
            chosen.push_back(&entry);
        }
    }
    for (const std::string& name : options.entries) {
        const ArchiveEntry* entry = archive.Find(name);
        if (entry == nullptr) {
            err << archive.name() << ": no entry is named " << name << '\n';
            allWritten = false;
        } else if (std::find(chosen.begin(), chosen.end(), entry) == chosen.end()) {
            chosen.push_back(entry);
        }
    }
    std::error_code error;
    fs::create_directories(options.outDir, error);
    if (error) {
        err << options.outDir << ": cannot make the folder: " << error.message() << '\n';
        return 1;
    }
    std::set<std::string> written;
    if (!options.progress || chosen.size() < 2) {
        for (const ArchiveEntry* entry : chosen) {
            allWritten =
                WriteEntry(archive, *entry, options.outDir, written, out, err) && allWritten;
        }
        return allWritten ? 0 : 1;
    }
    // On a terminal: each entry's lines are printed with the progress line taken away, then it
    // is drawn again for the next.
    Progress progress(&err, chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        progress.Show(i, archive.name() + ":" + FileNameOf(*chosen[i]));
        std::ostringstream said, problems;
        allWritten =
            WriteEntry(archive, *chosen[i], options.outDir, written, said, problems) && allWritten;
        progress.Clear();
        err << problems.str();
        out << said.str() << std::flush;
    }
    return allWritten ? 0 : 1;
}

}  // namespace veldmark::cli
