#include "characters/animations.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory_resource>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "model/materials.h"
#include "wld/fragments/data10_11.h"

namespace veldmark {
namespace {

constexpr size_t kCodeLength = 3;
// The frame time taken for a track of several frames that gives none: the one every real
// animation track has.
constexpr uint32_t kDefaultSleepMs = 100;

// The bones that tracks of one name (without the code) pose in one model.
struct Target {
    uint32_t model = 0;
    bool lent = false;
    std::vector<uint32_t> bones;  // in bone order
    // For each code, the tracks of this name taken so far: the next poses bones[taken].
    std::vector<std::pair<std::string, size_t>> taken{};

    size_t& Taken(std::string_view code) {
        for (auto& [seen, count] : taken) {
            if (seen == code) {
                return count;
            }
        }
        return taken.emplace_back(std::string(code), 0).second;
    }
};

// Track names are looked up as views into the fragment's name.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

bool HasLowerCase(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The tracks that skeletons of a file use as their bones' own.
std::unordered_set<const Data13*> OwnTracks(const WldFile& file) {
    std::unordered_set<const Data13*> own;
    for (uint32_t i = 1; i < file.entryCount(); ++i) {
        if (const auto* skeleton = As<Data10>(file.fragments[i].get())) {
            for (const Data10Entry& bone : skeleton->bones()) {
                if (const auto* track = As<Data13>(bone.track().target)) {
                    own.insert(track);
                }
            }
        }
    }
    return own;
}

}  // namespace

class AnimationBuilder {
public:
    AnimationBuilder(CharacterContext& context, std::vector<CharacterModel>& models)
        : context_(context), models_(models), own_(models.size()), lent_(models.size()) {}

    const CharacterContext& context() const { return context_; }

    void IndexBones() {
        const std::vector<AnimationSource>& builtIn = BuiltInAnimationSources();
        for (uint32_t m = 0; m < models_.size(); ++m) {
            const CharacterModel& model = models_[m];
            std::string lender;
            for (const auto* sources : {&builtIn, &context_.options.animationSources}) {
                for (const AnimationSource& pair : *sources) {
                    if (UpperCase(pair.model) == model.code) {
                        lender = UpperCase(pair.source);
                    }
                }
            }
            lenders_.push_back(lender);
            std::map<std::string, std::vector<uint32_t>> ownNames, lentNames;
            for (uint32_t b = 0; b < model.bones.size(); ++b) {
                const auto* track = As<Data13>(
                    model.bones[b].track != 0 ? context_.file.fragments[model.bones[b].track].get()
                                              : nullptr);
                if (track == nullptr || !track->name) {
                    continue;
                }
                const std::string name = UpperCase(*track->name);
                ownNames[name].push_back(b);
                if (!lender.empty() && name.starts_with(model.code)) {
                    lentNames[lender + name.substr(model.code.size())].push_back(b);
                }
            }
            for (auto& [name, bones] : ownNames) {
                targets_[name].push_back({m, false, std::move(bones)});
            }
            for (auto& [name, bones] : lentNames) {
                targets_[name].push_back({m, true, std::move(bones)});
            }
        }
    }

