// A second start action for the menu's bindings: covers the screen with the overlay and nothing more.
#pragma once

#include "platform/Component.h"

namespace munch {

class CutoutMaskUI_Manager;

class MainMenuManager : public Component {
    MUNCH_COMPONENT(MainMenuManager)
public:
    Ref<CutoutMaskUI_Manager> cutoutManager;

    void StartGame();
};

}  // namespace munch
