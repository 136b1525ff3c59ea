#include "companions/companions.h"

#include <filesystem>
#include <system_error>

namespace veldmark {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlacementsEntry = "objects.wld";
constexpr const char* kLightsEntry = "lights.wld";

// Where each companion comes from.
class Finder {
public:
    Finder(const ZoneInput& zone, const CompanionOptions& options, CompanionPlan& plan)
        : zone_(zone), options_(options), plan_(plan) {
        // The zone's own file: its archive, or the WLD file itself.
        const fs::path file =
            zone.archive() != nullptr ? fs::path(zone.archive()->name()) : fs::path(zone.name());
        folder_ = file.parent_path();
        stem_ = file.stem().string();
        if (zone.archive() != nullptr) {
            plan_.zoneArchive = zone.archive()->name();
            plan_.archive = zone.SharedArchive();
        }
    }

    void Find() {
        if (options_.modelsAlone) {
            FindModels();
            return;
        }
        if (!options_.noObjects) {
            FindPart(options_.placements, kPlacementsEntry, plan_.placements);
            if (plan_.placements.found()) {
                FindModels();
                if (!plan_.models.found()) {
                    plan_.placements = {};
                }
            }
        }
        if (!options_.noLights) {
            FindPart(options_.lights, kLightsEntry, plan_.lights);
        }
    }

private:
    // The file the options name, else the entry of the zone's archive, else the file of that
    // name beside the zone. A zone without one is a zone without objects, or lights.
    void FindPart(const std::string& named, const char* entryName, CompanionSource& part) {
        if (!named.empty()) {
            part.argument = named;
            return;
        }
        if (const Archive* archive = zone_.archive()) {
            if (const ArchiveEntry* entry = archive->Find(entryName)) {
                part.entry = entry->name;
            }
            return;
        }
        const fs::path beside = folder_ / entryName;
        std::error_code unknown;
        if (fs::is_regular_file(beside, unknown)) {
            part.argument = beside.string();
        }
    }

    void FindModels() {
        if (!options_.models.empty()) {
            plan_.models.argument = options_.models;
            return;
        }
        const fs::path beside = folder_ / (stem_ + "_obj.s3d");
        std::error_code unknown;
        if (fs::is_regular_file(beside, unknown)) {
            plan_.models.argument = beside.string();
        } else if (plan_.placements.found()) {
            const std::string placements = !plan_.placements.entry.empty()
                                               ? plan_.zoneArchive + ":" + plan_.placements.entry
                                               : plan_.placements.argument;
            plan_.found.notes.push_back("no " + beside.filename().string() +
                                        " beside it: the objects that " + placements +
                                        " places are left out (--object-models names the "
                                        "file of their models)");
        }
    }

    const ZoneInput& zone_;
    const CompanionOptions& options_;
    CompanionPlan& plan_;
    fs::path folder_;
    std::string stem_;
};

// Reads the companions that the plan found; touches no archive but those it opens itself.
class Loader {
public:
    Loader(CompanionPlan plan, const CompanionOptions& options)
        : plan_(std::move(plan)), options_(options) {}

    Companions Load() {
        Companions& found = plan_.found;
        LoadPart(plan_.placements, found.placements, nullptr);
        LoadPart(plan_.models, found.models, &found.modelBitmaps);
        LoadPart(plan_.lights, found.lights, nullptr);
        if (found.models.file == nullptr) {
            found.placements = {};
        }
        return std::move(found);
    }

private:
    void LoadPart(const CompanionSource& source, LoadedCompanion& part, TextureSource* bitmaps) {
        if (!source.entry.empty()) {
            LoadEntry(source.entry, part);
        } else if (!source.argument.empty()) {
            LoadNamed(source.argument, part, bitmaps);
        }
    }

    // An entry of the zone's archive, which the zone input opened.
    void LoadEntry(const std::string& entryName, LoadedCompanion& part) {
        Companions& found = plan_.found;
        const ArchiveEntry* entry = plan_.archive ? plan_.archive->Find(entryName) : nullptr;
        if (entry == nullptr) {
            return;
        }
        const std::string name = plan_.zoneArchive + ":" + entry->name;
        std::vector<uint8_t> bytes;
        if (ArchiveError error = plan_.archive->Inflate(*entry, bytes); !error.ok()) {
            found.errors.push_back({CompanionErrorKind::kLoadFailed, error.message});
            return;
        }
        auto file = std::make_unique<WldFile>();
        if (!file->Load(std::move(bytes), options_.load)) {
            found.errors.push_back(
                {CompanionErrorKind::kLoadFailed, name + ": " + file->report().Describe()});
        }
        part.name = name;
        part.file = std::move(file);
    }

    // A WLD file, ARCHIVE:ENTRY or an archive, as the user names a zone.
    void LoadNamed(const std::string& argument, LoadedCompanion& part, TextureSource* bitmaps) {
        Companions& found = plan_.found;
        ZoneInput input;
        const bool opened = input.Open(argument, options_.archive);
        for (const std::string& warning : input.Warnings()) {
            found.warnings.push_back(argument + ": " + warning);
        }
        if (!opened) {
            found.errors.push_back({CompanionErrorKind::kCannotOpen, input.error().message});
            return;
        }
        auto file = std::make_unique<WldFile>();
        if (!input.Load(*file, options_.load)) {
            const bool none = file->report().kind == LoadError::kCannotOpen ||
                              file->report().kind == LoadError::kCannotRead;
            found.errors.push_back(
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

    CompanionPlan plan_;
    const CompanionOptions& options_;
};

}  // namespace

ZoneObjects Companions::View() const {
    return {{placements.file.get(), placements.name},
            {models.file.get(), models.name},
            modelBitmaps,
            {lights.file.get(), lights.name}};
}

CompanionPlan FindCompanions(const ZoneInput& zone, const CompanionOptions& options) {
    CompanionPlan plan;
    Finder(zone, options, plan).Find();
    return plan;
}

Companions LoadCompanions(CompanionPlan plan, const CompanionOptions& options) {
    return Loader(std::move(plan), options).Load();
}

Companions LoadCompanions(const ZoneInput& zone, const CompanionOptions& options) {
    return LoadCompanions(FindCompanions(zone, options), options);
}

CompanionLoader::CompanionLoader(const ZoneInput& zone, CompanionOptions options)
    : options_(std::move(options)), plan_(FindCompanions(zone, options_)) {
    auto load = [this] { return LoadCompanions(std::move(plan_), options_); };
    try {
        loading_ = std::async(std::launch::async, load);
    } catch (const std::system_error&) {
        loading_ = std::async(std::launch::deferred, load);  // no thread to be had: in Get
    }
}

CompanionLoader::~CompanionLoader() {
    if (loading_.valid()) {
        loading_.wait();
    }
}

Companions CompanionLoader::Get() {
    return loading_.get();
}

}  // namespace veldmark
