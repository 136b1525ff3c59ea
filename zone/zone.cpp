#include "zone/zone.h"

#include <future>
#include <mutex>
#include <system_error>

#include "archive/wld_input.h"
#include "wld/fragments/data14.h"
#include "wld/fragments/data21.h"

namespace veldmark {
namespace {

namespace fs = std::filesystem;

// The companions, read on a thread of their own; the first to ask waits for them.
struct CompanionState {
    std::unique_ptr<CompanionLoader> loader;  // none: the zone reads no companions
    std::once_flag read;
    Companions companions;

    const Companions& Get() {
        std::call_once(read, [this] {
            if (loader) {
                companions = loader->Get();
            }
        });
        return companions;
    }
};

// The zone's own place, then the object archive, then the files beside the zone's archive.
TextureSource OneBitmapSource(const ZoneInput& input, std::shared_ptr<CompanionState> companions) {
    TextureSource own = input.BitmapsOf(FolderTextureSource);
    TextureSource beside;
    if (input.archive() != nullptr) {
        const fs::path folder = fs::path(input.archive()->name()).parent_path();
        beside = FolderTextureSource(folder.empty() ? fs::path(".") : folder);
    }
    return [own = std::move(own), companions = std::move(companions), beside = std::move(beside)](
               std::string_view name) -> std::optional<std::vector<uint8_t>> {
        if (std::optional<std::vector<uint8_t>> bytes = own(name)) {
            return bytes;
        }
        if (const TextureSource& models = companions->Get().modelBitmaps) {
            if (std::optional<std::vector<uint8_t>> bytes = models(name)) {
                return bytes;
            }
        }
        return beside ? beside(name) : std::nullopt;
    };
}

// The zone's character archive, NAME_chr.s3d beside the zone's own file; empty for none.
fs::path CharactersBeside(const ZoneInput& input) {
    const fs::path file =
        input.archive() != nullptr ? fs::path(input.archive()->name()) : fs::path(input.name());
    const fs::path beside = file.parent_path() / (file.stem().string() + "_chr.s3d");
    std::error_code unknown;
    return fs::is_regular_file(beside, unknown) ? beside : fs::path();
}

template <typename T>
bool Holds(const WldFile& file) {
    for (uint32_t i = 1; i < file.entryCount(); ++i) {
        if (file.fragments[i] && file.fragments[i]->type == T::kType) {
            return true;
        }
    }
    return false;
}

void BuildModelOf(Zone& zone, const ModelOptions& options, BuiltZone& built) {
    const WldFile& file = zone.file();
    if (HoldsModelsAlone(file)) {
        built.model = BuildModelLibrary(file, zone.bitmaps(), options);
        return;
    }
    if (!options.model.empty()) {
        const Companions& companions = zone.companions();
        built.companions = &companions;
        if (companions.models.file == nullptr) {
            built.noObjectModels = true;
            return;
        }
        built.model = BuildModelLibrary(*companions.models.file, zone.bitmaps(), options);
        return;
    }
    // The companions are read while the regions are built.
    built.model = BuildZoneModel(file, zone.bitmaps(), options);
    zone.LeaveOutOtherZones(built.model.model);
    built.companions = &zone.companions();
    AddZoneObjects(zone.Objects(), options, built.model);
}

}  // namespace

// The character archive, read on a thread of its own; the first to ask waits for it.
struct Zone::CharacterState {
    std::future<Zone> reading;  // not valid: the zone reads no character archive
    std::once_flag read;
    std::unique_ptr<Zone> zone;

