#include "companions/companions.h"

#include <filesystem>

namespace veldmark {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlacementsEntry = "objects.wld";
constexpr const char* kLightsEntry = "lights.wld";

class Finder {
public:
    Finder(const ZoneInput& zone, const CompanionOptions& options, Companions& found)
        : zone_(zone), options_(options), found_(found) {
        // The zone's own file: its archive, or the WLD file itself.
        const fs::path file =
            zone.archive() != nullptr ? fs::path(zone.archive()->name()) : fs::path(zone.name());
        folder_ = file.parent_path();
        stem_ = file.stem().string();
    }

    void Find() {
        if (options_.modelsAlone) {
            FindModels();
            return;
        }
        if (!options_.noObjects) {
            FindPart(options_.placements, kPlacementsEntry, found_.placements);
            if (found_.placements.file != nullptr) {
                FindModels();
            }
        }
        if (!options_.noLights) {
            FindPart(options_.lights, kLightsEntry, found_.lights);
        }
    }

private:
    // The file the options name, else the entry of the zone's archive, else the file of that
    // name beside the zone. A zone without one is a zone without objects, or lights.
    void FindPart(const std::string& named, const char* entryName, LoadedCompanion& part) {
        if (!named.empty()) {
            LoadNamed(named, part, nullptr);
            return;
        }
        if (const Archive* archive = zone_.archive()) {
            if (const ArchiveEntry* entry = archive->Find(entryName)) {
                LoadEntry(*archive, *entry, part);
            }
            return;
        }
        const fs::path beside = folder_ / entryName;
        std::error_code unknown;
        if (fs::is_regular_file(beside, unknown)) {
            LoadNamed(beside.string(), part, nullptr);
        }
    }

    void FindModels() {
        const std::string& named = options_.models;
        if (!named.empty()) {
            LoadNamed(named, found_.models, &found_.modelBitmaps);
        } else {
            const fs::path beside = folder_ / (stem_ + "_obj.s3d");
            std::error_code unknown;
            if (fs::is_regular_file(beside, unknown)) {
                LoadNamed(beside.string(), found_.models, &found_.modelBitmaps);
            } else {
                found_.notes.push_back("no " + beside.filename().string() +
                                       " beside it: the objects that " + found_.placements.name +
                                       " places are left out (--object-models names the file "
                                       "of their models)");
            }
        }
        if (found_.models.file == nullptr) {
            found_.placements = {};
        }
    }

    // A WLD file, ARCHIVE:ENTRY or an archive, as the user names a zone.
    void LoadNamed(const std::string& argument, LoadedCompanion& part, TextureSource* bitmaps) {
        ZoneInput input;
        const bool opened = input.Open(argument, options_.archive);
        for (const std::string& warning : input.Warnings()) {
            found_.warnings.push_back(argument + ": " + warning);
        }
        if (!opened) {
            found_.errors.push_back({CompanionErrorKind::kCannotOpen, input.error().message});
            return;
        }
        auto file = std::make_unique<WldFile>();
        if (!input.Load(*file, options_.load)) {
            const bool none = file->report().kind == LoadError::kCannotOpen ||
                              file->report().kind == LoadError::kCannotRead;
            found_.errors.push_back(
                {none ? CompanionErrorKind::kCannotOpen : CompanionErrorKind::kLoadFailed,
                 input.name() + ": " + file->report().Describe()});
            if (none) {
                return;
            }
        }
        part.name = input.name();
        part.file = std::move(file);
        if (bitmaps != nullptr) {
            *bitmaps = input.BitmapsOf(FolderTextureSource);
        }
    }

    void LoadEntry(const Archive& archive, const ArchiveEntry& entry, LoadedCompanion& part) {
        const std::string name = archive.name() + ":" + entry.name;
        std::vector<uint8_t> bytes;
        if (ArchiveError error = archive.Inflate(entry, bytes); !error.ok()) {
            found_.errors.push_back({CompanionErrorKind::kLoadFailed, error.message});
            return;
        }
        auto file = std::make_unique<WldFile>();
        if (!file->Load(std::span<const uint8_t>(bytes), options_.load)) {
            found_.errors.push_back(
                {CompanionErrorKind::kLoadFailed, name + ": " + file->report().Describe()});
        }
        part.name = name;
        part.file = std::move(file);
    }

    const ZoneInput& zone_;
    const CompanionOptions& options_;
    Companions& found_;
    fs::path folder_;
    std::string stem_;
};

}  // namespace

ZoneObjects Companions::View() const {
    return {{placements.file.get(), placements.name},
            {models.file.get(), models.name},
            modelBitmaps,
            {lights.file.get(), lights.name}};
}

Companions LoadCompanions(const ZoneInput& zone, const CompanionOptions& options) {
    Companions found;
    Finder(zone, options, found).Find();
    return found;
}

}  // namespace veldmark
