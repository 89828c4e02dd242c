/*
 * Runs PreferenceStore against real files in a temporary directory and checks both what it returns
 * and what it leaves on disk. Most tests follow one path: put a file or an obstacle in place, open
 * a store, change values, save through Flush, FlushIfDirty or the store's destructor, then read
 * the file directly or through a new store. A writing store holds its directory for as long as it
 * lives, so a test that reopens one as a writer has to end the earlier store first. Other tests
 * cover damaged files, missing permissions, links, failed writes and the default directory.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Prefs.h"

namespace munch {
namespace {

namespace fs = std::filesystem;

// Reads raw bytes, with no newline translation. A file that cannot be opened gives an empty string
// and no error, so tests that care about existence ask fs::exists as well.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content. The stream closes on return, so a store opened next sees all the
// bytes. The parent directory has to exist already.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<fs::path> CorruptFiles(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // rfind with start position 0 can match only at the beginning, which makes this a prefix
        // test.
        if (name.rfind("prefs.json.corrupt-", 0) == 0) found.push_back(entry.path());
    }
    // A directory is listed in no particular order, so the result is sorted to make it repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// A fresh data directory per test, removed afterwards even if a test took its write permission away.
class PrefsTest : public ::testing::Test {
protected:
    PrefsTest() {
        static int counter = 0;
        // The process id keeps test programs that run at the same time apart, and the counter
        // separates the tests within one. A process id can come round again, so leftovers under
        // the same name are removed first.
        dir = fs::temp_directory_path() /
              ("munch-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~PrefsTest() override {
        std::error_code ec;
        // The directory gets its rights back before it is listed, since without them its entries
        // could be neither read nor removed. The error_code overloads keep the destructor from
        // throwing when a step fails.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(dir, ec);
    }

    fs::path file() const { return dir / "prefs.json"; }

    fs::path dir;
};

TEST_F(PrefsTest, ValuesSurviveARestart) {
    // The nul is appended as a single char, because a string built from a plain literal ends at
    // the first nul.
    const std::string awkward = std::string("quote \" backslash \\ newline \n nul ") + '\0' + " end";
    {
        // The inner scope ends this store before the next one opens the same directory.
        PreferenceStore store(dir);
        EXPECT_TRUE(store.persistent());
        EXPECT_TRUE(store.SetInt("coinCount", 3));
        store.SetInt("low", std::numeric_limits<int32_t>::min());
        store.SetInt("high", std::numeric_limits<int32_t>::max());
        store.SetInt("zero", 0);
        EXPECT_TRUE(store.SetString("ClothColor", "AAAAgD8AAAA/AAAAAAAAgD8="));
        store.SetString("name", "Grüße \xF0\x9F\x90\xB9");
        store.SetString("empty", "");
        store.SetString("awkward", awkward);
        EXPECT_TRUE(store.Flush());
        EXPECT_TRUE(store.diagnostics().empty());
    }
    PreferenceStore again(dir);
    // Each default passed from here on differs from the stored value, so a lost key cannot pass as
    // a kept one.
    EXPECT_EQ(again.GetInt("coinCount", -1), 3);
    EXPECT_EQ(again.GetInt("low", 1), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(again.GetInt("high", 1), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(again.GetInt("zero", 1), 0);
    EXPECT_EQ(again.GetString("ClothColor", "x"), "AAAAgD8AAAA/AAAAAAAAgD8=");
    EXPECT_EQ(again.GetString("name"), "Grüße \xF0\x9F\x90\xB9");
    // An empty string is a stored value, not a missing key: the key exists and the default is not
    // used.
    EXPECT_TRUE(again.HasKey("empty"));
    EXPECT_EQ(again.GetString("empty", "x"), "");
    EXPECT_EQ(again.GetString("awkward"), awkward);
    // Loading is not a change, so a store that has only been read has nothing to save.
    EXPECT_FALSE(again.dirty());
    EXPECT_TRUE(again.diagnostics().empty());
}

TEST_F(PrefsTest, DefaultsAndOneValuePerKey) {
    PreferenceStore store(dir);
    EXPECT_FALSE(store.HasKey("currentLevel"));
    EXPECT_EQ(store.GetInt("currentLevel"), 0);
    EXPECT_EQ(store.GetInt("Vibration", 1), 1);
    EXPECT_EQ(store.GetString("ClothColor", "fallback"), "fallback");

    // Reading a key as the other type gives the default; setting the other type replaces the value.
    store.SetInt("k", 5);
    EXPECT_EQ(store.GetString("k", "d"), "d");
    store.SetString("k", "text");
    EXPECT_EQ(store.GetInt("k", -7), -7);
    EXPECT_TRUE(store.Flush());

    PreferenceStore again(dir);
    // Only the last type set is on disk: had the integer stayed in the file, the key would appear
    // in both groups, which a load rejects as corrupt.
    EXPECT_EQ(again.GetString("k"), "text");
    EXPECT_EQ(again.GetInt("k", -7), -7);
}

TEST_F(PrefsTest, DeletionsArePersisted) {
    {
        PreferenceStore store(dir);
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        store.SetString("c", "3");
        store.Flush();
    }
    {
        PreferenceStore store(dir);
        store.DeleteKey("a");
        // Deleting an unknown key is allowed and does nothing.
        store.DeleteKey("never there");
        EXPECT_FALSE(store.HasKey("a"));
        store.Flush();
    }
    {
        PreferenceStore store(dir);
        // Reopened from disk, so this shows that the deletion itself was saved and not just made
        // in memory.
        EXPECT_FALSE(store.HasKey("a"));
        EXPECT_EQ(store.GetInt("b"), 2);
        store.DeleteAll();
        EXPECT_FALSE(store.HasKey("b"));
        EXPECT_FALSE(store.HasKey("c"));
        store.Flush();
    }
    PreferenceStore last(dir);
    EXPECT_FALSE(last.HasKey("b"));
    EXPECT_FALSE(last.HasKey("c"));
}

TEST_F(PrefsTest, WritesWaitForTheEndOfTheFrame) {
    // The data directory does not exist yet; the first write makes it.
    const fs::path data = dir / "nested" / "munch-lanes";
    PreferenceStore store(data);
    for (int32_t coins = 1; coins <= 20; ++coins) store.SetInt("coinCount", coins);
    EXPECT_TRUE(store.dirty());
    EXPECT_FALSE(fs::exists(data / "prefs.json"));

    // This store has not saved before, so no window holds the write back and the frame end saves
    // at once.
    store.FlushIfDirty();
    EXPECT_FALSE(store.dirty());
    ASSERT_TRUE(fs::exists(data / "prefs.json"));
    EXPECT_FALSE(fs::exists(data / "prefs.json.tmp"));
    const std::string afterFirstFrame = ReadFile(data / "prefs.json");
    // Twenty changes led to one write, and it carries the last value.
    EXPECT_EQ(nlohmann::json::parse(afterFirstFrame)["ints"]["coinCount"], 20);

    // The next frame ends come within the window of that save: they coalesce.
    store.SetInt("coinCount", 21);
    // Setting a value changes memory only. The file keeps its earlier bytes until the Flush below.
    EXPECT_EQ(ReadFile(data / "prefs.json"), afterFirstFrame);
    store.Flush();
    EXPECT_EQ(nlohmann::json::parse(ReadFile(data / "prefs.json"))["ints"]["coinCount"], 21);

    // With nothing changed the frame end must not touch the disk, not even for an unchanged value.
    fs::remove(data / "prefs.json");
    store.SetInt("coinCount", 21);
    EXPECT_FALSE(store.dirty());
    store.FlushIfDirty();
    EXPECT_FALSE(fs::exists(data / "prefs.json"));
}

// Reads the value from disk and not from a store, so it shows what was really saved. A missing or
// empty file makes the parse throw, which fails the test.
int StoredCoins(const fs::path& file) {
    return nlohmann::json::parse(ReadFile(file))["ints"]["coinCount"].get<int>();
}

TEST_F(PrefsTest, FrameEndSavesCoalesceWithinTheWindow) {
    using namespace std::chrono_literals;
    // The frame times are handed to FlushIfDirty, so the test steps through the window without
    // sleeping or depending on the machine's speed.
    const auto start = std::chrono::steady_clock::now();
    const auto window = PreferenceStore::kSaveWindow;
    PreferenceStore store(dir);
    store.SetInt("coinCount", 1);
    store.FlushIfDirty(start);
    ASSERT_EQ(StoredCoins(file()), 1);  // the first change after a quiet time is saved at its frame end

    // A frame end every 1/60 s, a coin at each: nothing is written until the window has passed since the
    // last save, and then the latest value is.
    auto now = start;
    int coins = 1;
    // The condition looks one step ahead, so the last frame time in the loop is still inside the
    // window.
    while (now + 16ms < start + window) {
        now += 16ms;
        store.SetInt("coinCount", ++coins);
        store.FlushIfDirty(now);
        ASSERT_EQ(StoredCoins(file()), 1)
            << "saved early, " << (now - start) / 1ms << " ms after the last save";
    }
    store.SetInt("coinCount", ++coins);
    // Exactly one window after the last save already counts as passed.
    store.FlushIfDirty(start + window);
    EXPECT_EQ(StoredCoins(file()), coins);
    EXPECT_FALSE(store.dirty());

    // A requested save does not wait for the window, and the changes later in that frame go with it.
    store.SetInt("coinCount", 100);
    store.RequestSave();
    store.SetInt("currentLevel", 3);
    // Only 16 ms after the previous save, so without the request this frame end would write
    // nothing. currentLevel was set after the request and still goes into the same file.
    store.FlushIfDirty(start + window + 16ms);
    EXPECT_EQ(StoredCoins(file()), 100);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(file()))["ints"]["currentLevel"], 3);
    // The save uses the request up, so later frame ends wait for the window again.
    EXPECT_FALSE(store.saveRequested());

    // A request with nothing to save writes nothing and is not left over for a later frame.
    fs::remove(file());
    store.RequestSave();
    store.FlushIfDirty(start + window + 32ms);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(store.saveRequested());

    // Flush (focus lost, quit) saves at once, inside the window too.
    store.SetInt("coinCount", 101);
    // The window now runs from the save at 16 ms past its predecessor, not from the empty request
    // at 32 ms. The change waits, and the file removed above stays away.
    store.FlushIfDirty(start + window + 48ms);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(StoredCoins(file()), 101);
}

// Losing focus or going to the background may be the last the game hears: the store is saved then and
// there, without waiting for a frame end.
TEST_F(PrefsTest, AnEngineSavesTheStoreTheMomentTheGameIsSuspended) {
    Engine engine(EngineConfig{dir});
    engine.prefs().SetInt("coinCount", 7);
    // The engine has not stepped, so no frame end could have written the value.
    EXPECT_FALSE(fs::exists(file()));
    engine.NotifySuspended();
    ASSERT_TRUE(fs::exists(file()));
    EXPECT_EQ(StoredCoins(file()), 7);
    EXPECT_FALSE(engine.prefs().dirty());
}

TEST_F(PrefsTest, FileFormat) {
    {
        PreferenceStore store(dir);
        store.SetInt("coinCount", 3);
        store.SetString("ClothColor", "AAAA");
    }  // going out of scope saves what the last frame changed
    const auto doc = nlohmann::json::parse(ReadFile(file()));
    // Parsed documents are compared, so spacing and key order are free, but an extra group or key
    // would fail.
    EXPECT_EQ(doc, nlohmann::json::parse(R"({"ints": {"coinCount": 3}, "strings": {"ClothColor": "AAAA"}})"));
}

TEST_F(PrefsTest, AcceptsEveryWellFormedFile) {
    const std::vector<std::string> files = {
        "{}",
        R"({"ints": {}})",
        R"({"strings": {"s": ""}})",
        R"({"ints": {"low": -2147483648, "high": 2147483647}})",
        "\xEF\xBB\xBF{\"ints\": {\"a\": 1}}",  // a byte-order mark left by a text editor
    };
    for (const std::string& text : files) {
        WriteFile(file(), text);
        PreferenceStore store(dir);
        EXPECT_TRUE(store.persistent()) << text;
        EXPECT_TRUE(store.diagnostics().empty()) << text;
        EXPECT_TRUE(CorruptFiles(dir).empty()) << text;
        // Opening a good file must not rewrite it: its spacing, missing groups and byte-order mark
        // stay as they were.
        EXPECT_EQ(ReadFile(file()), text);
    }
    WriteFile(file(), R"({"ints": {"low": -2147483648, "high": 2147483647}})");
    PreferenceStore store(dir);
    EXPECT_EQ(store.GetInt("low"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(store.GetInt("high"), std::numeric_limits<int32_t>::max());
}

TEST_F(PrefsTest, CorruptFileIsKeptAsideAndTheStoreStartsFromDefaults) {
    // The first entry gives its length because it starts with a nul. Among the others, 3.0 is
    // refused although it is whole, 2147483648 and -2147483649 lie one past either end of int32_t,
    // and the last two have an unknown group and a key present in both groups.
    const std::vector<std::string> files = {
        std::string("\x00\xFF\xFEgarbage\x01", 11),
        "",
        R"({"ints": {"coinCount": 1)",
        R"([{"ints": {"coinCount": 1}}])",
        R"("just a string")",
        "null",
        R"({"ints": {"coinCount": 1.5}})",
        R"({"ints": {"coinCount": 3.0}})",
        R"({"ints": {"coinCount": 2147483648}})",
        R"({"ints": {"coinCount": -2147483649}})",
        R"({"ints": {"coinCount": "3"}})",
        R"({"ints": {"coinCount": true}})",
        R"({"ints": {"coinCount": [3]}})",
        R"({"strings": {"ClothColor": 3}})",
        R"({"ints": []})",
        R"({"ints": {"coinCount": 1}, "floats": {"x": 1.5}})",
        R"({"ints": {"k": 1}, "strings": {"k": "1"}})",
    };
    for (const std::string& text : files) {
        SCOPED_TRACE(text);
        WriteFile(file(), text);
        {
            PreferenceStore store(dir);
            EXPECT_TRUE(store.persistent());
            // One bad entry rejects the whole file. In the case with "floats" the coinCount of 1
            // is well formed, yet it is not taken over.
            EXPECT_FALSE(store.HasKey("coinCount"));
            EXPECT_EQ(store.GetInt("coinCount", 42), 42);
            // The damaged file is moved, not copied, which frees the name for a fresh store.
            EXPECT_FALSE(fs::exists(file()));

            const auto kept = CorruptFiles(dir);
            ASSERT_EQ(kept.size(), 1u);
            // The name carries a UTC-style stamp, eight digits, T, six digits and Z, with an
            // optional number at the end for names already taken.
            EXPECT_TRUE(std::regex_match(kept[0].filename().string(),
                                         std::regex(R"(prefs\.json\.corrupt-\d{8}T\d{6}Z(-\d+)?)")));
            EXPECT_EQ(ReadFile(kept[0]), text);
            ASSERT_EQ(store.diagnostics().size(), 1u);
            EXPECT_NE(store.diagnostics()[0].find(kept[0].filename().string()), std::string::npos);

            // Playing on writes a fresh store beside the kept file, which stays as it was.
            store.SetInt("coinCount", 7);
            EXPECT_TRUE(store.Flush());
            EXPECT_EQ(ReadFile(kept[0]), text);
        }
        // The block above has ended its store, so this temporary one can open the directory and
        // read what was saved.
        EXPECT_EQ(PreferenceStore(dir).GetInt("coinCount"), 7);
        // Cleared for the next round, which expects to find exactly one kept file.
        for (const auto& kept : CorruptFiles(dir)) fs::remove(kept);
    }
}

TEST_F(PrefsTest, RepeatedCorruptionNeverOverwritesAKeptFile) {
    // Within one second the kept files share a time stamp, so this also exercises the counter.
    const std::vector<std::string> contents = {"first {", "second [", "third \x01"};
    for (const std::string& text : contents) {
        WriteFile(file(), text);
        // The store is opened and closed without a change, so it only moves the bad file aside and
        // leaves the name free for the next round.
        PreferenceStore store(dir);
    }
    std::vector<std::string> kept;
    for (const auto& path : CorruptFiles(dir)) kept.push_back(ReadFile(path));
    // The names depend on the clock, so the contents are compared as sorted lists. Equal lists
    // also mean that no file was lost or kept twice.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected = contents;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected);
}

TEST_F(PrefsTest, PrefsFileIsADirectory) {
    fs::create_directories(file());
    // With a file inside, replacing or removing the directory would show in the checks at the end.
    WriteFile(file() / "keep.txt", "mine");
    {
        PreferenceStore store(dir);
        EXPECT_FALSE(store.persistent());
        store.SetInt("coinCount", 5);
        // A store that cannot save still works in memory for the rest of the run.
        EXPECT_EQ(store.GetInt("coinCount"), 5);
        EXPECT_FALSE(store.Flush());
        store.SetInt("coinCount", 6);
        store.FlushIfDirty();
        EXPECT_EQ(store.GetInt("coinCount"), 6);
        // Flush and FlushIfDirty both ran after the failure at the start, yet it is reported only
        // once.
        ASSERT_EQ(store.diagnostics().size(), 1u);
        EXPECT_EQ(store.lastError(), store.diagnostics()[0]);
        EXPECT_NE(store.lastError().find("prefs.json"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(ReadFile(file() / "keep.txt"), "mine");
    EXPECT_TRUE(CorruptFiles(dir).empty());
}

TEST_F(PrefsTest, DataDirectoryCannotBeCreated) {
    WriteFile(dir / "blocker", "a file where a directory should go");
    // The directory is made (and locked) at the start, so the store says so at once.
    PreferenceStore store(dir / "blocker" / "munch-lanes");
    EXPECT_FALSE(store.persistent());

    store.SetInt("coinCount", 1);
    EXPECT_FALSE(store.Flush());
    // Eight more frames with changes must not add a message each: the count below stays at one.
    for (int32_t frame = 2; frame < 10; ++frame) {
        store.SetInt("coinCount", frame);
        store.FlushIfDirty();
    }
    EXPECT_EQ(store.GetInt("coinCount"), 9);
    ASSERT_EQ(store.diagnostics().size(), 1u);
    EXPECT_NE(store.diagnostics()[0].find("blocker"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "blocker"), "a file where a directory should go");
}

TEST_F(PrefsTest, ReadOnlyDataDirectory) {
    if (RunningAsRoot()) GTEST_SKIP() << "root ignores file permissions";
    WriteFile(file(), R"({"ints": {"coinCount": 4}})");
    ::chmod(dir.c_str(), 0555);

    PreferenceStore store(dir);
    // Mode 0555 still allows reading, so the saved progress is loaded even though nothing can be
    // written back.
    EXPECT_EQ(store.GetInt("coinCount"), 4);
    store.SetInt("coinCount", 5);
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(store.GetInt("coinCount"), 5);
    EXPECT_EQ(store.diagnostics().size(), 1u);
    EXPECT_EQ(ReadFile(file()), R"({"ints": {"coinCount": 4}})");
}

TEST_F(PrefsTest, UntrustedFileIsNeverOverwritten) {
    if (RunningAsRoot()) GTEST_SKIP() << "root ignores file permissions";
    struct Case {
        const char* what;
        std::string content;
        mode_t fileMode;
        mode_t dirMode;
    };
    // A corrupt file that cannot be moved aside, and a file that cannot be read at all.
    const std::vector<Case> cases = {
        {"corrupt in a read-only directory", "not json", 0644, 0555},
        {"unreadable", R"({"ints": {"coinCount": 4}})", 0000, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(dir.c_str(), 0755);
        WriteFile(file(), c.content);
        ::chmod(file().c_str(), c.fileMode);
        ::chmod(dir.c_str(), c.dirMode);
        {
            PreferenceStore store(dir);
            EXPECT_FALSE(store.persistent());
            EXPECT_EQ(store.diagnostics().size(), 1u);
            store.SetInt("coinCount", 9);
            // Saving here would replace data the store could neither load nor keep aside, so it
            // has to refuse even though changes are waiting.
            EXPECT_FALSE(store.Flush());
        }
        ::chmod(dir.c_str(), 0755);
        ::chmod(file().c_str(), 0644);
        // The rights are put back before this, since the file with mode 0000 could not be read for
        // the comparison.
        EXPECT_EQ(ReadFile(file()), c.content);
        EXPECT_TRUE(CorruptFiles(dir).empty());
    }
}

TEST_F(PrefsTest, RefusesTextThatIsNotUtf8) {
    PreferenceStore store(dir);
    const std::vector<std::string> invalid = {
        "\xFF",
        "\xC0\xAF" /* overlong */,
        "\xED\xA0\x80" /* surrogate */,
        "\xE2\x82" /* cut short */,
        "\xF4\x90\x80\x80" /* past U+10FFFF */,
    };
    // Keys are held to the same rule as values, so each bad text is tried as a value, as a key for
    // a string and as a key for an integer.
    for (const std::string& text : invalid) {
        EXPECT_FALSE(store.SetString("key", text));
        EXPECT_FALSE(store.SetString(text, "value"));
        EXPECT_FALSE(store.SetInt(text, 1));
    }
    EXPECT_FALSE(store.HasKey("key"));
    // A refused call leaves no trace, neither a key nor a pending save.
    EXPECT_FALSE(store.dirty());
    // Valid sequences of four, three and two bytes are accepted.
    EXPECT_TRUE(store.SetString("key", "\xF0\x9F\x90\xB9 \xE2\x82\xAC \xC3\xA9"));
    EXPECT_TRUE(store.Flush());
}

