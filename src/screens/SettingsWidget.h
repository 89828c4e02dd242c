// The settings control: folds its drawers in and out and switches the stored vibration and sound settings.
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/ClassEvent.h"
#include "platform/UI.h"

namespace munch {

class UISlideAnimation_Drawer;
class UISpinAnimation;

class SettingsWidget : public Component {
    MUNCH_COMPONENT(SettingsWidget)
public:
    Ref<Image> vibrationDisabledIndicator;
    Ref<Image> soundDisabledIndicator;
    std::vector<Ref<UISlideAnimation_Drawer>> slideDrawers;
    std::vector<Ref<UISpinAnimation>> spinAnims;
    bool isOpen = false;

    // Stored settings under "Vibration" and "Sounds": on when absent, and only a stored 1 means on.
    // Every get reads the preference store; every set raises its event first, then stores 1 or 0.
    static bool isVibrateActive();
    static void isVibrateActive(bool value);
    static bool isSoundActive();
    static void isSoundActive(bool value);

    static inline ClassEvent<bool> OnVibrateToggle{"SettingsWidget.OnVibrateToggle"};
    static inline ClassEvent<bool> OnSoundToggle{"SettingsWidget.OnSoundToggle"};

    void OnCreate() override;

    // Bound to the widget's buttons in the scenes.
    void ToggleSettings();
    void ToggleVibration();
    void ToggleSound();
};

}  // namespace munch
