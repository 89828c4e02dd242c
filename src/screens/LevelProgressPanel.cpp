#include "screens/LevelProgressPanel.h"

#include <string>

#include "hamsters/Character.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "screens/UISlideAnimation.h"
#include "shared/RaceEvents.h"
#include "shared/StoredSettings.h"

namespace munch {

void LevelProgressPanel::OnCreate() {
    playerController = Engine::Get().scenes().FindObjectOfType<PlayerController>();
    uiSlideAnimation = GetComponent<UISlideAnimation>();
}

void LevelProgressPanel::OnActivate() {
    subscriptions_.Subscribe(ScoreManagerEvents::OnCharacterScoreUpdate, this,
                             &LevelProgressPanel::OnCharacterScoreUpdateListener);
    // Widened so that a stored level at the int limit still reads as the next number.
    const int64_t shown = static_cast<int64_t>(GameProgressManagerSettings::currentLevel()) + 1;
    if (levelText) levelText->text = "Level " + std::to_string(shown);
    subscriptions_.Subscribe(ScoreManagerEvents::OnTargetScoreReached, this,
                             &LevelProgressPanel::OnTargetScoreReachedListener);
}

void LevelProgressPanel::OnCharacterScoreUpdateListener(Character* character, int32_t score,
                                                        int32_t targetScore) {
    // Every hamster's bites come through here; the bar is the player's alone.
    if (!character || !playerController || &character->sceneObject() != &playerController->sceneObject())
        return;
    // The winning bite arrives after the slide-out has begun and may overshoot; the slider clamps it.
    if (progressSlider) progressSlider->SetValue(static_cast<float>(score) / static_cast<float>(targetScore));
}

void LevelProgressPanel::OnTargetScoreReachedListener() {
    if (uiSlideAnimation) uiSlideAnimation->SlideOut();
    for (const Ref<UISlideAnimation>& item : showOnLevelComplete)
        if (item) item->sceneObject().SetActive(true);
}

}  // namespace munch
