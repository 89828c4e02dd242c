// The end-of-race panel: announces the result, gates the next-level button, and swaps in the panel.
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"

namespace munch {

class Character;
class UISlideAnimation;

class EndGameCanvas : public Component {
    MUNCH_COMPONENT(EndGameCanvas)
public:
    std::vector<Ref<UISlideAnimation>> enabledOnGameEnd;
    std::vector<Ref<UISlideAnimation>> disableOnGameEnd;
    Ref<Text> announcementText;
    Ref<Button> nextLevelButton;

    void OnActivate() override;

    void OnGameEndEventListener(const std::vector<Character*>& ranking);
    void OnWinnerBoosterEndListener();

private:
    Sequence ShowEndGamePanelDelay(float delay);

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
