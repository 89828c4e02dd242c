// A race that stops making progress is given up with a line naming its level file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RaceStallGuard.h"
#include "content/Content.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/ScoreManager.h"
#include "vines/VineController.h"

namespace munch {
namespace {

constexpr double kFrame = 1.0 / 60.0;

TEST(RaceStallGuard, ARaceWhoseConveyorsStopIsGivenUpNamingTheLevelFile) {
    EngineConfig config;
    config.seed = 5;
    Engine engine(config);
    ASSERT_FALSE(RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS}));
    engine.scenes().LoadScene(kRaceScene);
    RaceStallGuard guard;

    // The race runs for a while with nothing to give up.
    for (int frame = 0; frame < 60 * 10; ++frame) {
        engine.Step(kFrame);
        ASSERT_EQ(guard.AfterFrame(engine), "");
    }
    ASSERT_FALSE(ScoreManager::targetScoreReached);
    const ScoreManager* scores = engine.scenes().FindObjectOfType<ScoreManager>();
    ASSERT_NE(scores, nullptr);
    int scored = 0;
    for (const ScoreData& entry : scores->scoreDataList) scored += entry.score;
    EXPECT_GT(scored, 0) << "the hamsters eat while the conveyors run";
    // Then every conveyor stops: no leaf comes past any more, and nobody scores.
    const std::vector<VineController*> conveyors = engine.scenes().FindObjectsOfType<VineController>();
    ASSERT_FALSE(conveyors.empty());
    for (VineController* conveyor : conveyors) conveyor->StopAllSequences();

    std::string said;
    double stoppedFor = 0.0;
    while (said.empty() && stoppedFor < 2.0 * RaceStallGuard::kNoProgressSeconds) {
        engine.Step(kFrame);
        stoppedFor += kFrame;
        said = guard.AfterFrame(engine);
    }
    EXPECT_GE(stoppedFor, RaceStallGuard::kNoProgressSeconds - 1.0);
    EXPECT_LE(stoppedFor, RaceStallGuard::kNoProgressSeconds + 5.0);
    const std::string level = std::string(MUNCH_SOURCE_ASSETS) + "/levels/level01.json";
    EXPECT_EQ(said, "the race on " + level + " made no progress in 120 s (no hamster scored); giving it up");
}

}  // namespace
}  // namespace munch
