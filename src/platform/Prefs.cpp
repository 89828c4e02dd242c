#include "platform/Prefs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <utility>

#include "platform/FileWrite.h"

namespace munch {

namespace fs = std::filesystem;

namespace {

using filewrite::ErrnoText;
using filewrite::SyncDirectory;
using filewrite::WriteAll;

constexpr const char* kFileName = "prefs.json";
constexpr const char* kSessionOnly = "; changes are kept for this session only";
// How long a frame end's save may leave its rename without a directory fsync (see PreferenceStore::Write).
constexpr std::chrono::milliseconds kDirectorySyncInterval{1000};

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF): the JSON writer rejects
// exactly these, and a string that cannot be written must be refused when it is set, not at the flush.
bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        if (length == 3 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))) return false;
        if (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF)) return false;
        i += length;
    }
    return true;
}

// UTC, sortable and free of characters that some file systems refuse (no colons).
std::string UtcStamp() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss timeOfDay{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(timeOfDay.hours().count()), static_cast<int>(timeOfDay.minutes().count()),
                  static_cast<int>(timeOfDay.seconds().count()));
    return text;
}

bool PathTaken(const fs::path& path) {
    std::error_code ec;
    // symlink_status, so that even a dangling link counts as taken and is never replaced.
    const fs::file_status status = fs::symlink_status(path, ec);
    return status.type() != fs::file_type::not_found;
}

// Why the document is not a store we wrote; empty when it is one.
std::string Validate(const nlohmann::json& doc) {
    if (!doc.is_object()) return std::string("the top level is ") + doc.type_name() + ", not an object";
    for (auto section = doc.begin(); section != doc.end(); ++section) {
        const std::string& name = section.key();
        if (name != "ints" && name != "strings") return "unknown section \"" + name + "\"";
        if (!section->is_object()) return "\"" + name + "\" is " + section->type_name() + ", not an object";
    }
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    if (const auto ints = doc.find("ints"); ints != doc.end()) {
        for (auto entry = ints->begin(); entry != ints->end(); ++entry) {
            const nlohmann::json& value = *entry;
            bool fits = false;
            if (value.is_number_unsigned()) {
                fits = value.get<uint64_t>() <= static_cast<uint64_t>(kMax);
            } else if (value.is_number_integer()) {
                const auto number = value.get<int64_t>();
                fits = number >= kMin && number <= kMax;
            }
            if (!fits) return "ints." + entry.key() + " is not a 32-bit integer";
        }
    }
    if (const auto strings = doc.find("strings"); strings != doc.end()) {
        const auto ints = doc.find("ints");
        for (auto entry = strings->begin(); entry != strings->end(); ++entry) {
            if (!entry->is_string()) return "strings." + entry.key() + " is not a string";
            if (ints != doc.end() && ints->contains(entry.key())) {
                return "\"" + entry.key() + "\" is stored both as an int and as a string";
            }
        }
    }
    return {};
}

}  // namespace

PreferenceStore::PreferenceStore(fs::path dataDir, Access access) : dataDir_(std::move(dataDir)) {
    if (dataDir_.empty()) return;
    filePath_ = dataDir_ / kFileName;
    copy_ = access == Access::ReadOnlyCopy;
    try {
        persistent_ = !copy_ && OpenDirectory();
        Load();
    } catch (const std::exception& e) {
        // Whatever is on disk is unknown now, so it must not be overwritten.
        values_.clear();
        persistent_ = false;
        Report("cannot load " + filePath_.string() + ": " + e.what() + kSessionOnly);
    }
}

bool PreferenceStore::OpenDirectory() {
    std::error_code ec;
    // A folder made now must outlive a power cut too, or the saved file goes with its name.
    if (fs::create_directories(dataDir_, ec) && !ec) {
        std::error_code ignored;
        fs::path made = fs::absolute(dataDir_, ignored);
        if (!made.has_filename()) made = made.parent_path();  // "dir/" names "dir"
        SyncDirectory(made.parent_path().c_str());
    }
    if (ec) {
        Report("cannot create the data directory " + dataDir_.string() + ": " + ec.message() + kSessionOnly);
        return false;
    }
    switch (lock_.Acquire(dataDir_, kLockWait)) {
        case datafiles::DirectoryLock::State::Held:
            RemoveStaleTemporaries();
            return true;
        case datafiles::DirectoryLock::State::Busy:
            copy_ = true;
            Report(dataDir_.string() + " is in use by another copy of the game; playing on a copy of its " +
                   "progress that is not saved");
            return false;
        case datafiles::DirectoryLock::State::Refused:
            Report(lock_.path().string() + " is a symbolic link or not a regular file" + kSessionOnly);
            return false;
        case datafiles::DirectoryLock::State::NoLock:
        case datafiles::DirectoryLock::State::None:
            // A directory this process cannot write (the saves will say so); nothing to share.
            return true;
    }
    return true;
}

