#include "race/GameProgressManager.h"

#include <algorithm>

#include "hamsters/Character.h"
#include "hamsters/PlayerController.h"
#include "platform/Analytics.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "screens/CutoutMaskUI_Manager.h"
#include "shared/RaceEvents.h"

namespace munch {

namespace {

// Stored numbers may come from an old or hand-edited store; stepping past the int range must not
// wrap round to the other end.
int32_t Stepped(int32_t value, int32_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(value) + by, INT32_MIN, INT32_MAX));
}

// Every load reads the active scene when the overlay has closed, which is still the race scene.
void LoadRelativeToActive(int offset) {
    SceneManager& scenes = Engine::Get().scenes();
    const int index = scenes.activeBuildIndex() + offset;
    if (index >= 0) scenes.LoadScene(index);
}

}  // namespace

// Only a win at the frontier unlocks anything; replaying an earlier level leaves the frontier where it is.
void GameProgressManager::UpdateUnlockedLevel() {
    if (currentLevel() == unlockedLevel()) unlockedLevel(Stepped(unlockedLevel(), 1));
}

void GameProgressManager::OnFirstFrame() {
    uiManager = Engine::Get().scenes().FindObjectOfType<CutoutMaskUI_Manager>();
}

void GameProgressManager::OnActivate() {
    subscriptions_.Subscribe(ScoreManagerEvents::OnGameEndEvent, this,
                             &GameProgressManager::OnGameEndEventListener);
}

void GameProgressManager::OnGameEndEventListener(const std::vector<Character*>& ranking) {
    const Character* winner = ranking.empty() ? nullptr : ranking.front();
    const Character* player = Engine::Get().scenes().FindObjectOfType<PlayerController>();
    if (winner && winner == player) {
        hasWon = true;
        Engine::Get().analytics().GameFinished(true, 1.0f);
        // Before the advance: the frontier moves only when the level just won was the frontier.
        UpdateUnlockedLevel();
        currentLevel(Stepped(currentLevel(), 1));
    } else {
        Engine::Get().analytics().GameFinished(false, 0.0f);
    }
    // The race's result goes to disk at the end of this frame, whatever the other listeners add.
    Engine::Get().prefs().RequestSave();
}

void GameProgressManager::CloseThen(std::function<void()> followUp) {
    if (uiManager)
        uiManager->OnCloseAction(std::move(followUp));
    else if (followUp)
        followUp();
}

// The win has already advanced the current level, so reloading the race plays the next one.
void GameProgressManager::ContinueNextLevel() {
    CloseThen([] { LoadRelativeToActive(0); });
}

void GameProgressManager::RetryLevel() {
    // Undo the win's advance so that the retry replays the level just won. A second tap before the
    // overlay has closed must not step back past it.
    if (hasWon && !winUndone_) {
        currentLevel(Stepped(currentLevel(), -1));
        winUndone_ = true;
    }
    CloseThen([] { LoadRelativeToActive(0); });
}

// The start menu stands right before the race scene in the build order.
void GameProgressManager::MainMenu() {
    CloseThen([] { LoadRelativeToActive(-1); });
}

}  // namespace munch
