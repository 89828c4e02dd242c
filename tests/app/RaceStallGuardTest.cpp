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
    const ScoreManager* scores = nullptr;
    auto scored = [&] {
        int sum = 0;
        if (scores)
            for (const ScoreData& entry : scores->scoreDataList) sum += entry.score;
        return sum;
    };
    int lastScore = 0;
    double lastScoreAt = 0.0;
    for (int frame = 0; frame < 60 * 10; ++frame) {
        engine.Step(kFrame);
        if (!scores) scores = engine.scenes().FindObjectOfType<ScoreManager>();
        if (scored() != lastScore) {
            lastScore = scored();
            lastScoreAt = engine.time().gameTime;
        }
        ASSERT_EQ(guard.AfterFrame(engine), "");
    }
    ASSERT_FALSE(ScoreManager::targetScoreReached);
    ASSERT_NE(scores, nullptr);
    EXPECT_GT(scored(), 0) << "the hamsters eat while the conveyors run";
    // Then every conveyor stops: no leaf comes past any more, and soon nobody scores. A bite under way
    // may still land; the limit counts from the last score, whenever that was.
    const std::vector<VineController*> conveyors = engine.scenes().FindObjectsOfType<VineController>();
    ASSERT_FALSE(conveyors.empty());
    for (VineController* conveyor : conveyors) conveyor->StopAllSequences();

    std::string said;
    for (int frame = 0; said.empty() && frame < 60 * 2 * static_cast<int>(RaceStallGuard::kNoProgressSeconds);
         ++frame) {
        engine.Step(kFrame);
        if (scored() != lastScore) {
            lastScore = scored();
            lastScoreAt = engine.time().gameTime;
        }
        said = guard.AfterFrame(engine);
    }
    const double quietFor = engine.time().gameTime - lastScoreAt;
    EXPECT_GE(quietFor, RaceStallGuard::kNoProgressSeconds);
    // The guard looks twice a second.
    EXPECT_LE(quietFor, RaceStallGuard::kNoProgressSeconds + 1.0);
    const std::string level = std::string(MUNCH_SOURCE_ASSETS) + "/levels/level01.json";
    EXPECT_EQ(said, "the race on " + level + " made no progress in 120 s (no hamster scored); giving it up");
}

}  // namespace
}  // namespace munch
