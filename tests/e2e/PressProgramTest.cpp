// The program's --press and --screenshot as a bug report or a script uses them: a bad press stops the
// start and touches nothing stored, presses replay exactly, and a screenshot run, however long it
// plays, leaves the stored progress as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/RunProgram.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

using munch::testing::ProgramResult;
using munch::testing::RunProgram;
using munch::testing::Slurp;

const std::string kStored =
    R"({"ints": {"coinCount": 40, "currentLevel": 0, "unlockedLevel": 0}, "strings": {}})";

class PressProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data_);
        std::ofstream(data_ / "prefs.json") << kStored;
    }
    std::string DataDir() const { return "--data-dir '" + data_.string() + "'"; }
    std::vector<std::string> Files(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    munch::testing::ScratchDir dir_{"press"};
    fs::path scratch_ = dir_.path();
    fs::path data_ = scratch_ / "data";
};

TEST_F(PressProgram, ABadPressStopsTheStartWithOneLineAndTouchesNothingStored) {
    const struct {
        const char* args;
        const char* says;
    } cases[] = {{"--headless --race --press jump@6", "no button called \"jump\""},
                 {"--headless --race --press left@-1", "finite number"},
                 {"--headless --race --press left@nan", "finite number"},
                 {"--headless --race --press left@1e999", "finite number"},
                 {"--headless --race --press left", "NAME@SECONDS"},
                 {"--screenshot x.png --press right@", "finite number"},
                 // A window takes its presses from the player.
                 {"--race --press left@6", "--headless and --screenshot"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramResult r = RunProgram(std::string(c.args) + " " + DataDir(), scratch_);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(Slurp(data_ / "prefs.json"), kStored);
        EXPECT_EQ(Files(data_), std::vector<std::string>{"prefs.json"});
    }
}

TEST_F(PressProgram, TheSamePressesGiveTheSameRaceAndAMissedOneSaysSoAndChangesNothing) {
    // Leans on a level of the store's copy in memory, so every run starts from the same store.
    const std::string race = "--headless --race --level 1 --seed 5 " + DataDir();
    // A lean every 0.7 s, which eats what the conveyor brings into the left lane.
    std::string leans;
    for (int i = 0; i < 30; ++i) leans += " --press left@" + std::to_string(4.5 + 0.7 * i);
    const ProgramResult first = RunProgram(race + leans, scratch_);
    const ProgramResult second = RunProgram(race + leans, scratch_);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out, RunProgram(race, scratch_).out) << "the leans ate leaves";

    // The end panel's button is not up during the race, and no run lasts 900 s: a line for each, and
    // the race as without them.
    const ProgramResult missed = RunProgram(race + leans + " --press next@8 --press right@900", scratch_);
    ASSERT_EQ(missed.exitCode, 0) << missed.err;
    const std::string line =
        "munch-lanes: press next@8.00 at 8.00 s: the next button is not on screen; nothing pressed\n";
    const std::string unmade = "munch-lanes: press right@900.00 not made: the run ended at ";
    ASSERT_EQ(missed.out.rfind(line, 0), 0u) << missed.out;
    const std::size_t tail = missed.out.rfind(unmade);
    ASSERT_NE(tail, std::string::npos) << missed.out;
    EXPECT_EQ(missed.out.substr(line.size(), tail - line.size()), first.out);
    EXPECT_EQ(Slurp(data_ / "prefs.json"), kStored);
}

// Sets an environment variable for the programs a test starts, and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        had_ = std::getenv(name) != nullptr;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST_F(PressProgram, AScreenshotLeavesTheStoreAsItWasHoweverFarItPlays) {
    // Nothing may land under TMPDIR either: the run plays on a copy of the store held in memory.
    const fs::path tmp = scratch_ / "tmp";
    fs::create_directories(tmp);
    const ScopedEnv tmpdir("TMPDIR", tmp.string());
    const ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    const fs::path picture = scratch_ / "late.png";
    // Far enough for the bot to win level 1, for Next to be pressed on the end panel and the next
    // level's race to run: each would advance the stored progress in a run of the game.
    const ProgramResult shot =
        RunProgram("--screenshot '" + picture.string() +
                       "' --scene 2 --seed 3 --autoplay --press next@32 --at 40 " + DataDir(),
                   scratch_);
    if (shot.exitCode == 0) {
        EXPECT_TRUE(fs::is_regular_file(picture));
        EXPECT_EQ(shot.out.find("not on screen"), std::string::npos) << "Next was pressed: " << shot.out;
    } else {
        EXPECT_NE(shot.err.find("cannot write"), std::string::npos)
            << "only the picture may fail: " << shot.err;
    }
    EXPECT_EQ(Slurp(data_ / "prefs.json"), kStored);
    EXPECT_EQ(Files(data_), std::vector<std::string>{"prefs.json"}) << "no analytics either";
    EXPECT_TRUE(Files(tmp).empty()) << "nothing left in the temporary folder";
}

}  // namespace
