// The cutout overlay over the whole screen: opens and closes its holes, and runs the race-end sequence.
#pragma once

#include <functional>
#include <vector>

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "shared/ScreenEvents.h"

namespace munch {

class CutoutHole_UITransition;

class CutoutMaskUI_Manager : public Component, public CutoutMaskUI_ManagerEvents {
    MUNCH_COMPONENT(CutoutMaskUI_Manager)
public:
    std::vector<Ref<CutoutHole_UITransition>> cutouts;

    void OnActivate() override;

    void SetOpen();
    void SetClose();
    // Opens every hole; `action` runs once, when hole 0 has opened.
    void OnOpenAction(std::function<void()> action = {});
    // Closes every hole; `action` runs once, when hole 0 has closed.
    void OnCloseAction(std::function<void()> action = {});

    void OnGameStartListener();
    void OnAdmirationModeEndListener();

private:
    void ForEachHole(bool open, std::function<void()> action);
    void BoosterEndStep();
    Sequence AdmirationModeEndDelay();
    Sequence WinnerBoostEndDelay(float delay);

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
