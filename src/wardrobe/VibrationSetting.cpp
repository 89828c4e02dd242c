/*
 * Answers from the preference store at each call, keeping no copy.
 */
#include "wardrobe/VibrationSetting.h"

#include "platform/Engine.h"
#include "platform/Prefs.h"

namespace munch {

bool VibrationSetting::isVibrateActive() {
    return Engine::Get().prefs().GetInt("Vibration", 1) == 1;
}

}  // namespace munch
