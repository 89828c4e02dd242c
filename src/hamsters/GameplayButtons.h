// The race's left and right buttons: report a push the moment the finger touches down.
#pragma once

#include "hamsters/GameplayControlButton.h"
#include "hamsters/GlobalButtons.h"
#include "platform/Event.h"

namespace munch {

class GameplayButtons : public GlobalButtons {
    MUNCH_COMPONENT(GameplayButtons)
public:
    GameplayControlButton gameplayControlButton = GameplayControlButton::LeftButton;
    static inline CallbackList<GameplayControlButton> OnGameplayButtonPush;

    void OnActivate() override;
    void ButtonPressListener() override {}
    void OnPointerDown();
};

}  // namespace munch
