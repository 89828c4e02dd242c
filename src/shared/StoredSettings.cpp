/*
 * Reads and writes the switches and level numbers straight through the engine's prefs, with no
 * copy held here. Switches are kept as 1 or 0 and announce each write through
 * SettingsWidgetEvents. Levels are zero-based and announce nothing.
 */
#include "shared/StoredSettings.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Event.h"
#include "platform/Prefs.h"
#include "shared/ScreenEvents.h"

namespace munch {

namespace {

// Changing one of these strings leaves values saved under the old key unread, and the default
// applies instead.
constexpr const char* kVibrationKey = "Vibration";
constexpr const char* kSoundKey = "Sounds";
constexpr const char* kCurrentLevelKey = "currentLevel";
constexpr const char* kUnlockedLevelKey = "unlockedLevel";

bool ReadSwitch(const char* key) {
    // A missing key reads as on through the default of 1; a stored value other than 1 reads as
    // off.
    return Engine::Get().prefs().GetInt(key, 1) == 1;
}

// Listeners hear the new value while the store still holds the old one.
void WriteSwitch(const char* key, Event<bool>& changed, bool value) {
    // Raised on every write, even when the value is unchanged.
    if (!changed.empty()) changed.Raise(value);
    Engine::Get().prefs().SetInt(key, value ? 1 : 0);
}

}  // namespace

bool SettingsWidgetSettings::isVibrateActive() {
    return ReadSwitch(kVibrationKey);
}
void SettingsWidgetSettings::isVibrateActive(bool value) {
    WriteSwitch(kVibrationKey, SettingsWidgetEvents::OnVibrateToggle, value);
}
bool SettingsWidgetSettings::isSoundActive() {
    return ReadSwitch(kSoundKey);
}
void SettingsWidgetSettings::isSoundActive(bool value) {
    WriteSwitch(kSoundKey, SettingsWidgetEvents::OnSoundToggle, value);
}

// Past the last level is the race set-up's business: it plays the last one.
int32_t GameProgressManagerSettings::currentLevel() {
    // A stored -3 reads as 0, the same as a missing key.
    return std::max<int32_t>(Engine::Get().prefs().GetInt(kCurrentLevelKey, 0), 0);
}

void GameProgressManagerSettings::currentLevel(int32_t value) {
    Engine::Get().prefs().SetInt(kCurrentLevelKey, std::max<int32_t>(value, 0));
}

int32_t GameProgressManagerSettings::unlockedLevel() {
    return std::max<int32_t>(Engine::Get().prefs().GetInt(kUnlockedLevelKey, 0), 0);
}

void GameProgressManagerSettings::unlockedLevel(int32_t value) {
    // Stored as given, unlike currentLevel: -1 is kept as -1, and the getter returns it as 0.
    Engine::Get().prefs().SetInt(kUnlockedLevelKey, value);
}

}  // namespace munch
