// The program on a bad data directory: missing, not a folder, read-only, or holding a prefs.json that is
// a folder, empty, cut off, of the wrong shape or full of numbers the game never writes. Whatever it
// finds, it starts, plays, says once on stderr what it could not do, and keeps a file it could not
// trust aside instead of writing over it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "e2e/RunProgram.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using munch::testing::ProgramResult;
using munch::testing::RunProgram;
using munch::testing::ScratchDir;
using munch::testing::Slurp;

namespace {

constexpr int kRaces = 2;

struct Race {
    int level = 0;
    int coins = 0;
};

// The session's race lines: "race N: level L: ... | won, coins C".
std::vector<Race> Races(const std::string& out) {
    static const std::regex line(R"(^race \d+: level (-?\d+):.* \| (won|lost), coins (-?\d+)$)");
    std::vector<Race> races;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        const std::string text =
            out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::smatch m;
        if (std::regex_match(text, m, line)) races.push_back({std::stoi(m[1]), std::stoi(m[3])});
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return races;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::vector<fs::path> KeptAside(const fs::path& data) {
    std::vector<fs::path> kept;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data, ec))
        if (entry.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0)
            kept.push_back(entry.path());
    return kept;
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Case {
    const char* what;
    // Prepares the scratch folder and returns the data directory to give the program.
    std::function<fs::path(const fs::path& scratch)> prepare;
    // A piece of the one line the program must say; empty when it must say nothing.
    const char* says;
    // The store's text at the start, for the cases that must keep it: aside (a corrupt file) or in place.
    std::string stored;
    // Written: a sane store is there afterwards. KeptAside: `stored` moved aside, a fresh store written.
    // LeftAlone: `stored` still in place, byte for byte. Unread: a file of `stored`'s size still in place.
    // None: no store afterwards.
    enum class Store { Written, KeptAside, LeftAlone, Unread, None } store;
    // The outfit's colour is read afresh for every race's hamster, and its complaint (in the words
    // the game has always used) comes with each read until an outfit is bought.
    bool oncePerRace = false;
    // 4 when the session's progress could not be saved: the program says so in a last line of its own.
    int exitCode = 0;
    // Further checks on the scratch folder afterwards (a link's target left as it was).
    std::function<void(const fs::path& scratch)> also = {};
};

constexpr int kNotSaved = 4;
constexpr const char* kNotSavedLine = "munch-lanes: the progress of this session was not saved";

fs::path WithStore(const fs::path& scratch, const std::string& text) {
    const fs::path data = scratch / "data";
    fs::create_directories(data);
    Write(data / "prefs.json", text);
    return data;
}

// A store the game writes can be read back, holds only 32-bit ints and strings, and after a couple of
// races has a purse and levels that are not below zero.
void ExpectSaneStore(const fs::path& file) {
    const nlohmann::json doc = nlohmann::json::parse(Slurp(file), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << Slurp(file);
    for (const char* key : {"coinCount", "currentLevel"}) {
        ASSERT_TRUE(doc["ints"].contains(key)) << key << ": " << Slurp(file);
        EXPECT_GE(doc["ints"][key].get<int64_t>(), 0) << key;
    }
}

void Check(const Case& c) {
    SCOPED_TRACE(c.what);
    const ScratchDir scratch("bad-env");
    const fs::path data = c.prepare(scratch.path());
    const ProgramResult r = RunProgram("--headless --autoplay --races " + std::to_string(kRaces) +
                                           " --seed 1 --data-dir '" + data.string() + "'",
                                       scratch.path());
    ASSERT_EQ(r.exitCode, c.exitCode) << r.err;

    // It plays: every race from the first level on (a stored level below zero means the first), the
    // purse never below zero.
    const std::vector<Race> races = Races(r.out);
    ASSERT_EQ(races.size(), static_cast<std::size_t>(kRaces)) << r.out;
    for (const Race& race : races) {
        EXPECT_GE(race.level, 1) << r.out;
        EXPECT_GE(race.coins, 0) << r.out;
    }

    // It says so once, not once a frame.
    std::vector<std::string> said = Lines(r.err);
    if (c.exitCode == kNotSaved) {
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), kNotSavedLine);
        said.pop_back();
    }
    if (*c.says == '\0') {
        EXPECT_TRUE(said.empty()) << r.err;
    } else if (c.oncePerRace) {
        ASSERT_GE(said.size(), 1u) << r.err;
        EXPECT_LE(said.size(), static_cast<std::size_t>(kRaces)) << r.err;
        for (const std::string& line : said) EXPECT_EQ(line, c.says);
    } else {
        ASSERT_EQ(said.size(), 1u) << r.err;
        EXPECT_EQ(said[0].rfind("munch-lanes: ", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
    }

    const fs::path file = data / "prefs.json";
    switch (c.store) {
        case Case::Store::Written:
            ExpectSaneStore(file);
            EXPECT_TRUE(KeptAside(data).empty());
            break;
        case Case::Store::KeptAside: {
            const std::vector<fs::path> kept = KeptAside(data);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(Slurp(kept[0]), c.stored);
            EXPECT_NE(said[0].find(kept[0].filename().string()), std::string::npos) << said[0];
            ExpectSaneStore(file);
            break;
        }
        case Case::Store::LeftAlone:
            EXPECT_EQ(Slurp(file), c.stored);
            EXPECT_TRUE(KeptAside(data).empty());
            break;
        case Case::Store::Unread: {
            std::error_code ec;
            EXPECT_EQ(fs::file_size(file, ec), c.stored.size());
            EXPECT_TRUE(KeptAside(data).empty());
            break;
        }
        case Case::Store::None:
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(file)));
            EXPECT_TRUE(KeptAside(data).empty());
            break;
    }
    if (c.also) c.also(scratch.path());
}