    void ReadTracks(const WldFile& file, const std::string& told, bool ownFile,
                    const std::vector<std::string>& allCodes) {
        const std::string& origin = origins_.emplace_back(told);  // kept for Decoded's messages
        const std::unordered_set<const Data13*> skeletonTracks = OwnTracks(file);
        pending_.reserve(pending_.size() + file.entryCount());
        for (uint32_t i = 1; i < file.entryCount(); ++i) {
            const auto* track = As<Data13>(file.fragments[i].get());
            if (track == nullptr || !track->name || track->name->size() <= kCodeLength ||
                skeletonTracks.contains(track)) {
                continue;
            }
            // Real names are in upper case already.
            std::string upper;
            std::string_view name = *track->name;
            if (HasLowerCase(name)) {
                upper = UpperCase(name);
                name = upper;
            }
            const std::string_view code = name.substr(0, kCodeLength);
            std::string_view rest = name.substr(kCodeLength);
            auto found = targets_.find(rest);
            if (found == targets_.end() && rest.size() > kCodeLength + 1 &&
                rest[kCodeLength] == '_') {
                // A second code and an underscore before the bone's track: "L02L01_WOL_TRACK"
                // in WOL's run, "C05C05_IT61_TRACK" in an item's attack. Read as the code and
                // the track ("L02WOL_TRACK").
                found = targets_.find(rest.substr(kCodeLength + 1));
                if (found != targets_.end()) {
                    rest = rest.substr(kCodeLength + 1);
                }
            }
            if (found == targets_.end()) {
                if (ownFile) {
                    NoteUnmatched(file, *track, name, rest, allCodes);
                }
                continue;
            }
            for (Target& target : found->second) {
                size_t& seen = target.Taken(code);
                if (seen >= target.bones.size()) {
                    context_.Skip(CharacterSkipKind::kTrackNameRepeated, [&] {
                        return origin + file.Locate(*track) + ": " + std::string(code) +
                               std::string(rest) + ": an earlier track has this name: ignored";
                    });
                    continue;
                }
                const uint32_t bone = target.bones[seen++];
                auto& animations = target.lent ? lent_[target.model] : own_[target.model];
                Animation& animation = animations[std::string(code)];
                if (animation.code.empty()) {
                    // A track for each bone at most: the keys' list grows without moving them.
                    animation.bones.reserve(models_[target.model].bones.size());
                    animation.code = std::string(code);
                    animation.description = DescribeAnimation(code);
                    animation.source =
                        target.lent ? lenders_[target.model] : models_[target.model].code;
                }
                AddKeys(file, origin, *track, bone, models_[target.model], animation);
            }
        }
    }

    void Finish() {
        std::vector<std::string> still;
        std::string firstStill;
        for (size_t m = 0; m < models_.size(); ++m) {
            CharacterModel& model = models_[m];
            for (auto& [code, animation] : lent_[m]) {
                if (!own_[m].contains(code)) {
                    ++context_.report.borrowedAnimations;
                    own_[m].emplace(code, std::move(animation));
                }
            }
            for (auto& [code, animation] : own_[m]) {
                std::sort(animation.bones.begin(), animation.bones.end(),
                          [](const BoneKeys& a, const BoneKeys& b) { return a.bone < b.bone; });
                model.animations.push_back(std::move(animation));
            }
            context_.report.animations += static_cast<uint32_t>(model.animations.size());
            if (model.animations.empty()) {
                if (still.empty()) {
                    firstStill = context_.file.Locate(*context_.file.fragments[model.fragment]);
                }
                still.push_back(model.code);
            }
        }
        if (!still.empty()) {
            context_.Skip(
                CharacterSkipKind::kModelWithoutAnimation,
                [&] {
                    return firstStill +
                           (still.size() > 1 ? Format(" and %zu more models", still.size() - 1)
                                             : std::string()) +
                           ": no track animates " + ListedSome(still) +
                           (still.size() > 1 ? ", of their own" : ", of its own") +
                           " or of a lender (--animations, --animation-source)";
                },
                still.size());
        }
    }

private:
    void NoteUnmatched(const WldFile& file, const Data13& track, std::string_view name,
                       std::string_view rest, const std::vector<std::string>& allCodes) {
        // The model whose code begins the rest; a misnamed track ("L02L01_WOL_TRACK") has a
        // second code and an underscore before it.
        std::string_view owner;
        std::string_view named = rest;
        if (rest.size() > kCodeLength + 1 && rest[kCodeLength] == '_') {
            named = rest.substr(kCodeLength + 1);
        }
        for (const std::string& code : allCodes) {
            if (named.starts_with(code) && code.size() > owner.size()) {
                owner = code;
            }
        }
        const bool kept = std::any_of(models_.begin(), models_.end(),
                                      [&](const CharacterModel& m) { return m.code == owner; });
        if (!owner.empty() && kept) {
            context_.Skip(CharacterSkipKind::kTrackWithoutBone, [&] {
                return file.Locate(track) + ": " + std::string(name) + ": no bone of " +
                       std::string(owner) + " has the track " + std::string(rest) + ": ignored";
            });
        } else if (owner.empty() && context_.options.model.empty()) {
            context_.Skip(CharacterSkipKind::kTrackWithoutSkeleton, [&] {
                return file.Locate(track) + ": " + std::string(name) +
                       ": no skeleton of the file has a bone "
                       "with the track " +
                       std::string(rest) + ": ignored";
            });
        }
    }

