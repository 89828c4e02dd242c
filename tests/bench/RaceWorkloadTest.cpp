// The sized race the benchmarks time: the game must accept its level, its conveyors must start, and
// it must still be running after the longest stretch a benchmark runs it for, or the figures would
// be those of a refused or finished race.
#include <gtest/gtest.h>

#include "race/ScoreManager.h"
#include "support/RaceWorkload.h"

namespace munch {
namespace {

struct Case {
    RaceWorkloadSize size;
    std::size_t leaves;  // riding the conveyors
};

TEST(RaceWorkload, IsAcceptedStartsAndOutlastsFiveMinutesOfRace) {
    const Case cases[] = {
        {{4, 8, 4}, 4 * 8 * 4},
        {{1, 1, 1}, 1},
        // More leaves a vine than points on it: the extra ones have no place.
        {{2, 3, 20}, 2 * 3 * 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size.hamsters << " x " << c.size.vinesPerConveyor << " x " << c.size.leavesPerVine);
        RaceWorkload race(c.size);
        ASSERT_TRUE(race.ok()) << race.error();
        ASSERT_TRUE(race.RunUntilSteady(0.0));
        EXPECT_EQ(race.hamsters(), static_cast<std::size_t>(c.size.hamsters));
        EXPECT_EQ(race.leaves(), c.leaves);
        const long long atGo = race.totalScore();
        // peer_ours's longest: warm-up, five minutes of clock warm-up, timed frames.
        for (int frame = 0; frame < 600 + 5 * 60 * 60 + 600; ++frame) race.Frame();
        EXPECT_FALSE(ScoreManager::targetScoreReached);
        EXPECT_GT(race.totalScore(), atGo) << "nobody ate in five minutes";
    }
}

}  // namespace
}  // namespace munch