void PreferenceStore::RemoveStaleTemporaries() {
    // Only the lock's holder writes temporary files here, so any left are from a copy that was killed.
    const std::string prefix = datafiles::TempPrefix(kFileName);
    const std::string legacy = std::string(kFileName) + ".tmp";
    std::error_code ec;
    for (fs::directory_iterator it(dataDir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0 && name != legacy) continue;
        const datafiles::ReadResult what = datafiles::Examine(it->path());
        if (what.status == datafiles::ReadStatus::Ok || what.status == datafiles::ReadStatus::Link) {
            ::unlink(it->path().c_str());
        }
    }
}

PreferenceStore::~PreferenceStore() {
    try {
        // Also syncs the directory after a per-frame save that left it for later.
        if (persistent_) Flush();
    } catch (...) {
        // Nothing sensible is left to do while being destroyed.
    }
}

fs::path PreferenceStore::DefaultDataDir() {
    // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        const fs::path base(xdg);
        if (base.is_absolute()) return base / "munch-lanes";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return fs::path(home) / ".local" / "share" / "munch-lanes";
    }
    return {};
}

void PreferenceStore::Load() {
    std::string content;
    const datafiles::ReadResult read = datafiles::ReadRegularFile(filePath_, kMaxFileBytes, content);
    switch (read.status) {
        case datafiles::ReadStatus::Ok:
            break;
        case datafiles::ReadStatus::Missing:
            // A first run; the file is made by the first save.
            return;
        case datafiles::ReadStatus::TooLarge:
            Reject("it " + datafiles::Describe(read, kMaxFileBytes) + ", more than a store may hold");
            return;
        case datafiles::ReadStatus::Unreadable:
            // Unread is not the same as corrupt: leave the file alone and never write over it.
            persistent_ = false;
            Report("cannot read " + filePath_.string() + kSessionOnly);
            return;
        case datafiles::ReadStatus::Link:
        case datafiles::ReadStatus::NotRegular:
            persistent_ = false;
            Report(filePath_.string() + " " + datafiles::Describe(read, kMaxFileBytes) + kSessionOnly);
            return;
    }

    // The reader keeps the last of two equal keys; a store with a section or a key twice is not one
    // we wrote, and reading it would quietly drop the first.
    std::string duplicate;
    std::vector<std::set<std::string, std::less<>>> seen;
    const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            seen.emplace_back();
        } else if (event == Event::object_end) {
            if (!seen.empty()) seen.pop_back();
        } else if (event == Event::key && !seen.empty() && parsed.is_string()) {
            const std::string& key = parsed.get_ref<const std::string&>();
            if (!seen.back().insert(key).second && duplicate.empty()) duplicate = key;
        }
        return true;
    };
    const nlohmann::json doc = nlohmann::json::parse(content, watch, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        Reject("it is not valid JSON");
        return;
    }
    if (!duplicate.empty()) {
        Reject("\"" + duplicate + "\" appears twice");
        return;
    }
    if (const std::string problem = Validate(doc); !problem.empty()) {
        Reject(problem);
        return;
    }
    if (const auto ints = doc.find("ints"); ints != doc.end()) {
        for (auto entry = ints->begin(); entry != ints->end(); ++entry) {
            values_.emplace(entry.key(), static_cast<int32_t>(entry->get<int64_t>()));
        }
    }
    if (const auto strings = doc.find("strings"); strings != doc.end()) {
        for (auto entry = strings->begin(); entry != strings->end(); ++entry) {
            values_.emplace(entry.key(), entry->get<std::string>());
        }
    }
    // An earlier run saved it and synced the directory before it ended.
    fileNameDurable_ = true;
}