TEST_F(PrefsTest, MemoryOnlyStore) {
    // An empty path asks for a store without a file. The braces matter: with parentheses this line
    // would declare a function.
    PreferenceStore store{fs::path()};
    EXPECT_FALSE(store.persistent());
    store.SetInt("coinCount", 2);
    store.SetString("ClothColor", "c");
    EXPECT_EQ(store.GetInt("coinCount"), 2);
    EXPECT_EQ(store.GetString("ClothColor"), "c");
    store.FlushIfDirty();
    // Flush reports that nothing was saved, but there is no message, because here having no file
    // is not a failure.
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(store.diagnostics().empty());
    EXPECT_TRUE(store.lastError().empty());
}

// Lists every entry, folders included, sorted so that two listings can be compared directly.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes writes past `bytes` in any file fail as on a full disk (EFBIG instead of ENOSPC), for one scope.
class FileSizeLimit {
public:
    // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns an error instead. The limit holds for the whole process, so the
    // scope should stay short, and the signal stays ignored after it.
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(PrefsTest, OneWriterPerDataDirectory) {
    // Held by pointer so that the test can end this store at a chosen moment.
    auto first = std::make_unique<PreferenceStore>(dir);
    EXPECT_FALSE(first->isCopy());
    first->SetInt("coinCount", 10);
    ASSERT_TRUE(first->Flush());

    {
        // A second copy of the game on the same directory plays on the progress it finds, and saves nothing.
        PreferenceStore second(dir);
        // Both stores live in the same process, so the lock has to tell stores apart and not just
        // processes.
        EXPECT_TRUE(second.isCopy());
        EXPECT_FALSE(second.persistent());
        EXPECT_EQ(second.GetInt("coinCount"), 10);
        ASSERT_EQ(second.diagnostics().size(), 1u);
        EXPECT_NE(second.diagnostics()[0].find("in use by another copy of the game"), std::string::npos)
            << second.diagnostics()[0];
        second.SetInt("coinCount", 99);
        second.FlushIfDirty();
        EXPECT_FALSE(second.Flush());
        EXPECT_FALSE(second.unsavedChanges());  // it said at the start that it would not save
    }
    // The second store has been destroyed by now, so this also shows that its destructor did not
    // save the 99.
    EXPECT_EQ(nlohmann::json::parse(ReadFile(file()))["ints"]["coinCount"], 10);

    first->SetInt("coinCount", 11);
    EXPECT_TRUE(first->Flush());
    // Destroying the store releases the directory. The third one could not become the writer
    // before this.
    first.reset();
    // Once the writer has gone, the next store writes again.
    PreferenceStore third(dir);
    EXPECT_FALSE(third.isCopy());
    EXPECT_TRUE(third.diagnostics().empty());
    EXPECT_EQ(third.GetInt("coinCount"), 11);
    third.SetInt("coinCount", 12);
    EXPECT_TRUE(third.Flush());
}

TEST_F(PrefsTest, SavesKeepThePermissionsAndLeaveNoTemporaryFiles) {
    WriteFile(file(), R"({"ints": {"coinCount": 1}})");
    ::chmod(file().c_str(), 0600);
    // Left by copies that were killed while saving; a folder is not the game's and stays.
    WriteFile(dir / "prefs.json.tmp", "old");
    WriteFile(dir / "prefs.json.tmp-41-00aa", "{");
    fs::create_directories(dir / "prefs.json.tmp-folder");
    {
        PreferenceStore store(dir);
        // Four saves in a row, so the file's mode has to survive each of them and not just the
        // first.
        for (int32_t coins = 2; coins < 6; ++coins) {
            store.SetInt("coinCount", coins);
            ASSERT_TRUE(store.Flush());
        }
    }
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The lock file stays behind after the store has gone, so its presence alone does not mean
    // that the directory is in use.
    EXPECT_EQ(Names(dir),
              (std::vector<std::string>{"munch-lanes.lock", "prefs.json", "prefs.json.tmp-folder"}));
    EXPECT_EQ(PreferenceStore(dir).GetInt("coinCount"), 5);
}

TEST_F(PrefsTest, NeverWritesThroughALink) {
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    const std::string theirs = R"({"ints": {"coinCount": 3}})";
    WriteFile(outside / "theirs.json", theirs);
    const fs::path data = dir / "data";

    // A link at the store's name when the game starts: neither read nor replaced.
    fs::create_directories(data);
    fs::create_symlink(outside / "theirs.json", data / "prefs.json");
    {
        PreferenceStore store(data);
        EXPECT_FALSE(store.persistent());
        // The linked file holds 3, so getting the default of -1 shows that the link was not
        // followed.
        EXPECT_EQ(store.GetInt("coinCount", -1), -1);
        ASSERT_EQ(store.diagnostics().size(), 1u);
        EXPECT_NE(store.lastError().find("prefs.json is a symbolic link"), std::string::npos)
            << store.lastError();
        store.SetInt("coinCount", 8);
        EXPECT_FALSE(store.Flush());
        // Unlike a second copy, this store still reports its changes as unsaved.
        EXPECT_TRUE(store.unsavedChanges());
    }
    EXPECT_TRUE(fs::is_symlink(data / "prefs.json"));
    EXPECT_EQ(ReadFile(outside / "theirs.json"), theirs);

    // One planted while the game runs: the save is refused, not reported as done.
    fs::remove(data / "prefs.json");
    PreferenceStore store(data);
    store.SetInt("coinCount", 1);
    ASSERT_TRUE(store.Flush());
    fs::remove(data / "prefs.json");
    // The same store has already saved here once, so looking for a link only at the start would
    // not be enough.
    fs::create_symlink(outside / "theirs.json", data / "prefs.json");
    store.SetInt("coinCount", 2);
    EXPECT_FALSE(store.Flush());
    EXPECT_NE(store.lastError().find("is a symbolic link"), std::string::npos) << store.lastError();
    EXPECT_EQ(ReadFile(outside / "theirs.json"), theirs);
    EXPECT_TRUE(fs::is_symlink(data / "prefs.json"));
}

TEST_F(PrefsTest, ACopyReadsWithTheSameChecksAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& data)> prepare;
        int32_t coins;     // read from the store, -1 for none
        const char* says;  // empty: nothing
    };
    // The FIFO and the endless device need the type check to come before any reading: opening a
    // FIFO with no writer can block, and /dev/zero has no end.
    const Case cases[] = {
        {"a store", [](const fs::path& d) { WriteFile(d / "prefs.json", R"({"ints": {"coinCount": 7}})"); },
         7, ""},
        {"no store", [](const fs::path&) {}, -1, ""},
        {"a folder", [](const fs::path& d) { fs::create_directories(d / "prefs.json"); }, -1,
         "is not a regular file"},
        {"a FIFO", [](const fs::path& d) { ::mkfifo((d / "prefs.json").c_str(), 0600); }, -1,
         "is not a regular file"},
        {"a link to an endless device",
         [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "prefs.json"); }, -1,
         "is a symbolic link"},
        {"a corrupt store", [](const fs::path& d) { WriteFile(d / "prefs.json", R"({"ints": )"); }, -1,
         "is corrupt (it is not valid JSON); playing from defaults"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = dir / c.what;
        fs::create_directories(data);
        c.prepare(data);
        const std::vector<std::string> before = Names(data);
        {
            // The access mode makes this a copy although no other store holds the directory.
            PreferenceStore copy(data, PreferenceStore::Access::ReadOnlyCopy);
            EXPECT_TRUE(copy.isCopy());
            EXPECT_EQ(copy.GetInt("coinCount", -1), c.coins);
            if (*c.says == '\0') {
                EXPECT_TRUE(copy.diagnostics().empty());
            } else {
                ASSERT_EQ(copy.diagnostics().size(), 1u);
                EXPECT_NE(copy.lastError().find(c.says), std::string::npos) << copy.lastError();
            }
            copy.SetInt("coinCount", 100);
            EXPECT_FALSE(copy.Flush());
            EXPECT_FALSE(copy.unsavedChanges());
        }
        // The listing is compared after the copy has gone. There must be no lock file, no saved
        // store, and no renamed file even when the content was corrupt.
        EXPECT_EQ(Names(data), before);
    }
    // Not even the directory is made.
    { PreferenceStore copy(dir / "none", PreferenceStore::Access::ReadOnlyCopy); }
    EXPECT_FALSE(fs::exists(dir / "none"));
}

