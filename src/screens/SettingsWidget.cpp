/*
 * Carries the widget's button calls to the stored settings, the drawers and the spins. Drawers and
 * spins are gathered once at creation, so toggles reach only those found then. A setting's
 * indicator is enabled while that setting is off.
 */
#include "screens/SettingsWidget.h"

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "screens/UISlideAnimation_Drawer.h"
#include "screens/UISpinAnimation.h"

namespace munch {

namespace {

template <class T>
std::vector<Ref<T>> CollectActive(const SceneObject& root) {
    // The search fills raw pointers, and the returned vector wraps each in a Ref that the loops
    // can test before use.
    std::vector<T*> found;
    root.GetComponentsInChildren<T>(found, false);
    return {found.begin(), found.end()};
}

}  // namespace

void SettingsWidget::OnCreate() {
    slideDrawers = CollectActive<UISlideAnimation_Drawer>(sceneObject());
    spinAnims = CollectActive<UISpinAnimation>(sceneObject());
    // No event here: whoever needs the settings at start reads them itself.
    if (vibrationDisabledIndicator) vibrationDisabledIndicator->enabled = !isVibrateActive();
    if (soundDisabledIndicator) soundDisabledIndicator->enabled = !isSoundActive();
}

void SettingsWidget::ToggleSettings() {
    // Flipped first, so the drawers follow the new state: from false, the first call opens them.
    isOpen = !isOpen;
    for (const Ref<UISpinAnimation>& spin : spinAnims)
        if (spin) spin->Spin();
    for (const Ref<UISlideAnimation_Drawer>& drawer : slideDrawers) {
        if (!drawer) continue;
        if (isOpen)
            drawer->Open();
        else
            drawer->Close();
    }
}

void SettingsWidget::ToggleVibration() {
    // Reading the setting back afterwards makes the indicator show what was stored.
    isVibrateActive(!isVibrateActive());
    if (vibrationDisabledIndicator) vibrationDisabledIndicator->enabled = !isVibrateActive();
}

void SettingsWidget::ToggleSound() {
    isSoundActive(!isSoundActive());
    if (soundDisabledIndicator) soundDisabledIndicator->enabled = !isSoundActive();
}

}  // namespace munch