void PreferenceStore::Reject(const std::string& reason) {
    if (persistent_) {
        KeepAside(reason);
    } else {
        // A copy (or a store that cannot write) leaves the file where it is for its writer to deal with.
        Report(filePath_.string() + " is corrupt (" + reason + "); playing from defaults");
    }
}

bool PreferenceStore::KeepAside(const std::string& reason) {
    const std::string base = std::string(kFileName) + ".corrupt-" + UtcStamp();
    fs::path target = dataDir_ / base;
    for (int counter = 1; PathTaken(target); ++counter) {
        if (counter > 9999) {
            persistent_ = false;
            Report(filePath_.string() + " is corrupt (" + reason + ") and no free name was found to keep it" +
                   kSessionOnly);
            return false;
        }
        target = dataDir_ / (base + "-" + std::to_string(counter));
    }
    std::error_code ec;
    fs::rename(filePath_, target, ec);
    if (ec) {
        // The only copy of the player's progress stays where it is, untouched.
        persistent_ = false;
        Report(filePath_.string() + " is corrupt (" + reason +
               ") and could not be moved aside: " + ec.message() + kSessionOnly);
        return false;
    }
    datafiles::KeepInLastingStorage();
    Report(filePath_.string() + " was corrupt (" + reason + "); kept as " + target.filename().string() +
           ", starting from defaults");
    return true;
}

bool PreferenceStore::Write(bool batched, std::chrono::steady_clock::time_point now) {
    try {
        std::error_code ec;
        // Made at the start; made again if it was removed while the game ran.
        if (fs::create_directories(dataDir_, ec) && !ec) SyncDirectory(dataDir_.parent_path().c_str());
        if (ec) {
            Report("cannot create the data directory " + dataDir_.string() + ": " + ec.message() +
                   kSessionOnly);
            return false;
        }

        nlohmann::json ints = nlohmann::json::object();
        nlohmann::json strings = nlohmann::json::object();
        for (const auto& [key, value] : values_) {
            if (const auto* number = std::get_if<int32_t>(&value)) {
                ints[key] = *number;
            } else {
                strings[key] = std::get<std::string>(value);
            }
        }
        const nlohmann::json doc = {{"ints", std::move(ints)}, {"strings", std::move(strings)}};
        const std::string text = doc.dump(2) + "\n";
        if (text.size() > kMaxFileBytes) {
            Report("cannot save " + filePath_.string() + ": the store would be " +
                   std::to_string(text.size()) + " bytes, more than the 1 MiB it may hold" + kSessionOnly);
            return false;
        }

        // The store's name must hold the store itself: a link planted there is not written through or
        // replaced, and the new file keeps the old one's permissions.
        const datafiles::ReadResult current = datafiles::Examine(filePath_);
        if (current.status == datafiles::ReadStatus::Link ||
            current.status == datafiles::ReadStatus::NotRegular) {
            persistent_ = false;
            Report(filePath_.string() + " " + datafiles::Describe(current, kMaxFileBytes) + kSessionOnly);
            return false;
        }
        const bool replacing = current.status == datafiles::ReadStatus::Ok;

        // Write a new file under a name of its own and rename it over the old one, so a crash or power
        // cut leaves either the old store or the new one, never half of one.
        fs::path temp;
        int error = 0;
        const int fd = datafiles::CreateUniqueTemp(filePath_, replacing ? 0600 : 0644, temp, error);
        if (fd < 0) {
            Report("cannot write " + (dataDir_ / (datafiles::TempPrefix(kFileName) + "*")).string() + ": " +
                   ErrnoText(error) + kSessionOnly);
            return false;
        }
        bool ok = true;
        if (replacing && ::fchmod(fd, static_cast<mode_t>(current.mode)) != 0) {
            ok = false;
            error = errno;
        }
        if (ok && !WriteAll(fd, text)) {
            ok = false;
            error = errno;
        }
        if (ok && ::fsync(fd) != 0) {
            ok = false;
            error = errno;
        }
        if (::close(fd) != 0 && ok) {
            ok = false;
            error = errno;
        }
        if (ok && ::rename(temp.c_str(), filePath_.c_str()) != 0) {
            ok = false;
            error = errno;
        }
        if (!ok) {
            ::unlink(temp.c_str());
            Report("cannot save " + filePath_.string() + ": " + ErrnoText(error) + kSessionOnly);
            return false;
        }
        // The directory fsync makes the rename itself durable. It is not what keeps the file readable:
        // the new file was fsynced before the rename, and the old one stays complete until a rename
        // that replaced it is on disk (the journal commits the rename and the freeing of the old file
        // together), so after a power cut the name shows either store in full. A SIGKILL cannot undo a
        // rename at all. Without the directory fsync a power cut can only take back the latest saves,
        // so a frame end's save (coalesced to about one per kSaveWindow, or asked for at a race's end)
        // syncs the directory at most once per kDirectorySyncInterval, and a later frame end syncs what
        // is left once that is up; the first save of a new file, every explicit Flush (focus lost, quit)
        // and the store's destruction sync it at once. Failing here still leaves a
        // complete file.
        datafiles::KeepInLastingStorage();
        directorySyncPending_ = true;
        if (!batched || !fileNameDurable_ || now - lastDirectorySync_ >= kDirectorySyncInterval) {
            SyncDirectoryIfPending(now);
        }
        return true;
    } catch (const std::exception& e) {
        Report("cannot save " + filePath_.string() + ": " + e.what() + kSessionOnly);
        return false;
    }
}

