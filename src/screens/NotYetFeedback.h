// A race button that says "not yet": a press the hamster cannot take (a bite still under way, or a
// stun) makes the button shake and dim for a moment, so the player learns to wait for the bite to
// finish. A press that starts a lean, and every press once the race is won, shows nothing.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"
#include "shared/GameplayControlButton.h"

namespace munch {

class GameplayButtons;
class LaneSwitcher;

class NotYetFeedback : public Component {
    MUNCH_COMPONENT(NotYetFeedback)
public:
    // The lanes of the hamster the button drives.
    Ref<LaneSwitcher> laneSwitcher;
    // The button, its rectangle and its image; found on the parent object on creation when unset.
    Ref<GameplayButtons> button;
    Ref<UIRect> rect;
    Ref<Image> image;
    float duration = 0.35f;
    // Canvas units either way at the start of the shake.
    float shake = 22.0f;
    // The share of its brightness the button keeps at the start.
    float dim = 0.55f;

    // Refused presses shown so far, and whether one is showing now.
    int refusals() const { return refusals_; }
    bool showing() const { return age_ >= 0.0f; }
    // The shake's offset from the button's place now, in canvas units.
    float offset() const { return offset_; }

    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnFrame() override;

    void OnGameplayButtonPushListener(GameplayControlButton which);
    void SwitchLaneEventLocalListener(bool switching);

private:
    void Refused();
    void Apply(float offset, float brightness);
    void Stop();

    int64_t pushFrame_ = -1;
    int64_t leanFrame_ = -1;
    bool pending_ = false;
    float age_ = -1.0f;
    float offset_ = 0.0f;
    float place_ = 0.0f;  // the button's own x while it shakes
    Color rest_{1.0f};
    int refusals_ = 0;

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
