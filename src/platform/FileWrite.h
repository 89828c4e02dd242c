// Small POSIX write helpers shared by the stores that keep files in the data directory.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <system_error>

namespace munch::filewrite {

inline std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Writes all of `text`, going on after short writes and interrupted calls.
inline bool WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Makes the names in a directory durable (a rename into it, a file or folder made in it). Best effort:
// the data is already complete on disk, so a failure here is not worth reporting.
inline void SyncDirectory(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace munch::filewrite
