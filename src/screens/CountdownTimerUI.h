// Shows the pre-race countdown's numbers, then "GO!!", then gets out of the way.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "platform/UI.h"

namespace munch {

class CountdownTimerUI : public Component {
    MUNCH_COMPONENT(CountdownTimerUI)
public:
    Ref<Text> countText;

    void OnActivate() override;
    void OnDeactivate() override;

    void OnCountdownTickListener(int32_t count);
    void OnCountdownEndListener();

private:
    Sequence HideAfterGo();
};

}  // namespace munch
