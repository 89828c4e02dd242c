// Runs the start menu: frame rate, the overlay opening, the menu-loaded announcement, the start button.
#pragma once

#include "platform/Component.h"
#include "platform/ClassEvent.h"

namespace munch {

class CutoutMaskUI_Manager;

class StartScreenManager : public Component {
    MUNCH_COMPONENT(StartScreenManager)
public:
    Ref<CutoutMaskUI_Manager> uiTransition;

    static inline ClassEvent<> OnStartMenuLoadEvent{"StartScreenManager.OnStartMenuLoadEvent"};

    void OnCreate() override;
    void OnFirstFrame() override;

    // The start button's action.
    void StartGame();
};

}  // namespace munch