    const Zone* Get() {
        std::call_once(read, [this] {
            if (reading.valid()) {
                zone = std::make_unique<Zone>(reading.get());
            }
        });
        return zone.get();
    }
};

struct Zone::Parts {
    ZoneInput input;
    bool loaded = false;
    Failure<LoadError> loadFailure;
    std::unique_ptr<Scene> own = std::make_unique<Scene>();
    Scene* scene = own.get();
    std::shared_ptr<CompanionState> companions = std::make_shared<CompanionState>();
    TextureSource bitmaps = NoTextures();
    std::unique_ptr<CharacterState> characters = std::make_unique<CharacterState>();
};

Zone::Zone() : parts_(std::make_unique<Parts>()) {}
Zone::~Zone() = default;
Zone::Zone(Zone&&) noexcept = default;
Zone& Zone::operator=(Zone&&) noexcept = default;

const std::string& Zone::name() const {
    return parts_->input.name();
}
const ArchiveError& Zone::error() const {
    return parts_->input.error();
}
bool Zone::loaded() const {
    return parts_->loaded;
}
const Failure<LoadError>& Zone::loadFailure() const {
    return parts_->loadFailure;
}
const Archive* Zone::archive() const {
    return parts_->input.archive();
}
const SkipList<ArchiveWarningKind>& Zone::Warnings() const {
    static const SkipList<ArchiveWarningKind> kNone;
    const Archive* archive = parts_->input.archive();
    return archive ? archive->warnings() : kNone;
}
Scene& Zone::scene() {
    return *parts_->scene;
}
const Scene& Zone::scene() const {
    return *parts_->scene;
}
const Companions& Zone::companions() const {
    return parts_->companions->Get();
}
const TextureSource& Zone::bitmaps() const {
    return parts_->bitmaps;
}

const Zone* Zone::characters() const {
    return parts_->characters->Get();
}

void Zone::LeaveOutOtherZones(const ZoneModel& model) {
    CompanionState& state = *parts_->companions;
    state.Get();
    veldmark::LeaveOutOtherZones(state.companions, model);
}

ZoneObjects Zone::Objects() const {
    ZoneObjects objects = companions().View();
    objects.modelTextures = bitmaps();
    return objects;
}

Zone OpenZone(const std::string& path, const ZoneOptions& options, Scene* into) {
    Zone zone;
    Zone::Parts& parts = *zone.parts_;
    if (into != nullptr) {
        parts.own.reset();
        parts.scene = into;
        into->loadedFile.Release();
    }
    // The companions are read from the moment the zone's archive is read, while its WLD entry
    // is inflated (they need the archive alone); beside a plain file, once it is read.
    bool started = false;
    auto readCompanions = [&] {
        started = true;
        if (options.withCompanions) {
            CompanionOptions companions = options.companions;
            companions.load = options.load;
            companions.archive = options.archive;
            parts.companions->loader =
                std::make_unique<CompanionLoader>(parts.input, std::move(companions));
        }
    };
    const bool opened = parts.input.Open(path, options.archive, readCompanions);
    if (!opened) {
        parts.companions->loader.reset();  // a zone without its WLD has no companions
    } else if (!started) {
        readCompanions();
    }
    if (opened && options.withCharacters) {
        if (fs::path beside = CharactersBeside(parts.input); !beside.empty()) {
            ZoneOptions own;
            own.load = options.load;
            own.archive = options.archive;
            own.withCompanions = false;
            auto read = [beside = beside.string(), own] { return OpenZone(beside, own); };
            try {
                parts.characters->reading = std::async(std::launch::async, read);
            } catch (const std::system_error&) {
                parts.characters->reading = std::async(std::launch::deferred, read);
            }
        }
    }
    parts.bitmaps = OneBitmapSource(parts.input, parts.companions);
    if (opened) {
        const WldFile& file = parts.scene->loadedFile;
        parts.loaded = parts.input.Load(parts.scene->loadedFile, options.load);
        if (!parts.loaded) {
            // The file tells its failure as a bool and a report; this is where it becomes the
            // one shape of a failure, named after the zone.
            parts.loadFailure = {file.report().kind, zone.name() + ": " + file.report().Describe()};
        }
    }
    return zone;
}

bool HoldsTree(const WldFile& file) {
    return Holds<Data21>(file);
}

bool HoldsModelsAlone(const WldFile& file) {
    return !HoldsTree(file) && Holds<Data14>(file);
}

BuiltZone BuildZone(Zone& zone, const ZoneBuildOptions& options) {
    BuiltZone built;
    if (!options.model) {
        if (options.tree) {
            zone.scene().BuildTree(*options.tree);
        }
        return built;
    }
    std::future<void> tree;
    if (options.tree) {
        // The tree is the shorter work: on a thread of its own, or after the model when no
        // thread can be had.
        auto build = [&scene = zone.scene(), limits = *options.tree] { scene.BuildTree(limits); };
        try {
            tree = std::async(std::launch::async, build);
        } catch (const std::system_error&) {
            tree = std::async(std::launch::deferred, build);
        }
    }
    ModelOptions model = *options.model;
    if (options.tree) {
        model.regionMeshBuilt = nullptr;  // the tree reads the meshes meanwhile
    }
    BuildModelOf(zone, model, built);
    if (tree.valid()) {
        tree.get();
    }
    return built;
}

}  // namespace veldmark
