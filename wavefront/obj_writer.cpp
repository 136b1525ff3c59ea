#include "wavefront/obj_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "base/available_cores.h"
#include "base/shortest_float.h"
#include "base/text.h"
#include "base/uncleared_bytes.h"
#include "io/output_set.h"
#include "io/write_all.h"

namespace veldmark {
namespace {

// Text that a resize does not clear: every character is written before it is kept.
using UnclearedText = std::vector<char, DefaultInitAllocator<char>>;

// Beyond 8 threads the text is made no faster.
constexpr unsigned kMostThreads = 8;
// The room for the text made ahead of what is written (the meshes' largest lengths): enough to
// keep the threads busy while one batch is written, little enough to be the same few huge
// pages of the heap, used again and again.
constexpr size_t kAhead = size_t{8} << 20;
// The longest text of a float in its shortest form ("-1.2345678e-38").
constexpr size_t kLongestShortestFloat = 14;
// The text of the meshes made that goes to the file in one write: a zone has thousands of small
// meshes.
constexpr size_t kBatch = size_t{1} << 20;

// Names in OBJ and MTL end at white space: it becomes '_'.
std::string Word(const std::string& name) {
    std::string word = name.empty() ? "unnamed" : name;
    for (char& c : word) {
        // The cast keeps bytes above 0x7F, as in UTF-8 names, from turning negative where char is
        // signed and being replaced as well.
        if (static_cast<unsigned char>(c) <= ' ') {
            c = '_';
        }
    }
    return word;
}

// Text with numbers in their shortest form that reads back to the same float.
class Text {
public:
    explicit Text(std::string& out) : out_(out) {}

    Text& operator<<(std::string_view text) {
        out_.append(text);
        return *this;
    }
    Text& operator<<(char c) {
        out_.push_back(c);
        return *this;
    }
    Text& operator<<(float value) {
        char buffer[kShortestFloatRoom];
        // -0 reads as 0: one spelling of zero.
        out_.append(buffer, WriteShortest(buffer, value == 0 ? 0.0f : value));
        return *this;
    }
    Text& operator<<(uint64_t value) {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, end.ptr);
        return *this;
    }

private:
    std::string& out_;
};

class ObjBuilder {
public:
    ObjBuilder(const ZoneModel& model, const TextureFiles& textures, const ObjOptions& options,
               const std::string& baseName)
        : model_(model), textures_(textures), options_(options), baseName_(baseName) {}

    // The text is made in two steps: the meshes are taken in order, with the lines between them
    // and their materials' entries, then each mesh's lines are made on several threads and put
    // in their places.
    // A streamed asset's .obj text is left to PutText.
    ObjAsset Build(bool streamed) {
        asset_.mtl = "# Veldmark 1.1\n";
        Text obj(between_);
        obj << "# Veldmark 1.1\nmtllib " << baseName_ << ".mtl\n";
        for (const Mesh& mesh : model_.meshes) {
            asset_.objects += AddMesh(mesh, false);
        }
        // The merged meshes live as long as the builder: their lines are made at the end.
        if (options_.invisible) {
            invisible_ = CollectSurfaces(model_, SurfaceKind::kInvisible, "invisible");
            AddMesh(invisible_, true);
        }
        if (options_.collision) {
            collision_ = CollectSurfaces(model_, SurfaceKind::kCollision, "collision");
            AddMesh(collision_, true);
        }
        uint64_t placed = 0;
        for (const Placement& placement : model_.placements) {
            const uint64_t vertices = VerticesOf(placement);
            if (vertices >
                options_.placedVertexBudget - std::min(placed, options_.placedVertexBudget)) {
                asset_.skipped.Add(ObjSkipKind::kPlacementOverBudget, 1, [&] {
                    return Format(
                        "the placement of %s (fragment %u) is left out of the OBJ: its %llu "
                        "vertices would pass its budget of %llu placed vertices (glTF writes each "
                        "model once and places them all)",
                        model_.objectModels[placement.model].name.c_str(), placement.fragment,
                        static_cast<unsigned long long>(vertices),
                        static_cast<unsigned long long>(options_.placedVertexBudget));
                });
                continue;
            }
            placed += vertices;
            asset_.placements += AddPlacement(placement);
        }
        asset_.materials = static_cast<uint32_t>(written_.size());
        asset_.textures = static_cast<uint32_t>(asset_.images.size());
        if (!streamed) {
            PutText([this](std::span<const std::string_view> texts) {
                for (const std::string_view text : texts) {
                    asset_.obj.append(text);
                }
                return true;
            });
        }
        return std::move(asset_);
    }

private:
    // The primitives of the mesh that are written: none of invisible materials, unless merged.
    std::vector<const Primitive*> Written(const Mesh& mesh, bool merged) const {
        std::vector<const Primitive*> written;
        for (const Primitive& primitive : mesh.primitives) {
            // `merged` is tested first, so the materials are not indexed for a merged primitive,
            // which may carry kNoMaterial.
            if (!primitive.indices.empty() &&
                (merged || model_.materials[primitive.material].visible())) {
                written.push_back(&primitive);
            }
        }
        return written;
    }

