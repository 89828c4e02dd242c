// The persistent key-value store for progress, coins, outfit and settings (ints and strings by key).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/DataFiles.h"

namespace munch {

// Held in memory and saved as prefs.json in the data directory. The game sets values many times a frame
// (coins on every bite), so writes only mark the store dirty; the frame loop calls FlushIfDirty at the
// end of each frame. Saves are coalesced: a frame end saves when the last save is at least kSaveWindow
// old, so a change reaches the disk within kSaveWindow and the frame it was made in, and a session that
// changes something every frame still syncs only about once a second. The moments that must not wait
// (a race's end, the end panel) ask for a save with RequestSave; the window losing focus, the app going
// to the background and quitting call Flush. Disk trouble never reaches the game: the store falls back
// to memory and records what went wrong for the app to show.
//
// One process at a time writes a data directory: the store takes a lock file there (see
// datafiles::DirectoryLock) before it reads prefs.json. A second copy of the game on the same directory
// waits up to kLockWait for the first to end, then plays on a copy of the progress held in memory,
// which is never saved, and says so once.
class PreferenceStore {
public:
    enum class Access {
        Writer,        // the store of the data directory: read, locked, saved
        ReadOnlyCopy,  // a copy of what is stored, read with the same checks and never saved
    };
    // A store file past this is refused when read (kept aside as corrupt) and never written.
    static constexpr std::uintmax_t kMaxFileBytes = 1u << 20;
    static constexpr std::chrono::milliseconds kLockWait{1000};
    // The longest a change waits for a frame end to save it (a killed game loses at most this and a frame).
    static constexpr std::chrono::milliseconds kSaveWindow{900};

    // An empty path keeps everything in memory.
    explicit PreferenceStore(std::filesystem::path dataDir = {}, Access access = Access::Writer);
    // Saves pending writes, so that a store going out of scope does not lose the last frame.
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // $XDG_DATA_HOME/munch-lanes, else $HOME/.local/share/munch-lanes; empty when neither is usable.
    static std::filesystem::path DefaultDataDir();

    // A key holds one value, an int or a string; reading it as the other type gives the default, and
    // setting the other type replaces it. Keys and strings must be valid UTF-8 (the file is JSON); the
    // setters refuse anything else and return false.
    int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;
    bool SetInt(std::string_view key, int32_t value);
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    bool SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // The frame end's save: writes the file if anything changed since the last write and either the last
    // save is kSaveWindow old or a save was requested. After a failed write it waits for the next change
    // before trying again, so a full or read-only disk is not hit every frame. `now` is for tests.
    void FlushIfDirty() { FlushIfDirty(std::chrono::steady_clock::now()); }
    void FlushIfDirty(std::chrono::steady_clock::time_point now);
    // The next frame end saves what is pending without waiting for the window (a race's end, the end
    // panel). Changes made later in the same frame go into that save.
    void RequestSave() { saveRequested_ = true; }
    bool saveRequested() const { return saveRequested_; }
    // Writes pending changes now, retrying after an earlier failure. True when the file holds the store.
    bool Flush();

    bool dirty() const { return dirty_; }
    // False when the store runs from memory only: no data directory, or the file could not be trusted
    // (unreadable, a directory, a corrupt file that could not be moved aside). Nothing is written then.
    bool persistent() const { return persistent_; }
    const std::filesystem::path& filePath() const { return filePath_; }
    // A copy of the stored progress that is never saved: asked for, or another copy of the game holds
    // the data directory. Such a copy writes nothing in the directory (the analytics neither).
    bool isCopy() const { return copy_; }
    // Changes that should have reached the disk and did not: the last save failed, or the file could
    // not be trusted. Never true for a memory-only store or a copy.
    bool unsavedChanges() const { return dirty_ && !copy_ && !dataDir_.empty(); }

    // Each distinct problem once, in the order met; the latest one again in lastError().
    const std::vector<std::string>& diagnostics() const { return diagnostics_; }
    const std::string& lastError() const { return lastError_; }

private:
    using Value = std::variant<int32_t, std::string>;
    // std::less<> lets string_view keys look up without building a string.
    using Map = std::map<std::string, Value, std::less<>>;

    // Makes the data directory and takes its lock; false when the store must stay in memory.
    bool OpenDirectory();
    void RemoveStaleTemporaries();
    void Load();
    // A file we refuse to load: moved aside by a writer, left alone by a copy.
    void Reject(const std::string& reason);
    // Moves a file we refuse to load out of the way; false when that failed.
    bool KeepAside(const std::string& reason);
    // `batched`: a frame end's save, which may leave the directory sync to a later save (see Write).
    bool Write(bool batched, std::chrono::steady_clock::time_point now);
    bool Save(bool batched, std::chrono::steady_clock::time_point now);
    void SyncDirectoryIfPending(std::chrono::steady_clock::time_point now);
    void Report(std::string message);
    void MarkChanged();

    std::filesystem::path dataDir_;
    std::filesystem::path filePath_;
    Map values_;
    datafiles::DirectoryLock lock_;
    bool persistent_ = false;
    bool copy_ = false;
    bool dirty_ = false;
    bool retryBlocked_ = false;
    bool saveRequested_ = false;
    // When the last save was tried; none yet lets the first change save at its frame end.
    std::chrono::steady_clock::time_point lastSave_{};
    bool savedOnce_ = false;
    // A rename into the data directory that no directory fsync has covered yet, and when the last one ran.
    bool directorySyncPending_ = false;
    bool fileNameDurable_ = false;  // prefs.json was there at load, or a directory sync covered its rename
    std::chrono::steady_clock::time_point lastDirectorySync_{};
    std::vector<std::string> diagnostics_;
    std::string lastError_;
};

}  // namespace munch
