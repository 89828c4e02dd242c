// The race's left and right buttons: report a push the moment the finger touches down.
#pragma once

#include "hamsters/GlobalButtons.h"
#include "shared/GameplayControlButton.h"
#include "shared/HamsterEvents.h"

namespace munch {

class GameplayButtons : public GlobalButtons, public GameplayButtonsEvents {
    MUNCH_COMPONENT(GameplayButtons)
public:
    GameplayControlButton gameplayControlButton = GameplayControlButton::LeftButton;

    void OnActivate() override;
    void ButtonPressListener() override {}
    void OnPointerDown();
};

}  // namespace munch