TEST_F(PrefsTest, TheStoreIsBounded) {
    WriteFile(file(), R"({"ints": {"coinCount": 1}})");
    PreferenceStore store(dir);
    // The value alone fills the whole limit, so the key and the JSON around it push the file past
    // it.
    store.SetString("huge", std::string(PreferenceStore::kMaxFileBytes, 'h'));
    EXPECT_FALSE(store.Flush());
    EXPECT_NE(store.lastError().find("more than the 1 MiB it may hold"), std::string::npos)
        << store.lastError();
    EXPECT_EQ(ReadFile(file()), R"({"ints": {"coinCount": 1}})");
    // The refused save did not disable the store. Once the large value is gone, saving works
    // again.
    store.DeleteKey("huge");
    EXPECT_TRUE(store.Flush());
}

TEST_F(PrefsTest, AFailedSaveLeavesTheLastGoodStore) {
    PreferenceStore store(dir);
    store.SetInt("coinCount", 1);
    ASSERT_TRUE(store.Flush());
    const std::string good = ReadFile(file());
    {
        // Eight bytes are fewer than any store with a coinCount needs, so the write breaks off
        // partway.
        const FileSizeLimit full(8);
        store.SetString("ClothColor", "a colour long enough not to fit");
        EXPECT_FALSE(store.Flush());
    }
    EXPECT_TRUE(store.unsavedChanges());
    // The failed write must not have touched the real file, which still holds the earlier save
    // whole.
    EXPECT_EQ(ReadFile(file()), good);
    // The partly written temporary file has been removed as well.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"munch-lanes.lock", "prefs.json"}));
    store.SetInt("coinCount", 2);
    // The limit is lifted at the end of the block, and the same store can save again without being
    // reopened.
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(store.unsavedChanges());
}

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    void Set(const char* name, const char* value) {
        // Only the first Set of a name records the old value. A second one would otherwise record
        // the test's own value as the one to restore.
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name);
            // nullopt stands for a variable that was not set, which differs from one set to an
            // empty string. The text is copied because the pointer from getenv may not outlive a
            // later setenv.
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(PrefsDefaultDataDirTest, FollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An absolute XDG_DATA_HOME is used. When it is unset, empty or relative, the path is built
    // from HOME, and with neither set the result is empty, the path that gives a memory-only
    // store.
    const std::vector<Case> cases = {
        {"/data/xdg", "/home/ham", "/data/xdg/munch-lanes"},
        {nullptr, "/home/ham", "/home/ham/.local/share/munch-lanes"},
        {"", "/home/ham", "/home/ham/.local/share/munch-lanes"},
        {"relative/dir", "/home/ham", "/home/ham/.local/share/munch-lanes"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so the real environment is back before the next case starts.
        ScopedEnv env;
        env.Set("XDG_DATA_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(PreferenceStore::DefaultDataDir(), fs::path(c.expected))
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
    }
}

}  // namespace
}  // namespace munch
