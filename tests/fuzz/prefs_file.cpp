// Fuzzes the preference store's reading of prefs.json. Whatever bytes are on disk, the store must come
// up without crashing, never lose those bytes (they are the player's progress), and give back exactly
// what it accepted, also after writing it out and reading it again. The same bytes, cut in two, are
// also set as a key and a value, which must be refused exactly when the file could not hold them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "fuzz/FuzzSupport.h"
#include "platform/Prefs.h"

namespace {

namespace fs = std::filesystem;
using munch::PreferenceStore;
using nlohmann::json;

constexpr int32_t kAbsentInt = -1234567;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good(), "cannot write the input file");
}

// One directory for the whole run, on tmpfs where there is one: the store fsyncs every write. libFuzzer
// ends with _Exit, so no exit handler could remove it: it is named after the process instead, and each
// run removes the ones left by runs that are over.
const fs::path& DataDir() {
    static const fs::path dir = [] {
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        const std::string prefix = "munch-prefs-fuzz-";
        for (const auto& entry : fs::directory_iterator(base, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            if (!fs::exists("/proc/" + name.substr(prefix.size()), ec)) fs::remove_all(entry.path(), ec);
        }
        const fs::path made = base / (prefix + std::to_string(::getpid()));
        fs::remove_all(made, ec);
        FUZZ_CHECK(fs::create_directory(made, ec), "cannot make " + made.string() + ": " + ec.message());
        return made;
    }();
    return dir;
}

void EmptyDir(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
}

bool SomeFileHolds(const fs::path& dir, const std::string& bytes) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.is_regular_file() && ReadFile(entry.path()) == bytes) return true;
    }
    return false;
}

// The document's sections as the store's own reader sees them (same JSON library), or null ones.
const json& Section(const json& doc, const char* name) {
    static const json none = json::object();
    if (doc.is_discarded() || !doc.is_object()) return none;
    const auto it = doc.find(name);
    return it != doc.end() && it->is_object() ? *it : none;
}

// Every value of a document the store accepted reads back as it was written.
void ExpectHolds(const PreferenceStore& store, const json& doc) {
    for (const auto& [key, value] : Section(doc, "ints").items()) {
        FUZZ_CHECK(store.HasKey(key), "ints." + key);
        FUZZ_CHECK(store.GetInt(key, kAbsentInt) == value.get<int64_t>(), "ints." + key);
        FUZZ_CHECK(store.GetString(key, "absent") == "absent", "ints." + key + " read as a string");
    }
    for (const auto& [key, value] : Section(doc, "strings").items()) {
        FUZZ_CHECK(store.HasKey(key), "strings." + key);
        FUZZ_CHECK(store.GetString(key) == value.get<std::string>(), "strings." + key);
        FUZZ_CHECK(store.GetInt(key, kAbsentInt) == kAbsentInt, "strings." + key + " read as an int");
    }
}

// A refused file starts the game from defaults: nothing of it may show through.
void ExpectEmpty(const PreferenceStore& store, const json& doc) {
    for (const char* name : {"ints", "strings"}) {
        for (const auto& item : Section(doc, name).items()) FUZZ_CHECK(!store.HasKey(item.key()), item.key());
    }
}

// Whatever bytes are on disk: loaded exactly, or refused and kept, never lost.
void CheckReadOf(const fs::path& dir, const fs::path& file, const std::string& bytes, const json& doc) {
    PreferenceStore store(dir);
    if (store.diagnostics().empty()) {
        FUZZ_CHECK(store.persistent(), "a clean load must keep the store on disk");
        FUZZ_CHECK(!doc.is_discarded() && doc.is_object(), "accepted a file that is not a JSON object");
        FUZZ_CHECK(ReadFile(file) == bytes, "loading changed the file");
        ExpectHolds(store, doc);

        // Set and remove a key the file does not have, so the store writes exactly what it loaded.
        std::string probe = "fuzz probe";
        while (store.HasKey(probe)) probe += "+";
        FUZZ_CHECK(store.SetInt(probe, 1), "the probe key was refused");
        store.DeleteKey(probe);
        FUZZ_CHECK(store.Flush(), store.lastError());

        // Read back while the writer still holds the directory: a copy, through the same checks.
        PreferenceStore again(dir, PreferenceStore::Access::ReadOnlyCopy);
        FUZZ_CHECK(again.diagnostics().empty(), again.lastError());
        ExpectHolds(again, doc);
        FUZZ_CHECK(!again.HasKey(probe), "the removed probe key came back");
        return;
    }

    // Refused: the bytes survive, either where they were (store in memory only) or moved aside.
    ExpectEmpty(store, doc);
    FUZZ_CHECK(SomeFileHolds(dir, bytes), "the refused file is gone: " + store.lastError());
    if (store.persistent()) {
        FUZZ_CHECK(!fs::exists(file), "a refused file was kept aside but is still in place");
        FUZZ_CHECK(store.SetInt("coins", 7), "");
        FUZZ_CHECK(store.Flush(), store.lastError());
        FUZZ_CHECK(SomeFileHolds(dir, bytes), "writing the new store lost the kept-aside file");
        PreferenceStore fresh(dir, PreferenceStore::Access::ReadOnlyCopy);
        FUZZ_CHECK(fresh.diagnostics().empty(), fresh.lastError());
        FUZZ_CHECK(fresh.GetInt("coins") == 7, "the fresh store did not keep its write");
    } else {
        FUZZ_CHECK(ReadFile(file) == bytes, "a file the store could not move aside was changed");
        store.SetInt("coins", 7);
        FUZZ_CHECK(!store.Flush(), "a store in memory only claims to have written");
        FUZZ_CHECK(ReadFile(file) == bytes, "a memory-only store wrote over the file");
    }
}

// What the file format can hold: the JSON writer refuses text that is not valid UTF-8.
bool Writable(const std::string& text) {
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// The setters' side of the same promise: the store accepts exactly the keys and strings the file can
// hold, and whatever it accepted is on disk after a flush. A setter that accepted more would leave
// the whole store unwritable, and every later change of the session with it.
void CheckWritesOf(const fs::path& dir, const std::string& bytes) {
    EmptyDir(dir);
    const std::string key = bytes.substr(0, bytes.size() / 2);
    const std::string value = bytes.substr(bytes.size() / 2);
    {
        PreferenceStore store(dir);
        const bool tookString = store.SetString(key, value);
        FUZZ_CHECK(tookString == (Writable(key) && Writable(value)), "SetString accepted or refused wrongly");
        const bool tookInt = key != value && store.SetInt(value, 42);
        FUZZ_CHECK(key == value || tookInt == Writable(value), "SetInt accepted or refused wrongly");
        if (!tookString && !tookInt) return;
        FUZZ_CHECK(store.Flush(), store.lastError());
    }
    PreferenceStore again(dir);
    FUZZ_CHECK(again.diagnostics().empty(), again.lastError());
    if (Writable(key) && Writable(value))
        FUZZ_CHECK(again.GetString(key) == value, "a written string changed");
    if (key != value && Writable(value)) FUZZ_CHECK(again.GetInt(value) == 42, "a written int changed");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    munch::fuzz::KeepMessageChannel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = DataDir();
    const fs::path file = dir / "prefs.json";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    EmptyDir(dir);
    WriteFile(file, bytes);
    const json doc = json::parse(bytes, nullptr, /*allow_exceptions=*/false);

    CheckReadOf(dir, file, bytes, doc);
    CheckWritesOf(dir, bytes);
    return 0;
}
