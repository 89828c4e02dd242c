// The race flow's class-wide events, apart from their publishers: a subscriber includes this, not the
// conductor, the score keeper or the countdown. Each publisher derives from its family, so the events
// are also reached through it (ScoreManager::OnGameEndEvent is ScoreManagerEvents::OnGameEndEvent).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ClassEvent.h"
#include "platform/Event.h"

namespace munch {

class Character;

struct GameManagerEvents {
    static inline ClassEvent<> OnGameStart{"GameManager.OnGameStart"};
    static inline ClassEvent<float> OnUpdateGameDuration{"GameManager.OnUpdateGameDuration"};
};

struct ScoreManagerEvents {
    static inline ClassEvent<> OnTargetScoreReached{"ScoreManager.OnTargetScoreReached"};
    static inline ClassEvent<Character*, int32_t, int32_t> OnCharacterScoreUpdate{
        "ScoreManager.OnCharacterScoreUpdate"};
    static inline ClassEvent<const std::vector<Character*>&> OnGameEndEvent{"ScoreManager.OnGameEndEvent"};
};

struct CountdownTimerEvents {
    static inline ClassEvent<int32_t> OnCountdownTick{"CountdownTimer.OnCountdownTick"};
    static inline ClassEvent<> OnCountdownEnd{"CountdownTimer.OnCountdownEnd"};
};

// The two race-end events that the camera and the cutout overlay hand on to each other, with the
// operations that raise them.
struct EventManagerEvents {
    static inline ClassEvent<> OnGameEndBoosterEnd{"EventManager.OnGameEndBoosterEnd"};
    static inline ClassEvent<> OnAdmirationModeEnd{"EventManager.OnAdmirationModeEnd"};

    static void TriggerOnWinnerBoostEnd() {
        if (!OnGameEndBoosterEnd.empty()) OnGameEndBoosterEnd.Raise();
    }
    static void TriggerOnAdmirationModeEnd() {
        if (!OnAdmirationModeEnd.empty()) OnAdmirationModeEnd.Raise();
    }
};

struct FinishLineEvents {
    static inline CallbackList<> OnFinishEvent;
};

}  // namespace munch
