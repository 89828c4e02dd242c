/*
 * Keeps two on/off settings in the preference store and drives the drawers that reveal them. The
 * widget caches no setting: the static accessors go to the store each time, so they work without
 * an instance, and the indicators are refreshed from what was stored. Only the open state and the
 * lists of animated children, gathered at creation, live in the widget.
 */
#include "screens/SettingsWidget.h"

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "screens/UISlideAnimation_Drawer.h"
#include "screens/UISpinAnimation.h"

namespace munch {

namespace {

constexpr const char* kVibrationKey = "Vibration";
constexpr const char* kSoundKey = "Sounds";

bool ReadSwitch(const char* key) {
    return Engine::Get().prefs().GetInt(key, 1) == 1;
}

// Listeners hear the new value while the store still holds the old one.
void WriteSwitch(const char* key, Event<bool>& changed, bool value) {
    if (!changed.Empty()) changed.Raise(value);
    Engine::Get().prefs().SetInt(key, value ? 1 : 0);
}

template <class T>
std::vector<Ref<T>> CollectActive(const SceneObject& root) {
    // The search fills raw pointers; building the result from that range turns each into a Ref,
    // which callers test before use.
    std::vector<T*> found;
    root.GetComponentsInChildren<T>(found, false);
    return {found.begin(), found.end()};
}

}  // namespace

bool SettingsWidget::isVibrateActive() {
    return ReadSwitch(kVibrationKey);
}
void SettingsWidget::isVibrateActive(bool value) {
    WriteSwitch(kVibrationKey, OnVibrateToggle, value);
}
bool SettingsWidget::isSoundActive() {
    return ReadSwitch(kSoundKey);
}
void SettingsWidget::isSoundActive(bool value) {
    WriteSwitch(kSoundKey, OnSoundToggle, value);
}

void SettingsWidget::OnCreate() {
    // Gathered once, so a drawer or spin added under the widget later is not driven by
    // ToggleSettings.
    slideDrawers = CollectActive<UISlideAnimation_Drawer>(sceneObject());
    spinAnims = CollectActive<UISpinAnimation>(sceneObject());
    // No event here: whoever needs the settings at start reads them itself.
    if (vibrationDisabledIndicator) vibrationDisabledIndicator->enabled = !isVibrateActive();
    if (soundDisabledIndicator) soundDisabledIndicator->enabled = !isSoundActive();
}

void SettingsWidget::ToggleSettings() {
    // Flipped before the loop so that each drawer follows the new state: the first press turns
    // false into true and opens them.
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
    // With 1 stored, this writes 0 and the indicator then appears. A stored 5 reads as off, so
    // toggling writes 1.
    isVibrateActive(!isVibrateActive());
    if (vibrationDisabledIndicator) vibrationDisabledIndicator->enabled = !isVibrateActive();
}

void SettingsWidget::ToggleSound() {
    isSoundActive(!isSoundActive());
    if (soundDisabledIndicator) soundDisabledIndicator->enabled = !isSoundActive();
}

}  // namespace munch
