// Tells the player which hamster is theirs: a "YOU" tag under it in the race (clear of the leaves
// coming in and of the points popping up over it), and over its head once it stands on the podium.
#pragma once

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"

namespace munch {

class PlayerMarker : public Component {
    MUNCH_COMPONENT(PlayerMarker)
public:
    // World-space canvases, shown through their enabled flags.
    Ref<Canvas> raceTag;
    Ref<Canvas> podiumTag;

    bool onPodium() const { return onPodium_; }

    void OnCreate() override;
    void OnActivate() override;

    void OnGameStartListener();
    void OnGameEndBoosterEndListener();

private:
    void Show();
    bool racing_ = false;
    bool onPodium_ = false;

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
