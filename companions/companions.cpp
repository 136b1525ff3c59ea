#include "companions/companions.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/text.h"
#include "objects/placements.h"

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
            // Placements are of no use without models, so models are looked for only once
            // placements are found. If there are none, the placements are dropped from the plan
            // and are not read for nothing.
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
            part.besideWld = true;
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
            plan_.found.notes.Add(CompanionNoteKind::kNoObjectModels, 1, [&] {
                return "no " + beside.filename().string() + " beside it: the objects that " +
                       placements +
                       " places are left out (--object-models names the file of their models)";
            });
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
        // The models are the one part whose bitmaps are wanted, so the others pass null.
        LoadPart(plan_.placements, found.placements, nullptr);
        LoadPart(plan_.models, found.models, &found.modelBitmaps);
        LoadPart(plan_.lights, found.lights, nullptr);
        // The models may have been planned and still not be readable. Placements that were read
        // are then discarded, as they would have nothing to place.
        if (found.models.file == nullptr) {
            found.placements = {};
        }
        // `found` is a reference into plan_, so without the explicit move the result would be
        // copied. The loader is finished after this.
        return std::move(found);
    }

private:
    void LoadPart(const CompanionSource& source, LoadedCompanion& part, TextureSource* bitmaps) {
        if (!source.entry.empty()) {
            LoadEntry(source.entry, part);
        } else if (!source.argument.empty()) {
            LoadNamed(source.argument, part, bitmaps);
            part.besideWld = source.besideWld;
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
            found.warnings.push_back({argument, warning});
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

const char* CountNoun(CompanionNoteKind kind) {
    switch (kind) {
        case CompanionNoteKind::kNoObjectModels:
        case CompanionNoteKind::kPlacementsOfElsewhere:
            return "files of objects left out";
        case CompanionNoteKind::kLightsOfElsewhere:
            return "files of lights left out";
    }
    return "left out";
}

ZoneObjects Companions::View() const {
    return {{placements.file.get(), placements.name},
            {models.file.get(), models.name},
            modelBitmaps,
            {lights.file.get(), lights.name}};
}

std::vector<std::string> Companions::Used(bool withLights) const {
    std::vector<std::string> names;
    for (const LoadedCompanion* part : {&placements, &models, &lights}) {
        if (part->file != nullptr && (withLights || part != &lights)) {
            names.push_back(part->name);
        }
    }
    return names;
}

namespace {

// The zone's bounds, enlarged by its largest extent on every side.
struct Near {
    std::array<float, 3> low{};
    std::array<float, 3> high{};

    // Whether `at` lies within; below the zone too, where the game parks what it hides.
    bool Holds(const std::array<float, 3>& at, bool belowToo) const {
        for (int axis = 0; axis < 3; ++axis) {
            const bool under = at[axis] < low[axis] && !(axis == 2 && belowToo);
            if (!(at[axis] <= high[axis]) || under) {
                return false;
            }
        }
        return true;
    }
};

std::optional<Near> NearZone(const ZoneModel& zone) {
    std::optional<Near> near;
    for (const Mesh& mesh : zone.meshes) {
        for (const Vec3& point : mesh.positions) {
            const std::array<float, 3> at = {point.x, point.y, point.z};
            if (!near) {
                near = Near{at, at};
            }
            for (int axis = 0; axis < 3; ++axis) {
                near->low[axis] = std::min(near->low[axis], at[axis]);
                near->high[axis] = std::max(near->high[axis], at[axis]);
            }
        }
    }
    if (near) {
        float size = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            size = std::max(size, near->high[axis] - near->low[axis]);
        }
        for (int axis = 0; axis < 3; ++axis) {
            near->low[axis] -= size;
            near->high[axis] += size;
        }
    }
    return near;
}

std::string PointText(const std::array<float, 3>& at) {
    return Format("(%.0f, %.0f, %.0f)", at[0], at[1], at[2]);
}

void LeaveOut(Companions& companions, LoadedCompanion& part, CompanionNoteKind kind,
              const char* what, uint32_t fragment, const std::array<float, 3>& at,
              const char* option) {
    companions.notes.Add(kind, 1, [&] {
        return Format(
            "%s is left out: its %s (fragment %u) at %s lies outside the zone and as far again "
            "around it, so the file is another zone's (%s names it to take it all the same)",
            part.name.c_str(), what, fragment, PointText(at).c_str(), option);
    });
    part = LoadedCompanion{};
}

}  // namespace

void LeaveOutOtherZones(Companions& companions, const ZoneModel& zone) {
    const std::optional<Near> near = NearZone(zone);
    if (!near) {
        return;
    }
    if (companions.placements.besideWld && companions.placements.file) {
        for (const ObjectPlacement& placed :
             ReadPlacements(*companions.placements.file).placements) {
            if (!near->Holds(placed.position, true)) {
                LeaveOut(companions, companions.placements,
                         CompanionNoteKind::kPlacementsOfElsewhere, "placement", placed.fragment,
                         placed.position, "--objects");
                break;
            }
        }
    }
    if (companions.lights.besideWld && companions.lights.file) {
        for (const PointLight& light : ReadLights(*companions.lights.file).lights) {
            if (!near->Holds(light.position, false)) {
                LeaveOut(companions, companions.lights, CompanionNoteKind::kLightsOfElsewhere,
                         "light", light.fragment, light.position, "--lights");
                break;
            }
        }
    }
}

// Finder writes into `plan` through a reference, so the plan is complete once Find returns and the
// finder itself can go.
CompanionPlan FindCompanions(const ZoneInput& zone, const CompanionOptions& options) {
    CompanionPlan plan;
    Finder(zone, options, plan).Find();
    return plan;
}

Companions LoadCompanions(CompanionPlan plan, const CompanionOptions& options) {
    return Loader(std::move(plan), options).Load();
}

// The search runs here on the caller's thread, so `zone` is not used by the load started below.
// plan_ is made from the member options_, which therefore has to be initialised first.
CompanionLoader::CompanionLoader(const ZoneInput& zone, CompanionOptions options)
    : options_(std::move(options)), plan_(FindCompanions(zone, options_)) {
    // The lambda holds `this` and moves plan_ out, so the object must stay at its address until
    // the load is over, and the load can run only once.
    auto load = [this] { return LoadCompanions(std::move(plan_), options_); };
    try {
        loading_ = std::async(std::launch::async, load);
    } catch (const std::system_error&) {
        loading_ = std::async(std::launch::deferred, load);  // no thread to be had: in Get
    }
}

// A caller may leave without calling Get, for example through an exception. Waiting here keeps
// options_ and plan_ alive while the thread still uses them; after Get the future is no longer
// valid and there is nothing to wait for.
CompanionLoader::~CompanionLoader() {
    if (loading_.valid()) {
        loading_.wait();
    }
}

// Blocks until the load is done, or runs it now if it was deferred. An exception thrown while
// loading, such as std::bad_alloc, comes out here. The future is empty afterwards, so this must
// not be called twice.
Companions CompanionLoader::Get() {
    return loading_.get();
}

}  // namespace veldmark
