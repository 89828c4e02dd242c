/*
 * Turns the key presses of the current frame into presses on UI buttons, which are looked up
 * afresh on each call.
 */
#include "app/KeyboardControls.h"

#include "app/BackAction.h"
#include "app/ScreenButtons.h"
#include "content/Content.h"
#include "content/ScreenKit.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "shared/HamsterEvents.h"

namespace munch {

namespace {

// Sends a pointer down without a matching release; when no lean button is found, the key does
// nothing.
void Lean(Engine& engine, GameplayControlButton side) {
    if (Button* button = LeanButton(engine, side)) engine.ui().PointerDownButton(*button);
}

}  // namespace

void KeyboardControls::AfterFrame(Engine& engine) {
    const InputState& input = engine.input();
    if (input.KeyPressedThisFrame(Key::Left) || input.KeyPressedThisFrame(Key::A))
        Lean(engine, GameplayControlButton::LeftButton);
    if (input.KeyPressedThisFrame(Key::Right) || input.KeyPressedThisFrame(Key::D))
        Lean(engine, GameplayControlButton::RightButton);

    // The names are tried in order and the first click that ClickButton accepts ends the search,
    // so one key press clicks at most one button.
    if (input.KeyPressedThisFrame(Key::Enter) || input.KeyPressedThisFrame(Key::Space)) {
        // The one forward action on screen: next level after a win, retry after a loss, start in the menu.
        for (const char* name : {screens::kNextLevelButton, screens::kRetryButton, screens::kStartButton})
            if (Button* button = LiveButton(engine, name))
                if (engine.ui().ClickButton(*button)) break;
    }
    if (input.KeyPressedThisFrame(Key::Back)) PressBack(engine);
}

}  // namespace munch
