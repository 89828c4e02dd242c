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

namespace munch {

// Held in memory and saved as prefs.json in the data directory. The game sets values many times a frame
// (coins on every bite), so writes only mark the store dirty; the frame loop calls FlushIfDirty once at the
// end of each frame and Flush on quit. Disk trouble never reaches the game: the store falls back to
// memory and records what went wrong for the app to show.
class PreferenceStore {
public:
    // An empty path keeps everything in memory.
    explicit PreferenceStore(std::filesystem::path dataDir = {});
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

    // Writes the file if anything changed since the last write. After a failed write it waits for the
    // next change before trying again, so a full or read-only disk is not hit every frame.
    void FlushIfDirty();
    // Writes pending changes now, retrying after an earlier failure. True when the file holds the store.
    bool Flush();

    bool dirty() const { return dirty_; }
    // False when the store runs from memory only: no data directory, or the file could not be trusted
    // (unreadable, a directory, a corrupt file that could not be moved aside). Nothing is written then.
    bool persistent() const { return persistent_; }
    const std::filesystem::path& filePath() const { return filePath_; }

    // Each distinct problem once, in the order met; the latest one again in lastError().
    const std::vector<std::string>& Diagnostics() const { return diagnostics_; }
    const std::string& lastError() const { return lastError_; }

private:
    using Value = std::variant<int32_t, std::string>;
    // std::less<> lets string_view keys look up without building a string.
    using Map = std::map<std::string, Value, std::less<>>;

    void Load();
    // Moves a file we refuse to load out of the way; false when that failed.
    bool KeepAside(const std::string& reason);
    // `batched`: a per-frame save, which may leave the directory sync to a later save (see Write).
    bool Write(bool batched);
    bool Save(bool batched);
    void SyncDirectoryIfPending();
    void Report(std::string message);
    void MarkChanged();

    std::filesystem::path dataDir_;
    std::filesystem::path filePath_;
    Map values_;
    bool persistent_ = false;
    bool dirty_ = false;
    bool retryBlocked_ = false;
    // A rename into the data directory that no directory fsync has covered yet, and when the last one ran.
    bool directorySyncPending_ = false;
    bool fileNameDurable_ = false;  // prefs.json was there at load, or a directory sync covered its rename
    std::chrono::steady_clock::time_point lastDirectorySync_{};
    std::vector<std::string> diagnostics_;
    std::string lastError_;
};

}  // namespace munch