    // The model's room for keys, made at its first track: blocks that grow from about what an
    // animation of its bones takes.
    static std::pmr::memory_resource* KeyMemoryOf(CharacterModel& model) {
        if (!model.keyMemory) {
            const size_t first = std::max<size_t>(model.bones.size(), 1) * 16 *
                                 (sizeof(float) + sizeof(BoneTransform));
            model.keyMemory = std::make_shared<std::pmr::monotonic_buffer_resource>(first);
        }
        return model.keyMemory.get();
    }

    // A track that poses `bone`: its keys, with their bone, in the animation now; their times
    // and poses come from Decode.
    void AddKeys(const WldFile& file, const std::string& origin, const Data13& track, uint32_t bone,
                 CharacterModel& model, Animation& animation) {
        const Data12* definition = DefinitionOf(track);
        const size_t frames = definition != nullptr ? definition->frameCount() : 0;
        if (frames == 0) {
            context_.Skip(CharacterSkipKind::kTrackWithoutFrames, [&] {
                return origin + file.Locate(track) + ": " + *track.name +
                       (definition == nullptr ? ": leads to no track definition (0x12)"
                                              : ": its definition has no frame") +
                       ": the bone keeps its rest pose";
            });
            return;
        }
        uint32_t sleep = track.sleepMs();
        if (sleep == 0 && frames > 1) {
            context_.Skip(CharacterSkipKind::kTrackWithoutSleep, [&] {
                return origin + file.Locate(track) +
                       Format(
                           ": %s: %zu frames without a frame "
                           "time: %u ms taken",
                           track.name->c_str(), frames, kDefaultSleepMs);
            });
            sleep = kDefaultSleepMs;
        }
        // The keys' room is made here, on the thread of Find: Decode takes no memory.
        std::pmr::memory_resource* memory = KeyMemoryOf(model);
        BoneKeys& keys = animation.bones.emplace_back(BoneKeys{
            bone, std::pmr::vector<float>(memory), std::pmr::vector<BoneTransform>(memory)});
        keys.times.reserve(frames);
        keys.poses.reserve(frames);
        pending_.push_back({&animation, animation.bones.size() - 1, definition, &file, &origin,
                            &model.bones[bone].rest, sleep});
        animation.frames = std::max(animation.frames, static_cast<uint32_t>(frames));
        ++context_.report.tracks;
    }

public:
    // Reads the frames of the tracks that ReadTracks found, a share of them on each thread that
    // calls it, till none is left; a call before Open does nothing.
    void Decode() {
        if (!open_.load(std::memory_order_acquire)) {
            return;
        }
        for (size_t first = next_.fetch_add(kTracksATurn); first < pending_.size();
             first = next_.fetch_add(kTracksATurn)) {
            const size_t end = std::min(pending_.size(), first + kTracksATurn);
            for (size_t i = first; i < end; ++i) {
                DecodeKeys(pending_[i]);
            }
        }
    }
    // Lets Decode begin: every track is found.
    void Open() { open_.store(true, std::memory_order_release); }

