// Runs the start menu: frame rate, the overlay opening, the menu-loaded announcement, the start button.
#pragma once

#include "platform/Component.h"
#include "shared/ScreenEvents.h"

namespace munch {

class CutoutMaskUI_Manager;

class StartScreenManager : public Component, public StartScreenManagerEvents {
    MUNCH_COMPONENT(StartScreenManager)
public:
    Ref<CutoutMaskUI_Manager> uiTransition;

    void OnCreate() override;
    void OnFirstFrame() override;

    // The start button's action.
    void StartGame();
};

}  // namespace munch
