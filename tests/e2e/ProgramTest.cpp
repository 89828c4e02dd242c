// The munch-lanes program itself, run as a player or a script would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "e2e/RunProgram.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

using munch::testing::RunProgram;
using munch::testing::Slurp;

// Runs the built program and judges it by what can be seen from outside: its exit status, its two
// output streams and the files in its data directory. A test makes folders with Dir, may put a
// prefs.json there, and starts the program through RunProgram with options that name them. It then
// matches the captured text by find or regex and compares the folder with what was put in.
// GoogleTest builds the fixture anew for every test, but the cases looped over inside one test
// share its scratch folder, so cases that store something need folder names of their own.
class Program : public ::testing::Test {
protected:
    // Asking twice for one name gives the same folder with whatever it already holds, since
    // create_directories accepts an existing one.
    fs::path Dir(const std::string& name) {
        fs::create_directories(scratch_ / name);
        return scratch_ / name;
    }
    // Must stay declared before scratch_: members are initialised in declaration order, and
    // scratch_ takes its path from this one.
    munch::testing::ScratchDir dir_{"program"};
    fs::path scratch_ = dir_.path();
};

TEST_F(Program, AHeadlessAutoplayedRacePrintsTheSameWinningRankingTwice) {
    std::vector<std::string> outputs;
    for (const char* run : {"first", "second"}) {
        // Each run from a fresh store, so both race the same (first) level.
        const munch::testing::ProgramResult r = RunProgram(
            "--headless --race --autoplay --seed 1 --data-dir '" + Dir(run).string() + "'", scratch_);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        outputs.push_back(r.out);
    }
    // The whole of stdout is compared, so anything printed that varies between runs, such as the
    // data directory's path or the time of day, would fail here.
    EXPECT_EQ(outputs[0], outputs[1]);

    // The matches hold iterators into outputs[0], so that string must stay unchanged until they
    // have been read.
    std::smatch target, winner;
    ASSERT_TRUE(std::regex_search(outputs[0], target, std::regex("target (\\d+)"))) << outputs[0];
    ASSERT_TRUE(std::regex_search(outputs[0], winner, std::regex("\\n  1\\. (\\S+) +(\\d+)"))) << outputs[0];
    // Group 2 of the winner's line is the number after the name. With "target 30" printed, a first
    // place of 30 or more passes and 29 fails.
    EXPECT_GE(std::stoi(winner[2]), std::stoi(target[1])) << outputs[0];
    EXPECT_NE(outputs[0].find("race time"), std::string::npos) << outputs[0];
    // Four hamsters, four places.
    EXPECT_TRUE(std::regex_search(outputs[0], std::regex("\\n  4\\. \\S+"))) << outputs[0];
}

TEST_F(Program, ABrokenLevelFolderStopsTheStartWithOneMessageAndLeavesTheStoreAlone) {
    // A field out of range, and levels whose race could never end.
    const struct {
        // Used three ways: to name the case's folders, to label a failure, and as the field the
        // error message must name.
        const char* field;
        const char* level;
    } cases[] = {
        {"vineCount", R"({"name": "first", "vinePrefab": "Vine", "vineCount": -2, "leavesPerVine": 2,
              "leaves": [{"template": "LeafNormal", "spawnPriority": 1}],
              "speedOverLevelDuration": {"keys": [{"time": 0, "value": 1}]}, "maxSpeed": 2, "targetScore": 5})"},
        {"maxSpeed", R"({"name": "first", "vinePrefab": "Vine", "vineCount": 2, "leavesPerVine": 2,
              "leaves": [{"template": "LeafNormal", "spawnPriority": 1}],
              "speedOverLevelDuration": {"keys": [{"time": 0, "value": 1}]}, "maxSpeed": 0, "targetScore": 5})"},
        {"leaves", R"({"name": "first", "vinePrefab": "Vine", "vineCount": 2, "leavesPerVine": 2,
              "leaves": [{"template": "LeafStun", "spawnPriority": 1}],
              "speedOverLevelDuration": {"keys": [{"time": 0, "value": 1}]}, "maxSpeed": 2, "targetScore": 5})"},
        {"targetScore", R"({"name": "first", "vinePrefab": "Vine", "vineCount": 2, "leavesPerVine": 1,
              "leaves": [{"template": "LeafNormal", "spawnPriority": 1}],
              "speedOverLevelDuration": {"keys": [{"time": 0, "value": 1}]}, "maxSpeed": 0.2,
              "targetScore": 100000})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const fs::path assets = Dir(std::string("assets-") + c.field);
        fs::create_directories(assets / "levels");
        // The index lists a single level, so first.json is the one file a complaint can be about.
        std::ofstream(assets / "levels" / "levels.json") << R"({"levels": ["first.json"]})";
        std::ofstream(assets / "levels" / "first.json") << c.level;
        const fs::path data = Dir(std::string("data-") + c.field);
        // Progress that differs from a new player's, so a store rewritten from defaults would show
        // up in the comparison.
        const std::string stored = R"({"ints": {"coinCount": 120, "currentLevel": 3}, "strings": {}})";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the program starts.
        std::ofstream(data / "prefs.json") << stored;

        const munch::testing::ProgramResult r =
            RunProgram("--headless --race --autoplay --assets '" + assets.string() + "' --data-dir '" +
                           data.string() + "'",
                       scratch_, 120);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // Needed before the one-line check: for an empty string find gives npos and size() - 1
        // wraps round to the same value, so silence would pass as one line.
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        // For the first case this looks for "first.json: vineCount: ", which is the file, then the
        // field, then the reason.
        EXPECT_NE(r.err.find("first.json: " + std::string(c.field) + ": "), std::string::npos) << r.err;

        EXPECT_EQ(Slurp(data / "prefs.json"), stored);
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(data))
            files.push_back(entry.path().filename().string());
        // Catches a backup, temporary or analytics file left beside the store, which comparing
        // prefs.json alone would miss.
        EXPECT_EQ(files, std::vector<std::string>{"prefs.json"});
    }
}

