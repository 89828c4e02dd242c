// The player's-eye bot run as the program: it sees only the drawn frames and taps the arrows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/RunProgram.h"
#include "support/OffscreenSkip.h"
#include "support/ScratchDir.h"

namespace {

using munch::testing::RunProgram;

class EyesBotProgram : public ::testing::Test {
protected:
    void SetUp() override { MUNCH_SKIP_WITHOUT_OFFSCREEN(); }
    munch::testing::ScratchDir dir_{"eyes"};
};

// A person who leans towards the leaves they see wins the first level: the bot does exactly that,
// from the pixels, a quarter second behind the picture.
TEST_F(EyesBotProgram, WinsTheFirstLevelFromWhatIsDrawn) {
    const munch::testing::ProgramResult r = RunProgram(
        "--autoplay-eyes --reaction 0.25 --level 1 --seed 3 --data-dir '" + dir_.path().string() + "'",
        dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("race 1: level 1 (level01)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("you win"), std::string::npos) << r.out;
    // A level given on the command line races on a copy of the store: nothing was written.
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "prefs.json"));
}

// What the bot sees must be the same picture in every run of the same race: a frame of the same moment
// is the same file, sparkles and crumbs included.
TEST_F(EyesBotProgram, TheSameMomentDrawsTheSamePictureInEveryRun) {
    std::string pictures[2];
    for (int run = 0; run < 2; ++run) {
        const std::filesystem::path png = dir_.path() / ("moment" + std::to_string(run) + ".png");
        const munch::testing::ProgramResult r =
            RunProgram("--screenshot '" + png.string() +
                           "' --scene 2 --level 2 --seed 4 --at 12 --data-dir '" + dir_.path().string() + "'",
                       dir_.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        pictures[run] = munch::testing::Slurp(png);
        ASSERT_FALSE(pictures[run].empty());
    }
    EXPECT_TRUE(pictures[0] == pictures[1]) << "two runs drew the same moment differently";
}

}  // namespace

namespace {

// Options the bot cannot play with stop the program with a message before anything starts.
TEST(EyesBotOptions, AreRefusedWithAClearMessage) {
    munch::testing::ScratchDir dir{"eyes-options"};
    struct Case {
        const char* args;
        const char* says;
    };
    for (const Case& c :
         {Case{"--autoplay-eyes --autoplay", "pick one"}, Case{"--autoplay-eyes --reaction -1", "reaction"},
          Case{"--autoplay-eyes --reaction 3", "reaction"},
          Case{"--autoplay-eyes --reaction soon", "reaction"},
          Case{"--autoplay-eyes --reaction nan", "reaction"},
          Case{"--headless --race --reaction 0.3", "--autoplay-eyes"}}) {
        const munch::testing::ProgramResult r =
            RunProgram(std::string(c.args) + " --data-dir '" + dir.path().string() + "'", dir.path());
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.args;
    }
}

}  // namespace
