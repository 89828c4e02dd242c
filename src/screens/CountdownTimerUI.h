// Shows the pre-race countdown's numbers, then "GO!!", then gets out of the way; beeps each number and
// the start on its sound source while sounds are on.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/Audio.h"
#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"

namespace munch {

class CountdownTimerUI : public Component {
    MUNCH_COMPONENT(CountdownTimerUI)
public:
    Ref<Text> countText;
    // Best on an object of its own: this one switches itself off a second after "GO!!".
    Ref<SoundSource> audioSource;
    std::shared_ptr<SoundClip> tickSFX;  // each number
    std::shared_ptr<SoundClip> goSFX;    // the start

    void OnActivate() override;

    void OnCountdownTickListener(int32_t count);
    void OnCountdownEndListener();

private:
    void Beep(const std::shared_ptr<SoundClip>& clip);
    Sequence HideAfterGo();

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
