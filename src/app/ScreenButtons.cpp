/*
 * Looks buttons up afresh on every call, by object name, by side or among a widget's children, and
 * gives null when the search finds none.
 */
#include "app/ScreenButtons.h"

#include "content/ScreenKit.h"
#include "hamsters/GameplayButtons.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "screens/SettingsWidget.h"

namespace munch {

Button* NamedButton(Engine& engine, const char* name) {
    Scene* scene = engine.scenes().activeScene();
    SceneObject* object = scene ? scene->FindObject(name) : nullptr;
    return object ? object->GetComponent<Button>() : nullptr;
}

Button* LiveButton(Engine& engine, const char* name) {
    Button* button = NamedButton(engine, name);
    // Both the button's own flag and its object's state in the hierarchy must hold; null from the
    // lookup passes through as null.
    return button && button->interactable && button->sceneObject().activeInHierarchy() ? button : nullptr;
}

Button* LeanButton(Engine& engine, GameplayControlButton side) {
    for (GameplayButtons* pad : engine.scenes().FindObjectsOfType<GameplayButtons>())
        if (pad->gameplayControlButton == side && pad->button) return pad->button.Get();
    return nullptr;
}

Button* SettingsGear(const SettingsWidget& widget) {
    // Only direct children are compared, and the first with the name decides, even if it has no
    // button.
    for (const auto& child : widget.sceneObject().childObjects())
        if (child->name() == screens::kSettingsGear) return child->GetComponent<Button>();
    return nullptr;
}

}  // namespace munch