    bool AddMesh(const Mesh& mesh, bool merged) {
        const std::vector<const Primitive*> written = Written(mesh, merged);
        if (written.empty()) {
            return false;
        }
        Text(between_) << "o " << Word(mesh.name) << '\n';
        AddVertices(mesh, written, nullptr);
        return true;
    }

    // An upper bound: it also counts meshes whose primitives Written would all drop. An unknown
    // model counts as 0, and AddPlacement then refuses it.
    uint64_t VerticesOf(const Placement& placement) const {
        uint64_t vertices = 0;
        if (placement.model < model_.objectModels.size()) {
            for (const Mesh& mesh : model_.objectModels[placement.model].meshes) {
                vertices += mesh.positions.size();
            }
        }
        return vertices;
    }

    // The model's triangles where the placement puts them, as an object of their own named
    // after the model and the placement's fragment.
    bool AddPlacement(const Placement& placement) {
        if (placement.model >= model_.objectModels.size()) {
            return false;
        }
        const ObjectModel& object = model_.objectModels[placement.model];
        const PlacementTransform transform(placement);
        bool named = false;
        for (const Mesh& mesh : object.meshes) {
            const std::vector<const Primitive*> written = Written(mesh, false);
            if (written.empty()) {
                continue;
            }
            if (!named) {
                Text obj(between_);
                obj << "o " << Word(object.name);
                if (placement.fragment != 0) {
                    obj << '_' << uint64_t{placement.fragment};
                }
                obj << '\n';
                named = true;
            }
            AddVertices(mesh, written, &transform);
        }
        return named;
    }

    // The mesh's `v`, `vt` and `vn`, moved by `transform` when there is one, and the faces of
    // the written primitives, a `usemtl` each: taken now, their materials named in this order,
    // their lines made by MakeText.
    void AddVertices(const Mesh& mesh, const std::vector<const Primitive*>& written,
                     const PlacementTransform* transform) {
        Lines lines{std::move(between_), &mesh, written, {}, {}, first_, 0, {}, 0, {}};
        between_.clear();
        if (transform != nullptr) {
            lines.transform = *transform;
        }
        // The most bytes its lines can take: every float at its longest, every index at the
        // digits of the largest.
        constexpr size_t kFloat = kLongestShortestFloat + 1;  // with its space or line's end
        uint32_t largest = 0;
        size_t faces = 0;
        for (const Primitive* primitive : written) {
            const std::string& material = MaterialName(primitive->material);
            lines.materials.push_back(&material);
            asset_.triangles += primitive->triangleCount();
            faces += 8 + material.size();  // its `usemtl` line
            for (const uint32_t index : primitive->indices) {
                largest = std::max(largest, index);
            }
        }
        char digits[24];
        const size_t indexDigits = static_cast<size_t>(
            std::to_chars(digits, digits + sizeof digits, first_ + largest).ptr - digits);
        for (const Primitive* primitive : written) {
            faces += primitive->triangleCount() * (2 + 3 * (3 + 3 * indexDigits));
        }
        lines.bound = mesh.positions.size() * (2 + 3 * kFloat) +
                      mesh.uvs.size() * (3 + 2 * kFloat) + mesh.normals.size() * (3 + 3 * kFloat) +
                      faces + kShortestFloatRoom;
        lines_.push_back(std::move(lines));
        first_ += mesh.positions.size();
    }

