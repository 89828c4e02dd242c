/*
 * Reads, examines and creates files by POSIX calls that refuse symbolic links and anything but
 * regular files, and guards a directory with a lock file. The reading functions report through a
 * ReadResult, which Describe turns into words, while the opening functions return a descriptor the
 * caller must close, or -1 with the errno value in an out parameter. DirectoryLock keeps its own
 * descriptor, and the lock lasts as long as that stays open.
 */
#include "platform/DataFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/FileWrite.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace munch::datafiles {

namespace fs = std::filesystem;

using filewrite::ErrnoText;

namespace {

// Uses a larger unit only when it divides evenly, so no rounding hides the real bound: 2048 gives
// "2 KiB", but 1536 gives "1536 bytes".
std::string Bytes(std::uintmax_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

// Does nothing outside the browser build, or when the page has not defined munchKeepData.
void KeepInLastingStorage() {
#ifdef __EMSCRIPTEN__
    // The page's script (web/page.js) queues the copy: one runs at a time, and changes made while one runs
    // are copied by the next.
    EM_ASM({
        if (Module.munchKeepData) Module.munchKeepData();
    });
#endif
}

ReadResult ReadRegularFile(const fs::path& path, std::uintmax_t maxBytes, std::string& text) {
    ReadResult r;
    text.clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below as not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            r.status = ReadStatus::Missing;
        } else if (error == ELOOP) {
            // With O_NOFOLLOW, open fails with ELOOP when the last part of the path is a symbolic
            // link.
            r.status = ReadStatus::Link;
        } else {
            r.status = ReadStatus::Unreadable;
            r.error = error;
        }
        return r;
    }
    struct stat info {};
    // Type and size are taken from the open descriptor, not the path, so they describe the very
    // file that is read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        r.status = ReadStatus::Unreadable;
        r.error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        r.status = ReadStatus::NotRegular;
    } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        r.status = ReadStatus::TooLarge;
        r.size = static_cast<std::uintmax_t>(info.st_size);
    } else {
        r.status = ReadStatus::Ok;
        r.mode = static_cast<unsigned>(info.st_mode & 07777);
        text.reserve(static_cast<std::size_t>(info.st_size));
        // One byte past the bound tells a file that grew while being read.
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                r.status = ReadStatus::Unreadable;
                r.error = errno;
                break;
            }
            if (n == 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
            if (text.size() > maxBytes) {
                r.status = ReadStatus::TooLarge;
                // Here the size is what has been read so far, which may be less than the whole
                // file; the check before reading reports the full size.
                r.size = text.size();
                break;
            }
        }
    }
    ::close(fd);
    // A read that fails part way must not leave the caller with half a file.
    if (r.status != ReadStatus::Ok) text.clear();
    return r;
}

std::string Describe(const ReadResult& result, std::uintmax_t maxBytes) {
    switch (result.status) {
        case ReadStatus::Ok:
            return "is readable";
        case ReadStatus::Missing:
            return "is missing";
        case ReadStatus::Link:
            return "is a symbolic link";
        case ReadStatus::NotRegular:
            return "is not a regular file";
        case ReadStatus::TooLarge:
            return "is larger than " + Bytes(maxBytes);
        case ReadStatus::Unreadable:
            return "cannot be read: " + ErrnoText(result.error);
    }
    return "cannot be read";
}

// Looks without opening, so Ok says only that a regular file is there, not that it can be read.
// lstat reports a link itself instead of its target.
ReadResult Examine(const fs::path& path) {
    ReadResult r;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        r.error = errno;
        r.status = r.error == ENOENT || r.error == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable;
        return r;
    }
    if (S_ISLNK(info.st_mode)) {
        r.status = ReadStatus::Link;
    } else if (!S_ISREG(info.st_mode)) {
        r.status = ReadStatus::NotRegular;
    } else {
        r.status = ReadStatus::Ok;
        r.mode = static_cast<unsigned>(info.st_mode & 07777);
        r.size = static_cast<std::uintmax_t>(info.st_size);
    }
    return r;
}

// The descriptor can also read, and each write lands at the file's current end. A path that opens
// but is not a regular file gives EINVAL, as no system call has failed to set errno.
int OpenForAppend(const fs::path& path, unsigned mode, int& error) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
               static_cast<mode_t>(mode));
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else
        return fd;
    ::close(fd);
    return -1;
}

std::string TempPrefix(const std::string& fileName) {
    return fileName + ".tmp-";
}

// The name is the prefix, the process id, a dash and 16 hex digits. The file is made in the
// target's own directory, so a rename onto the target stays there.
int CreateUniqueTemp(const fs::path& target, unsigned mode, fs::path& made, int& error) {
    static std::mt19937_64 names{std::random_device{}()};
    const std::string prefix = TempPrefix(target.filename().string()) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 16; ++attempt) {
        char tail[24];
        std::snprintf(tail, sizeof tail, "%016llx", static_cast<unsigned long long>(names()));
        const fs::path candidate = target.parent_path() / (prefix + tail);
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                   static_cast<mode_t>(mode));
        if (fd >= 0) {
            made = candidate;
            return fd;
        }
        error = errno;
        // O_EXCL turns an existing name into EEXIST, the one failure another random name can cure.
        // After 16 such collisions the caller gets -1 with EEXIST.
        if (error != EEXIST) return -1;
    }
    return -1;
}

DirectoryLock::~DirectoryLock() {
    Release();
}

void DirectoryLock::Release() {
    if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the flock
    fd_ = -1;
    state_ = State::None;
}

// Gives up any lock already held before trying, so a failed call leaves this object holding none.
// Only Held keeps the descriptor; each other outcome closes it if it was opened.
DirectoryLock::State DirectoryLock::Acquire(const fs::path& dir, std::chrono::milliseconds wait) {
    Release();
    path_ = dir / kFileName;
    error_ = 0;
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        // A directory this process cannot write: a lock file someone made earlier still serves
        // (flock needs no write access), and without one nothing here can be written anyway.
        const int writeError = errno;
        fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // Without a lock file to fall back on, the first failure (say EROFS) explains more than
        // "no such file".
        if (fd < 0 && errno == ENOENT) errno = writeError;
    }
    if (fd < 0) {
        error_ = errno;
        // A link in the lock file's place is Refused, like a non-regular file below; other open
        // failures mean no lock could be had.
        return state_ = error_ == ELOOP ? State::Refused : State::NoLock;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error_ = errno;
        ::close(fd);
        return state_ = State::NoLock;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        error_ = EINVAL;
        return state_ = State::Refused;
    }
    // The steady clock keeps the wait's length right when the system time is changed.
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return state_ = State::Held;
        }
        if (errno == EINTR) continue;
        // EWOULDBLOCK means someone else holds the lock, which is worth waiting for; any other
        // error would not pass with time.
        if (errno != EWOULDBLOCK) {
            error_ = errno;
            ::close(fd);
            return state_ = State::NoLock;
        }
        // Checked after the attempt, so a wait of zero still tries once.
        if (std::chrono::steady_clock::now() >= giveUp) break;
        ::usleep(20 * 1000);
    }
    ::close(fd);
    // Running out of time is not a system error, so error_ stays 0.
    return state_ = State::Busy;
}

}  // namespace munch::datafiles
