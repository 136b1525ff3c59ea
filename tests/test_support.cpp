#include "tests/test_support.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>

#include "wld/fragments/data36.h"

namespace veldmark::test {

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("veldmark-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The overload with an error code does not throw for a failed removal, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    saved_ = limit.rlim_cur;
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered: without privileges, a process can raise it again up to the
    // hard limit but not beyond, and the destructor relies on that.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ADD_FAILURE() << "cannot limit the size of files";
    }
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

SmallFilesystem::SmallFilesystem(uint64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = mount("veldmark-test", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                     options.c_str()) == 0;
}

SmallFilesystem::~SmallFilesystem() {
    if (mounted_) {
        // Runs before the member dir_ is destroyed, which then removes the plain folder beneath.
        // MNT_DETACH lets go of the mount even while files on it are open.
        umount2(dir_.path().c_str(), MNT_DETACH);
    }
}

WindingCount CountWinding(const WldFile& file) {
    WindingCount count;
    for (const auto& fragment : file.fragments) {
        const auto* mesh = dynamic_cast<const Data36*>(fragment.get());
        if (mesh == nullptr || mesh->list3.size() != 3u * mesh->vertices.size()) {
            continue;
        }
        for (const MeshPolygon polygon : mesh->polygons) {
            const uint16_t corners[3] = {polygon.vertex3, polygon.vertex2, polygon.vertex1};
            if (std::max({corners[0], corners[1], corners[2]}) >= mesh->vertices.size()) {
                continue;  // no winding to tell
            }
            double point[3][3];
            double normal[3] = {0, 0, 0};
            for (int c = 0; c < 3; ++c) {
                const MeshVertex& v = mesh->vertices[corners[c]];
                point[c][0] = v.x;
                point[c][1] = v.y;
                point[c][2] = v.z;
                for (int axis = 0; axis < 3; ++axis) {
                    normal[axis] += static_cast<int8_t>(mesh->list3[3u * corners[c] + axis]);
                }
            }
            double u[3], w[3];
            for (int axis = 0; axis < 3; ++axis) {
                u[axis] = point[1][axis] - point[0][axis];
                w[axis] = point[2][axis] - point[0][axis];
            }
            const double face[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                    u[0] * w[1] - u[1] * w[0]};
            const double agreement =
                face[0] * normal[0] + face[1] * normal[1] + face[2] * normal[2];
            count.withNormals += agreement > 0;
            count.againstNormals += agreement < 0;
        }
    }
    return count;
}

uint64_t PeakMemoryOf(const std::function<void()>& run) {
    int channel[2];
    if (pipe(channel) != 0) {
        ADD_FAILURE() << "pipe";
        return 0;
    }
    const pid_t child = fork();
    if (child == 0) {
        run();
        long kilobytes = 0;
        char line[256];
        std::FILE* status = std::fopen("/proc/self/status", "r");
        while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
            std::sscanf(line, "VmHWM: %ld kB", &kilobytes);
        }
        const uint64_t bytes = uint64_t(kilobytes) * 1024;
        (void)!write(channel[1], &bytes, sizeof bytes);
        // Leaves without running the exit handlers and static destructors that the child inherited
        // from the parent.
        _exit(0);
    }
    // Without this the parent would hold a write end itself, and read would never return if the
    // child died before writing.
    close(channel[1]);
    uint64_t bytes = 0;
    const bool got = read(channel[0], &bytes, sizeof bytes) == sizeof bytes;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run crashed";
    return bytes;
}

std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace veldmark::test