    // A mesh's lines, and the text before them.
    struct Lines {
        std::string before;
        const Mesh* mesh;
        std::vector<const Primitive*> written;
        std::optional<PlacementTransform> transform;
        std::vector<const std::string*> materials;  // of `written`
        uint64_t first;                             // the number of the mesh's first vertex
        size_t bound;                               // the most bytes its lines take
        std::string_view text;                      // its lines, once made
        size_t at = 0;      // where in the ring its lines are made, unless it has its own room
        UnclearedText own;  // its room when it is larger than the ring
    };

    // The number in its shortest form that reads back to the same float, at `at`; its end. It
    // may write up to kShortestFloatRoom bytes.
    static char* Put(ShortestFloatCache& texts, char* at, float value) {
        // -0 reads as 0: one spelling of zero.
        return texts.Write(at, value == 0 ? 0.0f : value);
    }
    static char* Put(char* at, uint64_t value) { return std::to_chars(at, at + 24, value).ptr; }

    // The lines of a mesh, written from `at` on (room for lines.bound bytes); their end. `texts`
    // is the making thread's.
    static char* MakeLines(const Lines& lines, char* at, ShortestFloatCache& texts) {
        const Mesh& mesh = *lines.mesh;
        const PlacementTransform* transform = lines.transform ? &*lines.transform : nullptr;
        auto three = [&](const char* key, size_t keySize, const Vec3& v) {
            at = std::copy(key, key + keySize, at);
            at = Put(texts, at, v.x);
            *at++ = ' ';
            at = Put(texts, at, v.y);
            *at++ = ' ';
            at = Put(texts, at, v.z);
            *at++ = '\n';
        };
        for (const Vec3& local : mesh.positions) {
            three("v ", 2, transform != nullptr ? transform->Point(local) : local);
        }
        for (const Vec2& uv : mesh.uvs) {
            at = std::copy_n("vt ", 3, at);
            at = Put(texts, at, uv.u);
            *at++ = ' ';
            at = Put(texts, at, uv.v);
            *at++ = '\n';
        }
        for (const Vec3& local : mesh.normals) {
            three("vn ", 3, transform != nullptr ? transform->Normal(local) : local);
        }
        // A mirrored placement turns the corners' order round with the normals.
        const bool reversed = transform != nullptr && transform->mirrors();
        for (size_t p = 0; p < lines.written.size(); ++p) {
            const Primitive* primitive = lines.written[p];
            const std::string& material = *lines.materials[p];
            at = std::copy_n("usemtl ", 7, at);
            at = std::copy(material.begin(), material.end(), at);
            *at++ = '\n';
            for (size_t i = 0; i < primitive->indices.size(); i += 3) {
                *at++ = 'f';
                for (int k = 0; k < 3; ++k) {
                    const uint64_t index =
                        lines.first + primitive->indices[i + (reversed ? 2 - k : k)];
                    *at++ = ' ';
                    char* const number = at;
                    at = Put(at, index);
                    const size_t digits = static_cast<size_t>(at - number);
                    *at++ = '/';
                    at = std::copy_n(number, digits, at);
                    *at++ = '/';
                    at = std::copy_n(number, digits, at);
                }
                *at++ = '\n';
            }
        }
        return at;
    }

public:
    // The .obj's text in order, to `put` (which takes a span of string_views and returns false
    // when it cannot take more): each mesh's lines made on up to one thread a core the process
    // may run on, straight into a ring of at most kAhead bytes (a mesh larger than the ring in
    // room of its own, alone), so that the text is never held whole and the same memory is used
    // again. The meshes made go to `put` in batches of about kBatch bytes, from where they were
    // made. True when `put` took it all.
    template <typename Put>
    bool PutText(const Put& put) {
        std::mutex mutex;
        std::condition_variable changed;
        size_t total = 0;
        for (const Lines& lines : lines_) {
            total += lines.bound;
        }
        // The ring, in the order the meshes are taken and put: the meshes [first, next) hold
        // it from lines_[first].at on to `head`.
        UnclearedText ring(std::min(total, kAhead));
        size_t head = 0;
        size_t next = 0;    // the next mesh to make
        size_t first = 0;   // the first mesh taken and not yet put
        size_t done = 0;    // meshes made and in the batch, before the first that is not
        bool stop = false;  // put failed, or memory ran out
        bool outOfMemory = false;
        std::vector<char> made(lines_.size(), 0);
        // Room for the next mesh, in the ring or its own: false while there is none.
        auto place = [&](Lines& lines) {
            if (first == next) {
                head = 0;  // nothing held: the ring is empty
            } else if (!lines_[first].own.empty()) {
                return false;  // a mesh of its own room goes alone
            }
            const size_t tail = first == next ? ring.size() : lines_[first].at;
            const bool wrapped = first != next && head <= tail;
            if (lines.bound <= (wrapped ? tail : ring.size()) - head) {
                lines.at = head;
            } else if (!wrapped && lines.bound < tail) {
                lines.at = 0;  // from the ring's start, the space at its end left unused
            } else if (first == next) {
                try {
                    lines.own.resize(lines.bound);  // larger than the ring
                } catch (const std::bad_alloc&) {
                    outOfMemory = true;  // stops every thread, and is told on this one
                    stop = true;
                    return false;
                }
                return true;
            } else {
                return false;
            }
            head = lines.at + lines.bound;
            return true;
        };
        // Take one mesh to make, or none when all are taken or there is no room and `wait` is
        // false.
        auto take = [&](std::unique_lock<std::mutex>& lock, bool wait) -> std::optional<size_t> {
            for (;;) {
                if (stop || next == lines_.size()) {
                    return std::nullopt;
                }
                if (place(lines_[next])) {
                    return next++;
                }
                if (!wait) {
                    return std::nullopt;
                }
                changed.wait(lock);
            }
        };
        // Memory that runs out on a thread stops them all, and is told on this one.
        auto make = [&](size_t i, std::unique_lock<std::mutex>& lock, ShortestFloatCache& texts) {
            Lines& lines = lines_[i];
            char* const at = lines.own.empty() ? ring.data() + lines.at : lines.own.data();
            lock.unlock();
            lines.text =
                std::string_view(at, static_cast<size_t>(MakeLines(lines, at, texts) - at));
            lock.lock();
            made[i] = 1;
            changed.notify_all();
        };
        auto work = [&](ShortestFloatCache& texts) {
            std::unique_lock lock(mutex);
            while (const std::optional<size_t> i = take(lock, true)) {
                make(*i, lock, texts);
            }
        };
        const size_t threads = std::min<size_t>(std::min(AvailableCores(), kMostThreads),
                                                std::max<size_t>(lines_.size(), 1));
        // Each thread's texts of the floats it met last; this thread's is the first.
        std::vector<ShortestFloatCache> texts(threads);
        std::vector<std::jthread> helpers;
        // The meshes [first, done) made and not yet put: their texts, and their bytes.
        std::vector<std::string_view> batch;
        size_t batchBytes = 0;
        bool ok = true;
        // Puts the batch and gives its meshes' room back; called with `lock` held, which it
        // lets go meanwhile.
        auto putBatch = [&](std::unique_lock<std::mutex>& lock) {
            lock.unlock();
            try {
                ok = put(std::span<const std::string_view>(batch));
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                ok = false;
            }
            batch.clear();
            batchBytes = 0;
            lock.lock();
            for (; first < done; ++first) {
                UnclearedText().swap(lines_[first].own);
            }
            changed.notify_all();
        };
        try {
            for (size_t helper = 1; helper < threads; ++helper) {
                try {
                    helpers.emplace_back(work, std::ref(texts[helper]));
                } catch (const std::system_error&) {
                    break;  // fewer threads make the same text
                }
            }
        } catch (const std::bad_alloc&) {
            // fewer threads make the same text
        }
        // This thread puts the meshes in order, and makes one itself while the next is not made.
        {
            std::unique_lock lock(mutex);
            try {
                while (ok && !stop && first < lines_.size()) {
                    if (done < lines_.size() && made[done]) {
                        const Lines& lines = lines_[done];
                        batch.emplace_back(lines.before);
                        batch.emplace_back(lines.text);
                        batchBytes += lines.before.size() + lines.text.size();
                        ++done;
                        if (batchBytes >= kBatch || done == lines_.size()) {
                            putBatch(lock);
                        }
                    } else if (const std::optional<size_t> i = take(lock, false)) {
                        make(*i, lock, texts.front());
                    } else if (!batch.empty()) {
                        putBatch(lock);  // what waits for the next mesh, or holds the room
                    } else {
                        changed.wait(lock);
                    }
                }
            } catch (const std::bad_alloc&) {
                outOfMemory = true;  // a mesh's own room, or the batch
            }
            stop = true;  // the helpers that wait for room go
            changed.notify_all();
        }
        helpers.clear();  // joins them
        if (outOfMemory) {
            throw std::bad_alloc();
        }
        const std::string_view last = between_;
        return ok && put(std::span<const std::string_view>(&last, 1));
    }

private:
    // The MTL name of a model material, its entry written when first used.
    const std::string& MaterialName(uint32_t index) {
        if (const auto found = written_.find(index); found != written_.end()) {
            return found->second;
        }
        Text mtl(asset_.mtl);
        if (index == kNoMaterial) {
            mtl << "\nnewmtl collision\nKa 0 0 0\nKd 0.5 0.5 0.5\nKs 0 0 0\nd 1\nillum 1\n";
            return written_.emplace(index, "collision").first->second;
        }
        const Material& material = model_.materials[index];
        const std::string name = Word(material.name);
        float opacity = material.opacity;
        if (material.method == RenderMethod::kInvisible) {
            opacity = 0.25f;
        }
        mtl << "\nnewmtl " << name << "\nKa 0 0 0\nKd 1 1 1\nKs 0 0 0\nd " << opacity
            << "\nillum 1\n";
        // A texture without a PNG file (its encoding failed) is left out.
        if (!material.frames.empty() && material.frames.front() < textures_.pngs.size() &&
            !textures_.pngs[material.frames.front()].empty()) {
            const uint32_t texture = material.frames.front();
            const std::string file = baseName_ + "_" + textures_.names.at(texture) + ".png";
            mtl << "map_Kd " << file << '\n';
            if (material.method == RenderMethod::kMasked ||
                material.method == RenderMethod::kAdditive) {
                mtl << "map_d " << file << '\n';
            }
            if (images_.emplace(texture, true).second) {
                asset_.images.emplace_back(file, &textures_.pngs.at(texture));
            }
        }
        return written_.emplace(index, name).first->second;
    }

