// The munch-lanes program itself, run as a player or a script would run it.
#include <gtest/gtest.h>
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

class Program : public ::testing::Test {
protected:
    fs::path Dir(const std::string& name) {
        fs::create_directories(scratch_ / name);
        return scratch_ / name;
    }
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
    EXPECT_EQ(outputs[0], outputs[1]);

    std::smatch target, winner;
    ASSERT_TRUE(std::regex_search(outputs[0], target, std::regex("target (\\d+)"))) << outputs[0];
    ASSERT_TRUE(std::regex_search(outputs[0], winner, std::regex("\\n  1\\. (\\S+) +(\\d+)"))) << outputs[0];
    EXPECT_GE(std::stoi(winner[2]), std::stoi(target[1])) << outputs[0];
    EXPECT_NE(outputs[0].find("race time"), std::string::npos) << outputs[0];
    // Four hamsters, four places.
    EXPECT_TRUE(std::regex_search(outputs[0], std::regex("\\n  4\\. \\S+"))) << outputs[0];
}

TEST_F(Program, ABrokenLevelFolderStopsTheStartWithOneMessageAndLeavesTheStoreAlone) {
    const fs::path assets = Dir("assets");
    fs::create_directories(assets / "levels");
    std::ofstream(assets / "levels" / "levels.json") << R"({"levels": ["first.json"]})";
    std::ofstream(assets / "levels" / "first.json")
        << R"({"name": "first", "vinePrefab": "Vine", "vineCount": -2, "leavesPerVine": 2,
              "leaves": [{"template": "LeafNormal", "spawnPriority": 1}],
              "speedOverLevelDuration": {"keys": [{"time": 0, "value": 1}]}, "maxSpeed": 2, "targetScore": 5})";
    const fs::path data = Dir("data");
    const std::string stored = R"({"ints": {"coinCount": 120, "currentLevel": 3}, "strings": {}})";
    std::ofstream(data / "prefs.json") << stored;

    const munch::testing::ProgramResult r = RunProgram(
        "--headless --race --autoplay --assets '" + assets.string() + "' --data-dir '" + data.string() + "'",
        scratch_);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_NE(r.err.find("first.json"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("vineCount"), std::string::npos) << r.err;

    EXPECT_EQ(Slurp(data / "prefs.json"), stored);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(data)) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"prefs.json"});
}

TEST_F(Program, AnExplicitLevelLeavesTheStoredProgressAlone) {
    const fs::path data = Dir("data");
    const std::string stored = R"({"ints": {"coinCount": 7, "currentLevel": 0}, "strings": {}})";
    std::ofstream(data / "prefs.json") << stored;
    const munch::testing::ProgramResult r = RunProgram(
        "--headless --race --autoplay --seed 3 --level 2 --data-dir '" + data.string() + "'", scratch_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("level 2 "), std::string::npos) << r.out;
    EXPECT_EQ(Slurp(data / "prefs.json"), stored);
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
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            r.out, m, std::regex("first leaf in reach ([0-9.]+) s after GO, race ([0-9.]+) s after GO")))
            << r.out;
        EXPECT_GT(std::stod(m[1]), 0.0);
        EXPECT_LE(std::stod(m[1]), 3.0);
        EXPECT_GT(std::stod(m[2]), std::stod(m[1]));
    }
}