TEST_F(Program, AnExplicitLevelLeavesTheStoredProgressAlone) {
    const fs::path data = Dir("data");
    const std::string stored = R"({"ints": {"coinCount": 7, "currentLevel": 0}, "strings": {}})";
    std::ofstream(data / "prefs.json") << stored;
    const munch::testing::ProgramResult r = RunProgram(
        "--headless --race --autoplay --seed 3 --level 2 --data-dir '" + data.string() + "'", scratch_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The space after the number keeps a line about "level 20" from matching.
    EXPECT_NE(r.out.find("level 2 "), std::string::npos) << r.out;
    EXPECT_EQ(Slurp(data / "prefs.json"), stored);
}

// The same reading of the store as a normal start: nothing that is not a regular file is read, nothing
// waits on a FIFO or reads an endless device, and nothing in the directory changes.
TEST_F(Program, AnExplicitLevelReadsTheStoreWithTheUsualChecks) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture; they get the
        // folder as their argument.
        void (*prepare)(const fs::path& data);
        const char* says;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& d) { fs::create_directories(d / "prefs.json"); },
         "is not a regular file"},
        {"a FIFO", [](const fs::path& d) { ::mkfifo((d / "prefs.json").c_str(), 0600); },
         "is not a regular file"},
        {"a link to an endless device",
         [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "prefs.json"); }, "is a symbolic link"},
        {"a corrupt store", [](const fs::path& d) { std::ofstream(d / "prefs.json") << "{\"ints\": "; },
         "is corrupt (it is not valid JSON); playing from defaults"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These names contain spaces, as in "level-a FIFO", so the path must stay quoted in the
        // options below.
        const fs::path data = Dir(std::string("level-") + c.what);
        c.prepare(data);
        const munch::testing::ProgramResult r =
            RunProgram("--headless --race --autoplay --seed 3 --level 2 --data-dir '" + data.string() + "'",
                       scratch_, 120);
        // An unusable store does not stop the race: the run still has to finish with 0 and give
        // its reason on stderr.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("level 2 "), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Only names are compared. Opening a FIFO that has no writer blocks and /dev/zero never
        // ends, so reading the contents back could hang the test itself.
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(data))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"prefs.json"});
    }
}

