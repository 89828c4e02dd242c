// The screens' class-wide events, apart from the screens that raise them.
#pragma once

#include "platform/ClassEvent.h"

namespace munch {

// OnGameEndBoosterEnd here is a separate list from the one in EventManagerEvents; subscribing to
// one does not hear the other.
struct CutoutMaskUI_ManagerEvents {
    static inline ClassEvent<> OnGameEndBoosterEnd{"CutoutMaskUI_Manager.OnGameEndBoosterEnd"};
    static inline ClassEvent<> OnWinnerBoosterEndDelayDone{
        "CutoutMaskUI_Manager.OnWinnerBoosterEndDelayDone"};
};

struct StartScreenManagerEvents {
    static inline ClassEvent<> OnStartMenuLoadEvent{"StartScreenManager.OnStartMenuLoadEvent"};
};

// Raised before the value is stored, so listeners must use the argument: true for on, false for
// off.
struct SettingsWidgetEvents {
    static inline ClassEvent<bool> OnVibrateToggle{"SettingsWidget.OnVibrateToggle"};
    static inline ClassEvent<bool> OnSoundToggle{"SettingsWidget.OnSoundToggle"};
};

}  // namespace munch