// Something outside the data directory that a link planted in it points at.
fs::path Outside(const fs::path& scratch) {
    return scratch / "outside.txt";
}
constexpr const char* kOutsideText = "not the game's\n";

fs::path WithLink(const fs::path& scratch, const std::string& name, const fs::path& target) {
    fs::create_directories(scratch / "data");
    Write(Outside(scratch), kOutsideText);
    fs::create_symlink(target.empty() ? Outside(scratch) : target, scratch / "data" / name);
    return scratch / "data";
}

void OutsideUntouched(const fs::path& scratch) {
    EXPECT_EQ(Slurp(Outside(scratch)), kOutsideText);
}

Case Corrupt(const char* what, std::string text, const char* says) {
    return {what, [text](const fs::path& s) { return WithStore(s, text); }, says, text,
            Case::Store::KeptAside};
}

TEST(BadEnvironment, TheGameStartsPlaysAndSaysOnceWhatItCouldNotDo) {
    const Case cases[] = {
        {"a data directory that does not exist yet", [](const fs::path& s) { return s / "not" / "yet"; }, "",
         "", Case::Store::Written},
        {"a data directory that is a file",
         [](const fs::path& s) {
             Write(s / "file", "x");
             return s / "file" / "data";
         },
         "cannot create the data directory", "", Case::Store::None, false, kNotSaved},
        {"prefs.json is a folder",
         [](const fs::path& s) {
             fs::create_directories(s / "data" / "prefs.json");
             return s / "data";
         },
         "prefs.json is not a regular file; changes are kept for this session only", "", Case::Store::None,
         false, kNotSaved},
        // Temporary files have names of their own: a folder at the old fixed name is left alone.
        {"the old temporary file's name is taken by a folder",
         [](const fs::path& s) {
             fs::create_directories(s / "data" / "prefs.json.tmp");
             return WithStore(s, R"({"ints": {"coinCount": 40}, "strings": {}})");
         },
         "", "", Case::Store::Written, false, 0,
         [](const fs::path& s) { EXPECT_TRUE(fs::is_directory(s / "data" / "prefs.json.tmp")); }},
        // Links planted in the data directory are never written through.
        {"links at temporary files' names",
         [](const fs::path& s) {
             WithLink(s, "prefs.json.tmp", {});
             fs::create_symlink(Outside(s), s / "data" / "prefs.json.tmp-1-0000000000000000");
             return s / "data";
         },
         "", "", Case::Store::Written, false, 0, OutsideUntouched},
        {"prefs.json is a link", [](const fs::path& s) { return WithLink(s, "prefs.json", {}); },
         "prefs.json is a symbolic link; changes are kept for this session only", "", Case::Store::None,
         false, kNotSaved,
         [](const fs::path& s) {
             OutsideUntouched(s);
             EXPECT_TRUE(fs::is_symlink(s / "data" / "prefs.json"));
         }},
        {"prefs.json is a link to an endless device",
         [](const fs::path& s) { return WithLink(s, "prefs.json", "/dev/zero"); },
         "prefs.json is a symbolic link; changes are kept for this session only", "", Case::Store::None,
         false, kNotSaved},
        {"prefs.json is a FIFO",
         [](const fs::path& s) {
             fs::create_directories(s / "data");
             ::mkfifo((s / "data" / "prefs.json").c_str(), 0600);
             return s / "data";
         },
         "prefs.json is not a regular file; changes are kept for this session only", "", Case::Store::None,
         false, kNotSaved},
        {"analytics.jsonl is a link", [](const fs::path& s) { return WithLink(s, "analytics.jsonl", {}); },
         "analytics.jsonl is a symbolic link; analytics are not written", "", Case::Store::Written, false, 0,
         OutsideUntouched},
        {"the lock file is a link", [](const fs::path& s) { return WithLink(s, "munch-lanes.lock", {}); },
         "munch-lanes.lock is a symbolic link or not a regular file; changes are kept for this session only",
         "", Case::Store::None, false, kNotSaved, OutsideUntouched},
        Corrupt("an empty prefs.json", "", "(it is not valid JSON); kept as prefs.json.corrupt-"),
        Corrupt("a cut-off prefs.json", R"({"ints": {"coinCount": 12, "curr)",
                "(it is not valid JSON); kept as prefs.json.corrupt-"),
        Corrupt("coins as text", R"({"ints": {"coinCount": "lots"}})",
                "ints.coinCount is not a 32-bit integer"),
        Corrupt("coins as an array", R"({"ints": {"coinCount": [1, 2]}})",
                "ints.coinCount is not a 32-bit integer"),
        Corrupt("coins as an object", R"({"ints": {"coinCount": {"n": 1}}})",
                "ints.coinCount is not a 32-bit integer"),
        Corrupt("coins as null", R"({"ints": {"coinCount": null}})",
                "ints.coinCount is not a 32-bit integer"),
        Corrupt("a fractional level", R"({"ints": {"currentLevel": 2.5}})",
                "ints.currentLevel is not a 32-bit integer"),
        Corrupt("the store as an array", R"([{"coinCount": 3}])", "the top level is array, not an object"),
        Corrupt("the ints as an array", R"({"ints": [3]})", "\"ints\" is array, not an object"),
        Corrupt("an unknown section", R"({"ints": {}, "floats": {"coinCount": 1.5}})",
                "unknown section \"floats\""),
        Corrupt("a colour as a number", R"({"strings": {"ClothColor": 5}})",
                "strings.ClothColor is not a string"),
        Corrupt("coins 1e300", R"({"ints": {"coinCount": 1e300}})", "ints.coinCount is not a 32-bit integer"),
        Corrupt("coins 2^63", R"({"ints": {"coinCount": 9223372036854775808}})",
                "ints.coinCount is not a 32-bit integer"),
        Corrupt("coins 2^31", R"({"ints": {"coinCount": 2147483648}})",
                "ints.coinCount is not a 32-bit integer"),
        // The reader would keep the second of two equal keys and lose the first.
        Corrupt("a section twice", R"({"ints": {"currentLevel": 5}, "ints": {}})",
                "(\"ints\" appears twice)"),
        Corrupt("a key twice", R"({"ints": {"coinCount": 9, "coinCount": 0}})",
                "(\"coinCount\" appears twice)"),
        Corrupt("a store over 1 MiB",
                R"({"ints": {}, "strings": {"x": ")" + std::string(1u << 20, 'a') + R"("}})",
                "(it is larger than 1 MiB, more than a store may hold)"),
        // Numbers in range for the store but not for the game: read as the nearest sane value.
        {"negative coins and levels, outfit indices past the ends",
         [](const fs::path& s) {
             return WithStore(s, R"({"ints": {"coinCount": -5, "currentLevel": -3, "unlockedLevel": -2,
                                      "ClothIndex": 99, "HatIndex": -1, "timesPurchasedRandomize": -7}})");
         },
         "", "", Case::Store::Written},
        {"outfit indices the other way round",
         [](const fs::path& s) {
             return WithStore(
                 s, R"({"ints": {"ClothIndex": -1, "HatIndex": 99, "Vibration": 7, "Sounds": -1}})");
         },
         "", "", Case::Store::Written},
        {"the fullest purse and the furthest level",
         [](const fs::path& s) {
             return WithStore(s, R"({"ints": {"coinCount": 2147483647, "currentLevel": 2147483647,
                                      "unlockedLevel": 2147483647, "timesPurchasedRandomize": 2147483647}})");
         },
         "", "", Case::Store::Written},
        {"a colour that is not one",
         [](const fs::path& s) { return WithStore(s, R"({"strings": {"ClothColor": "%%%"}})"); },
         "Corrupt preference file for ClothColor", "", Case::Store::Written, true},
    };
    for (const Case& c : cases) Check(c);
}