    const ZoneModel& model_;
    const TextureFiles& textures_;
    const ObjOptions& options_;
    const std::string& baseName_;
    ObjAsset asset_;
    uint64_t first_ = 1;   // the number of the next mesh's first vertex
    std::string between_;  // the text since the last mesh taken
    std::vector<Lines> lines_;
    Mesh invisible_;
    Mesh collision_;
    // Material index to MTL name; its size is also the number of materials reported.
    std::map<uint32_t, std::string> written_;
    std::map<uint32_t, bool> images_;
};

}  // namespace

const char* CountNoun(ObjSkipKind kind) {
    switch (kind) {
        case ObjSkipKind::kPlacementOverBudget:
            return "placements left out of the OBJ";
    }
    return "skipped";
}

ObjAsset MakeObj(const ZoneModel& model, const TextureFiles& textures, const ObjOptions& options,
                 const std::string& baseName) {
    return ObjBuilder(model, textures, options, baseName).Build(/*streamed=*/false);
}

Result<ObjReport, OutputError> WriteObj(const ZoneModel& model, const TextureFiles& textures,
                                        const std::filesystem::path& target,
                                        const ObjOptions& options) {
    const std::string baseName = target.stem().string();
    // The .obj's text is written as it is made, never held whole.
    ObjBuilder builder(model, textures, options, baseName);
    const ObjAsset asset = builder.Build(/*streamed=*/true);
    const std::filesystem::path folder = target.parent_path();
    OutputSet files;
    for (const auto& [name, png] : asset.images) {
        files.Add(folder / name, *png);
    }
    files.Add(folder / (baseName + ".mtl"), asset.mtl);
    files.Add(target, {}, [&builder](std::FILE* file) {  // last: it names the others
        // The meshes' texts go to the descriptor as they were made; the stream holds nothing.
        int error = std::fflush(file) != 0 ? (errno != 0 ? errno : EIO) : 0;
        const bool written =
            error == 0 && builder.PutText([&](std::span<const std::string_view> texts) {
                error = WriteAll(fileno(file), texts);
                return error == 0;
            });
        return written ? 0 : (error != 0 ? error : EIO);
    });
    if (OutputResult written = files.Commit(); !written.ok()) {
        return written;
    }
    return asset.report();
}

}  // namespace veldmark
