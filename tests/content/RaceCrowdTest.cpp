// The race scene with more (or fewer) spawn points than the game's three: every opponent gets its own
// strip, far enough from its neighbours that no leaf is in another hamster's reach, and a race with
// none still runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "content/Content.h"
#include "content/RaceLayout.h"
#include "hamsters/AIController.h"
#include "hamsters/Character.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "vines/VineController.h"

using namespace munch;

namespace {

// Each scene test builds a complete engine with the source assets, loads the race scene with a
// chosen opponent count and then queries the live objects for controllers, positions and
// conveyors. Nothing is shared between tests, since each makes its own Race. The placement test
// needs no engine and calls the layout functions directly.
constexpr double kFrame = 1.0 / 60.0;

struct Race {
    Engine engine;
    explicit Race(int opponents) {
        ContentOptions options{MUNCH_SOURCE_ASSETS};
        options.raceOpponents = opponents;
        const auto error = RegisterContent(engine, options);
        // A constructor cannot use the ASSERT macros, which return from the function, so a
        // registration error is recorded as a failure and the load still goes ahead.
        if (error) ADD_FAILURE() << error->Message();
        engine.scenes().LoadScene(kRaceScene);
        engine.Step(kFrame);
    }
    // Covers the player as well as the opponents, so a race with 9 opponents gives 10 values.
    // Sorting makes the result independent of the order in which the scene lists its objects.
    std::vector<float> HamsterXs() {
        std::vector<float> xs;
        for (Character* c : engine.scenes().FindObjectsOfType<Character>())
            xs.push_back(c->node().position().x);
        std::sort(xs.begin(), xs.end());
        return xs;
    }
};

}  // namespace

TEST(RaceCrowd, TheGameRacesThreeOpponentsByDefault) {
    EXPECT_EQ(ContentOptions{}.raceOpponents, 3);
    Race race(ContentOptions{}.raceOpponents);
    EXPECT_EQ(race.engine.scenes().FindObjectsOfType<AIController>().size(), 3u);
    EXPECT_EQ(race.HamsterXs(), (std::vector<float>{-3.0f, 0.0f, 3.0f, 6.0f}));
}

TEST(RaceCrowd, ExtraSpawnPointsLineUpAtTheSameSpacingEachWithItsOwnConveyor) {
    Race race(9);
    EXPECT_EQ(race.engine.scenes().FindObjectsOfType<AIController>().size(), 9u);
    const std::vector<float> xs = race.HamsterXs();
    ASSERT_EQ(xs.size(), 10u);
    // The values are sorted, so checking adjacent pairs bounds the gap between any two hamsters.
    // The 1e-4 slack absorbs float rounding.
    for (std::size_t i = 1; i < xs.size(); ++i)
        EXPECT_GE(xs[i] - xs[i - 1], layout::kOpponentSpacing - 1e-4f)
            << "hamsters " << i - 1 << " and " << i;
    const auto conveyors = race.engine.scenes().FindObjectsOfType<VineController>();
    ASSERT_EQ(conveyors.size(), 10u);
    for (const VineController* c : conveyors) EXPECT_FALSE(c->spawnedVines.empty());
}

TEST(RaceCrowd, TheOpponentPlacesNeverFold) {
    static_assert(layout::OpponentX(0) == layout::kOpponentX[0]);
    static_assert(layout::OpponentX(2) == layout::kOpponentX[2]);
    static_assert(layout::OpponentX(3) == layout::kOpponentX[2] + layout::kOpponentSpacing);
    // A negative index clamps to the first place.
    EXPECT_EQ(layout::OpponentX(-5), layout::kOpponentX[0]);
    // No opponent stands on the player's strip at x = 0, and later ones keep climbing.
    for (int i = 0; i < 100; ++i) {
        // The absolute value is needed because one opponent stands left of the player, at x = -3.
        EXPECT_GE(std::fabs(layout::OpponentX(i)), layout::kOpponentSpacing - 1e-4f) << i;
        // Climbing is checked from index 3, which is compared with the last table entry.
        if (i > 2) {
            EXPECT_GT(layout::OpponentX(i), layout::OpponentX(i - 1));
        }
    }
}

TEST(RaceCrowd, ARaceWithoutOpponentsRunsItsCountdownAndConveyor) {
    Race race(-4);  // taken as none
    EXPECT_TRUE(race.engine.scenes().FindObjectsOfType<AIController>().empty());
    ASSERT_NE(race.engine.scenes().FindObjectOfType<PlayerController>(), nullptr);
    race.engine.StepSeconds(6.0);
    const auto conveyors = race.engine.scenes().FindObjectsOfType<VineController>();
    ASSERT_EQ(conveyors.size(), 1u);
    EXPECT_TRUE(conveyors.front()->countdownHasEnded);
}
