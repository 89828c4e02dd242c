// The settings control: folds its drawers in and out and switches the stored vibration and sound settings.
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/UI.h"
#include "shared/ScreenEvents.h"
#include "shared/StoredSettings.h"

namespace munch {

class UISlideAnimation_Drawer;
class UISpinAnimation;

class SettingsWidget : public Component, public SettingsWidgetEvents, public SettingsWidgetSettings {
    MUNCH_COMPONENT(SettingsWidget)
public:
    Ref<Image> vibrationDisabledIndicator;
    Ref<Image> soundDisabledIndicator;
    std::vector<Ref<UISlideAnimation_Drawer>> slideDrawers;
    std::vector<Ref<UISpinAnimation>> spinAnims;
    bool isOpen = false;

    void OnCreate() override;

    // Bound to the widget's buttons in the scenes.
    void ToggleSettings();
    void ToggleVibration();
    void ToggleSound();
};

}  // namespace munch
