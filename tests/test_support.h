#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/wld_builder.h"
#include "wld/wld_file.h"

namespace veldmark::test {

// The sanitizers' shadow memory is not the program's: memory is measured, and
// limited, only without them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasuresMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif
#else
constexpr bool kMeasuresMemory = true;
#endif

// A real file of the format's world, or a skip when the corpus folder is absent.
#define VELDMARK_CORPUS_FILE(variable, name)                                                  \
    const std::filesystem::path variable = std::filesystem::path(VELDMARK_CORPUS_DIR) / name; \
    if (!std::filesystem::exists(variable)) {                                                 \
        GTEST_SKIP() << "corpus file " << variable << " is absent";                           \
    }

inline std::filesystem::path SourcePath(const std::string& relative) {
    return std::filesystem::path(VELDMARK_SOURCE_DIR) / relative;
}

// A file made by a builder, loaded from memory.
struct LoadedFile {
    std::unique_ptr<WldFile> file = std::make_unique<WldFile>();
    bool ok = false;

    // Fragment n as class T, or null when it is absent or of another class.
    template <typename T>
    T* As(uint32_t n) const {
        return n < file->entryCount() ? dynamic_cast<T*>(file->fragments[n].get()) : nullptr;
    }
    std::string Reason() const { return file->report().Describe(); }
};

inline LoadedFile Load(const WldBuilder& builder) {
    LoadedFile loaded;
    loaded.ok = loaded.file->Load(builder.Build());
    return loaded;
}

// "SELF", the text after "TARGET" in the string table of LoadAfterTarget's file.
constexpr uint32_t kSelf = static_cast<uint32_t>(-8);

// Loads `body` as fragment 2 of `type`, after a fragment 1 named "TARGET"; the string table
// also holds "SELF" (kSelf) for the body to name itself with.
inline LoadedFile LoadAfterTarget(uint32_t type, const BodyWriter& body) {
    WldBuilder wld;
    wld.Fragment(0x15, BodyWriter().I32(wld.String("TARGET")));
    wld.String("SELF");
    wld.Fragment(type, body);
    return Load(wld);
}

// A file whose fragment 1 is named "TARGET", with the text "LOOSE" that names no fragment; the
// body under test becomes fragment 2.
struct TargetFile {
    WldBuilder wld;
    int32_t target = wld.String("TARGET");
    int32_t loose = wld.String("LOOSE");
    uint32_t first = wld.Fragment(0x15, BodyWriter().I32(target));

    LoadedFile Load(uint32_t type, const std::vector<uint8_t>& body) const {
        WldBuilder one = wld;
        one.Fragment(type, body);
        return test::Load(one);
    }
    LoadedFile Load(uint32_t type, const BodyWriter& body) const {
        return Load(type, body.bytes());
    }
};

template <typename Fragment>
std::string DumpText(const Fragment& fragment) {
    std::ostringstream out;
    fragment.Dump(out);
    return out.str();
}

// A temporary folder that is removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// While it lives, files may grow to `bytes` only, and a write beyond that fails (with EFBIG)
// instead of ending the process: a disk that fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t saved_;
    void (*savedHandler_)(int);
};

// A folder on a filesystem of its own that holds `bytes` at most, so that writing more fails
// with "No space left on device", as on a full disk. It needs the right to mount (root in a
// test container); where that is missing, mounted() is false and the folder is an ordinary one.
class SmallFilesystem {
public:
    explicit SmallFilesystem(uint64_t bytes);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;
    bool mounted() const { return mounted_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
    bool mounted_ = false;
};

// How the polygons of a file's meshes wind against their vertex normals, taken in the order
// that the writers give their corners (last to first). Polygons of no area, and meshes without
// a normal for every vertex, are not counted.
struct WindingCount {
    uint64_t withNormals = 0;     // the face normal points the way of the vertex normals
    uint64_t againstNormals = 0;  // it points the other way
};
WindingCount CountWinding(const WldFile& file);

// Runs `run` in a process of its own; its peak resident memory in bytes (0, and a failure,
// when it crashed).
uint64_t PeakMemoryOf(const std::function<void()>& run);

std::string ReadFileText(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace veldmark::test