    // What Decode found, told in the order of the tracks; the animations' lengths.
    void Decoded() {
        for (const Pending& track : pending_) {
            const BoneKeys& keys = track.animation->bones[track.keys];
            track.animation->seconds = std::max(track.animation->seconds, keys.times.back());
            if (track.invalidFrames > 0) {
                context_.Skip(
                    CharacterSkipKind::kFrameInvalid,
                    [&] {
                        return *track.origin + track.file->Locate(*track.definition) +
                               Format(
                                   ": frame %zu has a zero or non-finite quaternion or a "
                                   "translation or scale out of range: the bone's rest taken",
                                   track.firstInvalid);
                    },
                    track.invalidFrames);
            }
        }
    }

private:
    // A track whose keys are still to be read.
    struct Pending {
        Animation* animation;
        size_t keys;  // in animation->bones
        const Data12* definition;
        const WldFile* file;
        const std::string* origin;
        const BoneTransform* rest;  // the bone's, for a frame that cannot be read
        uint32_t sleep;
        size_t invalidFrames = 0;
        size_t firstInvalid = 0;
    };
    // Tracks a thread takes at a time: few enough that the threads end together.
    static constexpr size_t kTracksATurn = 32;

    static void DecodeKeys(Pending& track) {
        BoneKeys& keys = track.animation->bones[track.keys];
        const Data12& definition = *track.definition;
        const size_t frames = definition.frameCount();
        for (size_t f = 0; f < frames; ++f) {
            float time = static_cast<float>(static_cast<double>(f) * track.sleep / 1000.0);
            if (f > 0 && !(time > keys.times.back())) {  // past float's steps: keep them apart
                time = std::nextafter(keys.times.back(), std::numeric_limits<float>::infinity());
            }
            keys.times.push_back(time);
            if (const auto pose = TransformOf(definition.Frame(f))) {
                keys.poses.push_back(*pose);
            } else {
                if (track.invalidFrames++ == 0) {
                    track.firstInvalid = f;
                }
                keys.poses.push_back(*track.rest);
            }
        }
    }

    CharacterContext& context_;
    std::vector<CharacterModel>& models_;
    std::vector<std::string> lenders_;  // per model, empty for none
    std::unordered_map<std::string, std::vector<Target>, NameHash, std::equal_to<>> targets_;
    std::vector<std::map<std::string, Animation>> own_;
    std::vector<std::map<std::string, Animation>> lent_;
    std::deque<std::string> origins_;  // where the tracks of each file are told to come from
    std::vector<Pending> pending_;
    std::atomic<bool> open_{false};
    std::atomic<size_t> next_{0};
};

const std::vector<AnimationSource>& BuiltInAnimationSources() {
    static const std::vector<AnimationSource> pairs = {{"GOL", "GIA"}, {"PIF", "FAF"}};
    return pairs;
}

std::string DescribeAnimation(std::string_view code) {
    static const std::map<std::string, std::string, std::less<>> known = {{"L01", "walk"},
                                                                          {"L02", "run"},
                                                                          {"O01", "idle"},
                                                                          {"C05", "primary attack"},
                                                                          {"D05", "death"}};
    const auto found = known.find(code);
    return found == known.end() ? std::string() : found->second;
}

AnimationTracks::AnimationTracks(CharacterContext& context, std::vector<CharacterModel>& models,
                                 const std::vector<std::string>& allCodes)
    : builder_(std::make_unique<AnimationBuilder>(context, models)), allCodes_(allCodes) {}

AnimationTracks::~AnimationTracks() = default;

void AnimationTracks::Find() {
    const CharacterContext& context = builder_->context();
    builder_->IndexBones();
    builder_->ReadTracks(context.file, "", true, allCodes_);
    for (const AnimationFile& extra : context.options.animationFiles) {
        if (extra.file != nullptr) {
            builder_->ReadTracks(*extra.file, extra.name.empty() ? "" : extra.name + ": ", false,
                                 allCodes_);
        }
    }
    builder_->Open();
}

void AnimationTracks::Decode() {
    builder_->Decode();
}

void AnimationTracks::Finish() {
    builder_->Decoded();
    builder_->Finish();
}

}  // namespace veldmark
