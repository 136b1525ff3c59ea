#include "io/write_all.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace veldmark {

int WriteAll(int fd, std::span<const std::string_view> texts) {
    std::vector<iovec> parts;
    parts.reserve(texts.size());
    for (const std::string_view text : texts) {
        if (!text.empty()) {
            parts.push_back({const_cast<char*>(text.data()), text.size()});
        }
    }
    // writev may take fewer bytes than asked for: go on from where it stopped.
    for (size_t first = 0; first < parts.size();) {
        const int count = static_cast<int>(std::min<size_t>(parts.size() - first, IOV_MAX));
        const ssize_t written = ::writev(fd, parts.data() + first, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO;  // no progress: nothing would come of asking again
        }
        for (auto left = static_cast<size_t>(written); left != 0;) {
            const size_t taken = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + taken;
            parts[first].iov_len -= taken;
            left -= taken;
            if (parts[first].iov_len == 0) {
                ++first;
            }
        }
    }
    return 0;
}

int WriteAllAt(int fd, std::span<const uint8_t> bytes, uint64_t at) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno != 0 ? errno : EIO;
        }
        if (wrote == 0) {
            return EIO;  // no progress: nothing would come of asking again
        }
        bytes = bytes.subspan(static_cast<size_t>(wrote));
        at += static_cast<uint64_t>(wrote);
    }
    return 0;
}

}  // namespace veldmark