void PreferenceStore::SyncDirectoryIfPending(std::chrono::steady_clock::time_point now) {
    if (!directorySyncPending_) return;
    SyncDirectory(dataDir_.c_str());
    directorySyncPending_ = false;
    fileNameDurable_ = true;
    lastDirectorySync_ = now;
}

void PreferenceStore::Report(std::string message) {
    if (std::find(diagnostics_.begin(), diagnostics_.end(), message) == diagnostics_.end()) {
        diagnostics_.push_back(message);
    }
    lastError_ = std::move(message);
}

void PreferenceStore::MarkChanged() {
    dirty_ = true;
    retryBlocked_ = false;
}

int32_t PreferenceStore::GetInt(std::string_view key, int32_t defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* number = std::get_if<int32_t>(&it->second);
    return number != nullptr ? *number : defaultValue;
}

bool PreferenceStore::SetInt(std::string_view key, int32_t value) {
    if (!IsValidUtf8(key)) return false;
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else if (const auto* number = std::get_if<int32_t>(&it->second);
               number != nullptr && *number == value) {
        return true;  // unchanged: no reason to touch the disk
    } else {
        it->second = value;
    }
    MarkChanged();
    return true;
}

std::string PreferenceStore::GetString(std::string_view key, std::string_view defaultValue) const {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
    }
    return std::string(defaultValue);
}

bool PreferenceStore::SetString(std::string_view key, std::string_view value) {
    if (!IsValidUtf8(key) || !IsValidUtf8(value)) return false;
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::string(value));
    } else if (const auto* text = std::get_if<std::string>(&it->second); text != nullptr && *text == value) {
        return true;
    } else {
        it->second = std::string(value);
    }
    MarkChanged();
    return true;
}

bool PreferenceStore::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void PreferenceStore::DeleteKey(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    MarkChanged();
}

void PreferenceStore::DeleteAll() {
    if (values_.empty()) return;
    values_.clear();
    MarkChanged();
}

void PreferenceStore::FlushIfDirty(std::chrono::steady_clock::time_point now) {
    const bool requested = saveRequested_;
    saveRequested_ = false;
    if (!persistent_) return;
    if (dirty_ && !retryBlocked_ && (requested || !savedOnce_ || now - lastSave_ >= kSaveWindow)) {
        Save(/*batched=*/true, now);
        return;
    }
    // The last save's rename, once the interval is up: the player may stay a long time on a screen that
    // changes nothing.
    if (directorySyncPending_ && now - lastDirectorySync_ >= kDirectorySyncInterval)
        SyncDirectoryIfPending(now);
}

bool PreferenceStore::Flush() {
    saveRequested_ = false;
    if (!persistent_) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!dirty_) {
        SyncDirectoryIfPending(now);
        return true;
    }
    return Save(/*batched=*/false, now);
}

bool PreferenceStore::Save(bool batched, std::chrono::steady_clock::time_point now) {
    lastSave_ = now;
    savedOnce_ = true;
    if (!Write(batched, now)) {
        retryBlocked_ = true;
        return false;
    }
    dirty_ = false;
    retryBlocked_ = false;
    return true;
}

}  // namespace munch
