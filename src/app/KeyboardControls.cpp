#include "app/KeyboardControls.h"

#include "app/BackAction.h"
#include "content/Content.h"
#include "content/ScreenKit.h"
#include "hamsters/GameplayButtons.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/UI.h"

namespace munch {

namespace {

// The button on the loaded scene's object of this name, if it is on screen.
Button* ButtonNamed(Engine& engine, const char* name) {
    Scene* scene = engine.scenes().activeScene();
    SceneObject* object = scene ? scene->FindObject(name) : nullptr;
    if (!object || !object->activeInHierarchy()) return nullptr;
    Button* button = object->GetComponent<Button>();
    return button && button->interactable ? button : nullptr;
}

void Lean(Engine& engine, GameplayControlButton side) {
    for (GameplayButtons* pad : engine.scenes().FindObjectsOfType<GameplayButtons>())
        if (pad->gameplayControlButton == side && pad->button) engine.ui().PointerDownButton(*pad->button);
}

}  // namespace

void KeyboardControls::AfterFrame(Engine& engine) {
    const InputState& input = engine.input();
    if (input.KeyPressedThisFrame(Key::Left) || input.KeyPressedThisFrame(Key::A))
        Lean(engine, GameplayControlButton::LeftButton);
    if (input.KeyPressedThisFrame(Key::Right) || input.KeyPressedThisFrame(Key::D))
        Lean(engine, GameplayControlButton::RightButton);

    if (input.KeyPressedThisFrame(Key::Enter) || input.KeyPressedThisFrame(Key::Space)) {
        // The one forward action on screen: next level after a win, retry after a loss, start in the menu.
        for (const char* name : {screens::kNextLevelButton, screens::kRetryButton, screens::kStartButton})
            if (Button* button = ButtonNamed(engine, name))
                if (engine.ui().ClickButton(*button)) break;
    }
    if (input.KeyPressedThisFrame(Key::Back)) PressBack(engine);
}

}  // namespace munch
