#include "app/RaceStallGuard.h"

#include <cstdio>

#include "app/App.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/ScoreManager.h"

namespace munch {

std::string RaceStallGuard::AfterFrame(Engine& engine) {
    const double now = engine.time().gameTime;
    // Twice a second is often enough for a limit of minutes, and keeps the search off most frames.
    if (engine.time().frameCount % 30 != 0) return {};
    SceneManager& scenes = engine.scenes();
    const ScoreManager* scores = scenes.FindObjectOfType<ScoreManager>();
    if (!scores || ScoreManager::targetScoreReached) {
        // No race, or its end panel: nothing to wait for.
        scoreManager_ = nullptr;
        return {};
    }
    int64_t sum = 0;
    for (const ScoreData& entry : scores->scoreDataList) sum += entry.score;
    if (scores != scoreManager_ || sum != scoreSum_) {
        scoreManager_ = scores;
        scoreSum_ = sum;
        lastChange_ = now;
        return {};
    }
    if (now - lastChange_ < kNoProgressSeconds) return {};
    const std::string level = CurrentLevelFile(engine);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f", kNoProgressSeconds);
    scoreManager_ = nullptr;
    return "the race on " + level + " made no progress in " + seconds +
           " s (no hamster scored); giving it up";
}

}  // namespace munch
