#include "io/input_files.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <utility>

namespace veldmark {
namespace {

using Identity = std::pair<dev_t, ino_t>;

struct Inputs {
    std::mutex mutex;
    std::set<Identity> files;
};

Inputs& TheInputs() {
    static Inputs inputs;
    return inputs;
}

}  // namespace

void RecordInputFile(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return;
    }
    Inputs& inputs = TheInputs();
    std::lock_guard lock(inputs.mutex);
    inputs.files.insert({status.st_dev, status.st_ino});
}

bool IsInputFile(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    Inputs& inputs = TheInputs();
    std::lock_guard lock(inputs.mutex);
    return inputs.files.contains({status.st_dev, status.st_ino});
}

void ForgetInputFiles() {
    Inputs& inputs = TheInputs();
    std::lock_guard lock(inputs.mutex);
    inputs.files.clear();
}

}  // namespace veldmark
