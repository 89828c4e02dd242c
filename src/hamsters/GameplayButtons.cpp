#include "hamsters/GameplayButtons.h"

namespace munch {

// Touch-down rather than click: a lean has to start the moment the finger lands, not on release.
void GameplayButtons::OnActivate() {
    GlobalButtons::OnActivate();
    subscriptions_.Subscribe(button, &Button::onPointerDown, this, &GameplayButtons::OnPointerDown);
}

void GameplayButtons::OnPointerDown() {
    OnGameplayButtonPush.Raise(gameplayControlButton);
}

}  // namespace munch