// Root may write into read-only folders and read unreadable files, so these only show as another user.
TEST(BadEnvironment, AReadOnlyOrUnreadableStoreIsUsedForTheSessionAndLeftAsItIs) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root, which ignores file permissions";
    const std::string stored = R"({"ints": {"coinCount": 40, "currentLevel": 1}, "strings": {}})";
    const Case cases[] = {
        {"a read-only data directory with a store",
         [stored](const fs::path& s) {
             const fs::path data = WithStore(s, stored);
             fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
             return data;
         },
         "Permission denied; changes are kept for this session only", stored, Case::Store::LeftAlone, false,
         kNotSaved},
        {"a read-only data directory without a store",
         [](const fs::path& s) {
             fs::create_directories(s / "data");
             fs::permissions(s / "data", fs::perms::owner_read | fs::perms::owner_exec);
             return s / "data";
         },
         "Permission denied; changes are kept for this session only", "", Case::Store::None, false,
         kNotSaved},
        {"an unreadable store",
         [stored](const fs::path& s) {
             const fs::path data = WithStore(s, stored);
             fs::permissions(data / "prefs.json", fs::perms::none);
             return data;
         },
         "cannot read", stored, Case::Store::Unread, false, kNotSaved},
    };
    for (const Case& c : cases) Check(c);
}

}  // namespace
