// The stored settings that more than one subsystem reads, apart from the components that own them:
// every get reads the preference store, every set writes it. Each owner derives from its set, so
// SettingsWidget::isSoundActive() and GameProgressManager::currentLevel() read the same values.
#pragma once

#include <cstdint>

namespace munch {

struct SettingsWidgetSettings {
    // Stored under "Vibration" and "Sounds": on when absent, and only a stored 1 means on. Every set
    // raises its event (SettingsWidgetEvents) first, then stores 1 or 0.
    static bool isVibrateActive();
    static void isVibrateActive(bool value);
    static bool isSoundActive();
    static void isSoundActive(bool value);
};

struct GameProgressManagerSettings {
    // Levels count from 0; a negative stored level reads as the first.
    static int32_t currentLevel();
    static void currentLevel(int32_t value);  // stores max(value, 0)
    static int32_t unlockedLevel();
    static void unlockedLevel(int32_t value);
};

}  // namespace munch
