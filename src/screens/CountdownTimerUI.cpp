#include "screens/CountdownTimerUI.h"

#include <string>

#include "shared/RaceEvents.h"
#include "shared/StoredSettings.h"

namespace munch {

namespace {
constexpr double kGoShownSeconds = 1.0;
}  // namespace

void CountdownTimerUI::OnActivate() {
    subscriptions_.Subscribe(CountdownTimerEvents::OnCountdownTick, this,
                             &CountdownTimerUI::OnCountdownTickListener);
    subscriptions_.Subscribe(CountdownTimerEvents::OnCountdownEnd, this,
                             &CountdownTimerUI::OnCountdownEndListener);
}

void CountdownTimerUI::OnCountdownTickListener(int32_t count) {
    if (countText) countText->text = std::to_string(count);
    Beep(tickSFX);
}

void CountdownTimerUI::OnCountdownEndListener() {
    if (countText) countText->text = "GO!!";
    Beep(goSFX);
    StartSequence(HideAfterGo());
}

// The setting is read at every beep: the player may have switched sounds off in the menu just before.
void CountdownTimerUI::Beep(const std::shared_ptr<SoundClip>& clip) {
    if (!audioSource || !clip || !SettingsWidgetSettings::isSoundActive()) return;
    audioSource->clip = clip;
    audioSource->Play();
}

// Game seconds, like the countdown itself: a paused start keeps "GO!!" up.
Sequence CountdownTimerUI::HideAfterGo() {
    co_await WaitForSeconds(kGoShownSeconds);
    sceneObject().SetActive(false);
}

}  // namespace munch
