// The race HUD's level number and the player's progress bar; slides away when the race is won.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"

namespace munch {

class Character;
class PlayerController;
class UISlideAnimation;

class LevelProgressPanel : public Component {
    MUNCH_COMPONENT(LevelProgressPanel)
public:
    Ref<Text> levelText;
    Ref<Slider> progressSlider;
    std::vector<Ref<UISlideAnimation>> showOnLevelComplete;
    Ref<PlayerController> playerController;
    Ref<UISlideAnimation> uiSlideAnimation;

    void OnCreate() override;
    void OnActivate() override;

    void OnCharacterScoreUpdateListener(Character* character, int32_t score, int32_t targetScore);
    void OnTargetScoreReachedListener();

private:
    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