// Options the program cannot carry out are refused at once, with a line a person can act on, before
// anything is stored; none of them hangs.
TEST_F(Program, OptionsItCannotCarryOutAreRefused) {
    struct Case {
        const char* args;
        const char* says;
    };
    // A level number meets two limits: 99999 fails the option's own range of 1 to 1000, while 13
    // passes that and fails against the 12 levels the game has. Adding a level changes the
    // expected text.
    const Case cases[] = {
        {"--headless", "running headless needs --autoplay (the bot plays) or --race"},
        {"--headless --mute", "running headless needs --autoplay"},
        {"--headless --race --autoplay --level 13", "--level 13: the game has 12 levels (1 to 12)"},
        {"--headless --race --autoplay --level 99999", "--level: Value 99999 not in range 1 to 1000"},
        {"--window 540x960junk", "--window wants WxH"},
        {"--window 540x", "--window wants WxH"},
        {"--headless --autoplay --races 10000000", "--races: Value 10000000 not in range 1 to 1000000"},
        {"--headless --autoplay --races 0", "not in range 1 to 1000000"},
        {"--frames 1", "--frames goes with --headless runs"},
        {"--screenshot shot.png --headless --frames 1", "--frames goes with --headless runs"},
        {"--headless --autoplay --frames 0", "--frames: Value 0 not in range 1 to 1000000000"},
        {"--screenshot shot.png --at 1e308", "--at: must be a number of seconds from 0 to 3600"},
        {"--screenshot shot.png --at -1", "--at: must be a number of seconds from 0 to 3600"},
        {"--screenshot shot.png --at nan", "--at: must be a number of seconds from 0 to 3600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // One folder serves all the cases, so a file left by one also fails the empty check of
        // those after it.
        const fs::path data = Dir("refused");
        const munch::testing::ProgramResult r =
            RunProgram(std::string(c.args) + " --data-dir '" + data.string() + "'", scratch_, 60);
        EXPECT_NE(r.exitCode, 0);
        // 124 is the status of a run cut off at the time limit. It is not zero either, so the
        // check above would take a hang for a refusal.
        EXPECT_NE(r.exitCode, 124) << "still running after 60 s";
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Twelve digits in a row would mean a raw numeric limit in the message; the largest bound
        // expected here, 1000000000, has ten.
        EXPECT_FALSE(std::regex_search(r.err, std::regex("\\d{12}"))) << "a bound nobody can read: " << r.err;
        EXPECT_TRUE(fs::is_empty(data));
    }
}

// A window that cannot open leaves nothing to run but a bot's session or a race.
TEST_F(Program, WithoutAWindowAPlainStartStopsWithAMessage) {
    const fs::path data = Dir("no-window");
    // The last argument goes in front of the program's command, so env gives SDL a video driver
    // that does not exist for this run alone.
    const munch::testing::ProgramResult r =
        RunProgram("--data-dir '" + data.string() + "'", scratch_, 60, "env SDL_VIDEODRIVER=no-such-driver");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The text starts at the semicolon because the reason before it is left unchecked.
    EXPECT_NE(r.err.find("; without a window only --autoplay or --race can run\n"), std::string::npos)
        << r.err;
}

TEST_F(Program, WithoutAHomeItSaysThatProgressIsNotKept) {
    // No --data-dir here, and both variables are unset, because the expected message is for a run
    // that has none of the three.
    const munch::testing::ProgramResult r =
        RunProgram("--headless --race --autoplay --seed 2", scratch_, 120, "env -u HOME -u XDG_DATA_HOME");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Compares all of stderr, so one more warning on this path fails the test.
    EXPECT_EQ(r.err,
              "munch-lanes: neither HOME nor XDG_DATA_HOME is set, so progress is kept for this session only "
              "(--data-dir DIR keeps it in DIR)\n");
}

}  // namespace

// A newcomer's first race brings a leaf within reach soon after "GO!!", on every seed the pacing
// table looks at, and --report-pacing says when.
TEST_F(Program, TheFirstLevelBringsALeafInReachWithinThreeSecondsOfGo) {
    for (const int seed : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const munch::testing::ProgramResult r = RunProgram(
            "--headless --race --autoplay --level 1 --report-pacing --seed " + std::to_string(seed) +
                " --data-dir '" + Dir("pacing" + std::to_string(seed)).string() + "'",
            scratch_);
        // An ASSERT leaves the whole test, so a seed that fails here keeps the later seeds from
        // running; the EXPECT checks below let them go on.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            r.out, m, std::regex("first leaf in reach ([0-9.]+) s after GO, race ([0-9.]+) s after GO")))
            << r.out;
        EXPECT_GT(std::stod(m[1]), 0.0);
        EXPECT_LE(std::stod(m[1]), 3.0);
        // Both times count from GO, so the race's end has to come after the first leaf.
        EXPECT_GT(std::stod(m[2]), std::stod(m[1]));
    }
}
