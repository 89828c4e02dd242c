// The player's place in the level sequence across runs, and the end panel's three actions.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "shared/StoredSettings.h"

namespace munch {

class Character;
class CutoutMaskUI_Manager;

class GameProgressManager : public Component, public GameProgressManagerSettings {
    MUNCH_COMPONENT(GameProgressManager)
public:
    Ref<CutoutMaskUI_Manager> uiManager;
    bool hasWon = false;

    static void UpdateUnlockedLevel();

    void OnFirstFrame() override;
    void OnActivate() override;
    void OnGameEndEventListener(const std::vector<Character*>& ranking);

    void ContinueNextLevel();
    void RetryLevel();
    void MainMenu();

private:
    // A retry undoes the win's advance once, however often it is tapped before the overlay closes.
    bool winUndone_ = false;

    // Closes the overlay, then runs `followUp`; at once when the scene has no overlay.
    void CloseThen(std::function<void()> followUp);

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
