// Reading and writing the files of the data directory safely: never through a link planted at a file's
// name, never blocking on a FIFO or a device, never reading more than a bound; and the lock that makes one
// copy of the game at a time the writer of a data directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace munch::datafiles {

enum class ReadStatus {
    Ok,
    Missing,     // no file by that name (or no such directory)
    Link,        // the name is a symbolic link, which is not followed
    NotRegular,  // a directory, FIFO, device or socket
    TooLarge,    // more than the bound
    Unreadable,  // open or read failed; `error` says why
};

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    int error = 0;            // errno, for Unreadable
    std::uintmax_t size = 0;  // the file's size, for TooLarge
    unsigned mode = 0;        // permission bits of the file, for Ok
};

// Reads the whole regular file at `path` into `text`, at most `maxBytes`.
ReadResult ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& text);

// "is a symbolic link", "is not a regular file", "is larger than 1 MiB", "cannot be read: <errno text>".
std::string Describe(const ReadResult& result, std::uintmax_t maxBytes);

// What is at `path` without following a link: Missing, Link, NotRegular or Ok (a regular file, with its
// permission bits in `mode`); Unreadable when lstat failed otherwise.
ReadResult Examine(const std::filesystem::path& path);

// Opens `path` for appending, creating it with `mode` if missing; never through a link and only a regular
// file (opened for reading too, to look at its last byte). -1 with `error` set (ELOOP for a link, EINVAL for
// a name that is not a regular file).
int OpenForAppend(const std::filesystem::path& path, unsigned mode, int& error);

// Creates a new file beside `target` with a name of its own (`target` + ".tmp-<pid>-<random>"), exclusively
// and without following links. -1 with `error` set when no such file could be made.
int CreateUniqueTemp(const std::filesystem::path& target, unsigned mode, std::filesystem::path& made,
                     int& error);

// The prefix of CreateUniqueTemp's names for `target`'s file name.
std::string TempPrefix(const std::string& fileName);

// In a browser the data directory is a folder in memory that the page copies into its lasting storage
// (IndexedDB); call this once a file of it has been replaced in full, and the page copies the folder as
// it now stands, in one transaction, so a reload keeps either the old files or the new ones. Elsewhere
// the files are on disk already and this does nothing.
void KeepInLastingStorage();

// An advisory lock (flock) on a lock file in the data directory, held while the object lives. Only the
// copy of the game that holds it writes the directory's files; the kernel drops it when the process ends,
// however it ends.
class DirectoryLock {
public:
    static constexpr const char* kFileName = "munch-lanes.lock";

    enum class State {
        None,     // not tried yet
        Held,     // this process is the directory's writer
        Busy,     // another process held it for the whole wait
        NoLock,   // no lock file could be made or opened (a read-only directory); `error` says why
        Refused,  // the lock file's name is a link or not a regular file
    };

    DirectoryLock() = default;
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Takes the lock in `dir` (which must exist), trying again for up to `wait` while another process
    // holds it.
    State Acquire(const std::filesystem::path& dir, std::chrono::milliseconds wait);
    void Release();

    State state() const { return state_; }
    int error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

private:
    int fd_ = -1;
    State state_ = State::None;
    int error_ = 0;
    std::filesystem::path path_;
};

}  // namespace munch::datafiles
