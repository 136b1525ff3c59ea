#include "gltf/character_animations.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <span>
#include <string_view>
#include <unordered_map>

#include "base/in_parallel.h"
#include "gltf/bone_poses.h"

namespace veldmark::gltf {
namespace {

// The one time of a key that holds a bone at rest.
constexpr float kAtStart[] = {0.0f};

// Whether a bone's translation, rotation and scale have channels.
using Paths = std::array<bool, 3>;
constexpr std::array<size_t, 3> kWidths = {3, 4, 3};  // floats of a key, by path
constexpr const char* kTypes[] = {"VEC3", "VEC4", "VEC3"};
constexpr const char* kPaths[] = {"translation", "rotation", "scale"};

// Room for the text of each element that a model writes, at most: growing it costs more.
constexpr size_t kAccessorText = 128;
constexpr size_t kViewText = 80;
constexpr size_t kChannelText = 160;

// A list of key times (FNV-1a of their values; 0 and -0 are the same time).
uint64_t HashOf(std::span<const float> times) {
    uint64_t hash = 14695981039346656037ull ^ times.size();
    for (const float time : times) {
        uint32_t bits = 0;
        const float value = time == 0 ? 0.0f : time;
        std::memcpy(&bits, &value, sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    }
    return hash;
}

// A key's pose as an asset holds it: usable, y up.
BoneTransform Turned(const BoneTransform& pose) {
    return YUpPose(UsableKey(pose));
}

// The elements of a model's sections, written straight into their text: a view, an accessor
// and a channel have a fixed shape, and going through JsonText's keys and values one by one
// costs several times more. The text is what JsonText writes for them.
class Elements {
public:
    explicit Elements(Section& section) : section_(section), out_(section.text) {}

    // Begins the next element: after a comma unless it is the first.
    Elements& Next() {
        if (section_.Next() > 0) {
            out_.push_back(',');
        }
        return *this;
    }
    Elements& Text(std::string_view text) {
        out_.append(text);
        return *this;
    }
    Elements& Number(uint64_t value) {
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    Elements& Float(float value) {
        AppendFloat(out_, value);
        return *this;
    }
    // A string as JsonText::String writes it (escaped, Latin-1 as UTF-8).
    Elements& String(std::string_view text) {
        JsonText(out_).String(text);
        return *this;
    }

private:
    Section& section_;
    std::string& out_;
};

// An accessor with its view, as a model's animations make them, in the order they are made: a
// list of key times, or the translations, rotations and scales of a run of poses side by side
// in one view.
struct Item {
    bool times = false;
    std::span<const float> keys;           // times
    std::span<const BoneTransform> poses;  // otherwise
    // What the writing does to each pose: the preparation's check of each key kept, so that
    // keys usable as they stand (a build makes them so) are only turned y up.
    enum class Turn { none, yUp, whole } turn = Turn::whole;  // none: rest poses, done already
    Paths paths{};
    uint64_t hash = 0;
    // Numbered in turn: its view and accessors, its place in the room of the animations. A list of
    // times alike an earlier one is not written: `accessors[0]` is the earlier one's.
    bool written = false;
    int64_t view = -1;
    size_t offset = 0;
    std::array<int64_t, 3> accessors{-1, -1, -1};

    size_t Floats() const {
        if (times) {
            return keys.size();
        }
        size_t floats = 0;
        for (size_t i = 0; i < 3; ++i) {
            floats += paths[i] ? kWidths[i] * poses.size() : 0;
        }
        return floats;
    }
};

struct Channel {
    uint32_t bone;  // its node follows the model's by 1 + bone
    size_t input;   // the item of its times
    size_t output;  // the item of its poses
};

struct PlannedAnimation {
    size_t animation;  // of the model
    size_t first;      // its channels
    size_t count;
};

// One model's animations: prepared on any thread, numbered in turn, written on any thread.
class ModelAnimations {
public:
    // Made on the thread that writes the asset, with room for what the model can hold: the
    // threads then take no memory of their own, which their C library would give fresh each
    // time.
    explicit ModelAnimations(const AnimatedModel& model) : in_(model) {
        const size_t channels = model.model->animations.size() * (model.model->bones.size() + 1);
        channels_.reserve(channels);
        items_.reserve(2 * channels);
        runs_.reserve(model.model->animations.size());
    }

    void Prepare() {
        locals_ = RestPoses(*in_.model);
        PrepareKeys();
        MovingPaths();
        for (size_t a = 0; a < in_.model->animations.size(); ++a) {
            PlanAnimation(a);
        }
    }

    // Gives each item its accessors, view and place in the buffer, after what the models
    // before have taken; lists of times alike one written before share its accessor.
    struct Counters {
        int64_t accessors;
        int64_t views;
        size_t bytes;
        std::unordered_map<uint64_t, std::vector<const Item*>> times;  // by their hash
    };
    void Number(Counters& next) {
        for (Item& item : items_) {
            if (item.times) {
                std::vector<const Item*>& alike = next.times[item.hash];
                const auto same = std::find_if(alike.begin(), alike.end(), [&](const Item* known) {
                    return std::equal(known->keys.begin(), known->keys.end(), item.keys.begin(),
                                      item.keys.end());
                });
                if (same != alike.end()) {
                    item.accessors[0] = (*same)->accessors[0];
                    continue;
                }
                alike.push_back(&item);
            }
            item.written = true;
            item.view = next.views++;
            item.offset = next.bytes;
            next.bytes += item.Floats() * sizeof(float);
            for (size_t i = 0; i < 3; ++i) {
                if (item.times ? i == 0 : item.paths[i]) {
                    item.accessors[i] = next.accessors++;
                    ++accessorCount_;
                }
            }
            ++viewCount_;
        }
        // Room for the text that Write writes, made here, on the asset's thread.
        accessors_.text.reserve(kAccessorText * accessorCount_);
        views_.text.reserve(kViewText * viewCount_);
        animations_.text.reserve(kChannelText * channels_.size() + 256 * planned_.size());
    }

    // The items' bytes into `room`, the bytes of the buffer from `start` on, their views' and
    // accessors' text, and the animations'.
    void Write(uint8_t* room, size_t start) {
        for (const Item& item : items_) {
            if (item.written) {
                WriteItem(item, room, start);
            }
        }
        for (const PlannedAnimation& planned : planned_) {
            WriteAnimation(planned);
        }
    }

    // Hands what Write wrote to the asset's sections.
    void HandTo(AssetParts& parts, Section& animations) {
        parts.bufferViews.Adopt(std::move(views_.text), views_.count);
        parts.accessors.Adopt(std::move(accessors_.text), accessors_.count);
        animations.Adopt(std::move(animations_.text), animations_.count);
        parts.asset.animations += static_cast<uint32_t>(planned_.size());
    }

private:
    // The keys of each animation of the model at finite times, each after the one before, as
    // a sampler's input must be: runs, one a bone of the model that has keys, each bone once an
    // animation. A bone's keys are its run as they stand where their times are so (a build
    // makes them so); otherwise the keys that are, copied.
    void PrepareKeys() {
        const CharacterModel& model = *in_.model;
        const size_t bones = locals_.size();
        runs_.assign(model.animations.size(), {});
        std::vector<bool> keyed;
        for (size_t a = 0; a < model.animations.size(); ++a) {
            keyed.assign(bones, false);
            for (const BoneKeys& bone : model.animations[a].bones) {
                if (bone.bone >= bones || keyed[bone.bone]) {
                    continue;
                }
                const size_t count = std::min(bone.times.size(), bone.poses.size());
                auto usable = [](float time, const float* before) {
                    return std::isfinite(time) && time >= 0 &&
                           (before == nullptr || time > *before);
                };
                size_t k = 0;
                while (k < count && usable(bone.times[k], k > 0 ? &bone.times[k - 1] : nullptr)) {
                    ++k;
                }
                KeyRun run{bone.bone, std::span(bone.times).first(count),
                           std::span(bone.poses).first(count)};
                if (k < count) {
                    std::vector<float>& times = copiedTimes_.emplace_back();
                    std::vector<BoneTransform>& poses = copiedPoses_.emplace_back();
                    for (k = 0; k < count; ++k) {
                        if (usable(bone.times[k], times.empty() ? nullptr : &times.back())) {
                            times.push_back(bone.times[k]);
                            poses.push_back(bone.poses[k]);
                        }
                    }
                    run.times = times;
                    run.poses = poses;
                }
                if (!run.times.empty()) {
                    keyed[bone.bone] = true;
                    runs_[a].push_back(run);
                }
            }
        }
    }

    // Per bone, the paths that some animation of the model moves from the rest pose: only
    // they have channels, in every animation, so that each animation poses the bone whole
    // whatever another did before; the others keep the node's own value. Whether a run's keys
    // are all usable as they stand is kept for the writing, which then only turns them y up.
    void MovingPaths() {
        moving_.assign(locals_.size(), Paths{});
        for (std::vector<KeyRun>& runs : runs_) {
            for (KeyRun& run : runs) {
                const BoneTransform& rest = locals_[run.bone];
                Paths& paths = moving_[run.bone];
                bool usable = true;
                for (const BoneTransform& key : run.poses) {
                    const bool asItStands = UsableAsItStands(key);
                    usable = usable && asItStands;
                    const BoneTransform pose = YUpPose(asItStands ? key : Usable(key));
                    const Vec3& t = pose.translation;
                    const Quaternion& q = pose.rotation;
                    const Quaternion& r = rest.rotation;
                    paths[0] = paths[0] || t.x != rest.translation.x || t.y != rest.translation.y ||
                               t.z != rest.translation.z;
                    const bool same = (q.x == r.x && q.y == r.y && q.z == r.z && q.w == r.w) ||
                                      (q.x == -r.x && q.y == -r.y && q.z == -r.z && q.w == -r.w);
                    paths[1] = paths[1] || !same;
                    paths[2] = paths[2] || pose.scale != rest.scale;
                }
                run.usable = usable;
            }
        }
    }

    // The item of a list of times: one made for an earlier list alike, or a new one.
    size_t TimesItem(std::span<const float> times) {
        const uint64_t hash = HashOf(times);
        std::vector<size_t>& alike = times_[hash];
        for (const size_t known : alike) {
            if (std::equal(times.begin(), times.end(), items_[known].keys.begin(),
                           items_[known].keys.end())) {
                return known;
            }
        }
        alike.push_back(items_.size());
        Item& item = items_.emplace_back();
        item.times = true;
        item.keys = times;
        item.hash = hash;
        return alike.back();
    }

    size_t PosesItem(std::span<const BoneTransform> poses, const Paths& paths, Item::Turn turn) {
        Item& item = items_.emplace_back();
        item.poses = poses;
        item.turn = turn;
        item.paths = paths;
        return items_.size() - 1;
    }

    void PlanAnimation(size_t index) {
        const size_t bones = locals_.size();
        const size_t first = channels_.size();
        std::vector<bool> keyed(bones, false);
        int64_t firstKeyed = -1;
        for (const KeyRun& run : runs_[index]) {
            keyed[run.bone] = true;
            if (firstKeyed < 0) {
                firstKeyed = run.bone;
            }
            const Paths& paths = moving_[run.bone];
            if (paths[0] || paths[1] || paths[2]) {
                const size_t input = TimesItem(run.times);
                const size_t output =
                    PosesItem(run.poses, paths, run.usable ? Item::Turn::yUp : Item::Turn::whole);
                channels_.push_back({run.bone, input, output});
            }
        }
        if (firstKeyed < 0) {
            return;
        }
        if (channels_.size() == first) {
            // An animation that holds every bone at rest: one channel of it, that it be one.
            const auto bone = static_cast<size_t>(firstKeyed);
            const size_t input = TimesItem(kAtStart);
            const size_t output =
                PosesItem(std::span(&locals_[bone], 1), {false, true, false}, Item::Turn::none);
            channels_.push_back({static_cast<uint32_t>(firstKeyed), input, output});
        }
        // The bones that the animation leaves alone keep their rest pose, whatever another
        // animation did to them before.
        for (size_t b = 0; b < bones; ++b) {
            const Paths& paths = moving_[b];
            if (!keyed[b] && (paths[0] || paths[1] || paths[2])) {
                const size_t input = TimesItem(kAtStart);
                const size_t output = PosesItem(std::span(&locals_[b], 1), paths, Item::Turn::none);
                channels_.push_back({static_cast<uint32_t>(b), input, output});
            }
        }
        planned_.push_back({index, first, channels_.size() - first});
    }

    void WriteItem(const Item& item, uint8_t* room, size_t start) {
        auto* out = reinterpret_cast<float*>(room + item.offset);
        Elements views(views_);
        views.Next().Text("{\"buffer\":0,\"byteOffset\":").Number(start + item.offset);
        views.Text(",\"byteLength\":").Number(item.Floats() * sizeof(float)).Text("}");
        Elements accessors(accessors_);
        auto accessor = [&](size_t count, const char* type, size_t byteOffset) -> Elements& {
            accessors.Next().Text("{\"bufferView\":").Number(static_cast<uint64_t>(item.view));
            if (byteOffset != 0) {
                accessors.Text(",\"byteOffset\":").Number(byteOffset);
            }
            accessors.Text(",\"componentType\":5126,\"count\":").Number(count);
            return accessors.Text(",\"type\":\"").Text(type).Text("\"");
        };
        if (item.times) {
            std::memcpy(out, item.keys.data(), item.keys.size() * sizeof(float));
            accessor(item.keys.size(), "SCALAR", 0).Text(",\"min\":[").Float(item.keys.front());
            accessors.Text("],\"max\":[").Float(item.keys.back()).Text("]}");
            return;
        }
        const size_t count = item.poses.size();
        std::array<size_t, 3> at{};
        size_t floats = 0;
        for (size_t i = 0; i < 3; ++i) {
            at[i] = floats;
            floats += item.paths[i] ? kWidths[i] * count : 0;
        }
        // The rotation of the key before, as four floats: kept in a Quaternion, it went through
        // memory from key to key, a stall each time.
        float px = 0, py = 0, pz = 0, pw = 0;
        for (size_t k = 0; k < count; ++k) {
            const BoneTransform pose = item.turn == Item::Turn::none  ? item.poses[k]
                                       : item.turn == Item::Turn::yUp ? YUpPose(item.poses[k])
                                                                      : Turned(item.poses[k]);
            if (item.paths[0]) {
                std::memcpy(out + at[0] + k * 3, &pose.translation, sizeof(Vec3));
            }
            float x = pose.rotation.x, y = pose.rotation.y, z = pose.rotation.z,
                  w = pose.rotation.w;
            // The nearer of q and -q to the key before: the same turn, without a spin between.
            if (k > 0 && x * px + y * py + z * pz + w * pw < 0) {
                x = -x;
                y = -y;
                z = -z;
                w = -w;
            }
            px = x;
            py = y;
            pz = z;
            pw = w;
            if (item.paths[1]) {
                const float q[4] = {x, y, z, w};
                std::memcpy(out + at[1] + k * 4, q, sizeof q);
            }
            if (item.paths[2]) {
                std::fill_n(out + at[2] + k * 3, 3, pose.scale);
            }
        }
        for (size_t i = 0; i < 3; ++i) {
            if (item.paths[i]) {
                accessor(count, kTypes[i], at[i] * sizeof(float)).Text("}");
            }
        }
    }

    void WriteAnimation(const PlannedAnimation& planned) {
        const CharacterModel& model = *in_.model;
        const Animation& animation = model.animations[planned.animation];
        const std::span<const Channel> channels =
            std::span(channels_).subspan(planned.first, planned.count);
        Elements json(animations_);
        json.Next().Text("{\"name\":").String(animation.code).Text(",\"channels\":[");
        uint64_t sampler = 0;
        for (const Channel& channel : channels) {
            const Item& output = items_[channel.output];
            for (size_t i = 0; i < 3; ++i) {
                if (output.paths[i]) {
                    json.Text(sampler == 0 ? "{\"sampler\":" : ",{\"sampler\":").Number(sampler);
                    ++sampler;
                    json.Text(",\"target\":{\"node\":")
                        .Number(static_cast<uint64_t>(in_.modelNode) + 1 + channel.bone);
                    json.Text(",\"path\":\"").Text(kPaths[i]).Text("\"}}");
                }
            }
        }
        json.Text("],\"samplers\":[");
        bool first = true;
        for (const Channel& channel : channels) {
            const int64_t input = items_[channel.input].accessors[0];
            for (const int64_t output : items_[channel.output].accessors) {
                if (output >= 0) {
                    json.Text(first ? "{\"input\":" : ",{\"input\":");
                    json.Number(static_cast<uint64_t>(input)).Text(",\"interpolation\":\"LINEAR\"");
                    json.Text(",\"output\":").Number(static_cast<uint64_t>(output)).Text("}");
                    first = false;
                }
            }
        }
        json.Text("],\"extras\":{\"model\":").String(model.code);
        json.Text(",\"code\":").String(animation.code);
        if (!animation.description.empty()) {
            json.Text(",\"description\":").String(animation.description);
        }
        if (!animation.source.empty()) {
            json.Text(",\"source\":").String(animation.source);
        }
        json.Text(",\"frames\":").Number(animation.frames).Text("}}");
    }

    const AnimatedModel& in_;
    std::vector<BoneTransform> locals_;  // each bone's rest pose, usable and y up
    struct KeyRun {
        uint32_t bone;
        std::span<const float> times;
        std::span<const BoneTransform> poses;  // as the model has them
        bool usable = false;                   // every key of it usable as it stands
    };
    std::vector<std::vector<KeyRun>> runs_;  // an animation's
    // The keys of the bones whose times are not all usable: those that are.
    std::deque<std::vector<float>> copiedTimes_;
    std::deque<std::vector<BoneTransform>> copiedPoses_;
    std::vector<Paths> moving_;
    std::vector<Item> items_;
    std::unordered_map<uint64_t, std::vector<size_t>> times_;  // items of times, by their hash
    std::vector<Channel> channels_;
    std::vector<PlannedAnimation> planned_;
    size_t accessorCount_ = 0;
    size_t viewCount_ = 0;
    Section accessors_;
    Section views_;
    Section animations_;
};

// The models by their keys, most first (of as many, the earlier first).
std::vector<size_t> LargestFirst(const std::vector<AnimatedModel>& models) {
    std::vector<size_t> keys(models.size(), 0);
    for (size_t m = 0; m < models.size(); ++m) {
        for (const Animation& animation : models[m].model->animations) {
            for (const BoneKeys& bone : animation.bones) {
                keys[m] += bone.times.size();
            }
        }
    }
    std::vector<size_t> order(models.size());
    for (size_t m = 0; m < order.size(); ++m) {
        order[m] = m;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[a] > keys[b]; });
    return order;
}

}  // namespace

struct AnimationWriter::Models {
    std::deque<ModelAnimations> each;  // where they are made: their sections refer to themselves
    std::vector<size_t> order;         // most keys first
    std::atomic<size_t> next{0};       // in `order`: the next model that no thread has taken
};

AnimationWriter::AnimationWriter(const std::vector<AnimatedModel>& models)
    : models_(std::make_unique<Models>()) {
    for (const AnimatedModel& model : models) {
        models_->each.emplace_back(model);
    }
    // The threads take the models with the most keys first, so that they end together; each
    // model's text and bytes go to their places whatever thread made them.
    models_->order = LargestFirst(models);
}

AnimationWriter::~AnimationWriter() = default;

void AnimationWriter::Prepare() {
    Models& models = *models_;
    for (size_t i = models.next++; i < models.order.size(); i = models.next++) {
        models.each[models.order[i]].Prepare();
    }
}

void AnimationWriter::Write(AssetParts& parts, Section& animations, unsigned threads) {
    Models& models = *models_;
    const size_t taken = std::min(models.next.load(), models.order.size());
    if (const size_t left = models.order.size() - taken; left > 0) {
        InParallel(std::min<size_t>(left, std::max(threads, 1u)), threads,
                   [this](size_t) { Prepare(); });
    }

    ModelAnimations::Counters next{parts.accessors.count, parts.bufferViews.count, 0, {}};
    for (ModelAnimations& model : models.each) {
        model.Number(next);
    }
    // The models' views one after another in one room, each of floats.
    size_t start = 0;
    uint8_t* const room = parts.AddRoom(next.bytes, start);
    InParallel(models.each.size(), threads,
               [&](size_t i) { models.each[models.order[i]].Write(room, start); });
    for (ModelAnimations& model : models.each) {
        model.HandTo(parts, animations);
    }
}

void WriteAnimations(const std::vector<AnimatedModel>& models, AssetParts& parts,
                     Section& animations, unsigned threads) {
    AnimationWriter(models).Write(parts, animations, threads);
}

}  // namespace veldmark::gltf
