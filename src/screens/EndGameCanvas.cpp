#include "screens/EndGameCanvas.h"

#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "screens/UISlideAnimation.h"
#include "shared/RaceEvents.h"
#include "shared/ScreenEvents.h"

namespace munch {

void EndGameCanvas::OnActivate() {
    subscriptions_.Subscribe(CutoutMaskUI_ManagerEvents::OnWinnerBoosterEndDelayDone, this,
                             &EndGameCanvas::OnWinnerBoosterEndListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnGameEndEvent, this,
                             &EndGameCanvas::OnGameEndEventListener);
}

void EndGameCanvas::OnGameEndEventListener(const std::vector<Character*>& ranking) {
    // Compared by scene object: the winner arrives as a Character, the player is found as its subclass.
    const PlayerController* player = Engine::Get().scenes().FindObjectOfType<PlayerController>();
    const Character* winner = ranking.empty() ? nullptr : ranking.front();
    // An empty ranking or a scene without a player counts as not winning, which leaves the button
    // locked.
    const bool playerWon = player && winner && &winner->sceneObject() == &player->sceneObject();
    if (announcementText)
        announcementText->text =
            playerWon ? "First Place! Next level is unlocked :D" : "Get first place to unlock next level :)";
    if (nextLevelButton) nextLevelButton->interactable = playerWon;
}

void EndGameCanvas::OnWinnerBoosterEndListener() {
    StartSequence(ShowEndGamePanelDelay(1.0f));
}

Sequence EndGameCanvas::ShowEndGamePanelDelay(float delay) {
    // Lets the overlay open a little on the ranking tower before the panel covers it.
    co_await WaitForSeconds(delay);
    for (const Ref<UISlideAnimation>& element : enabledOnGameEnd)
        if (element) element->sceneObject().SetActive(true);
    for (const Ref<UISlideAnimation>& element : disableOnGameEnd)
        if (element) element->SlideOut();
    // The player may well stop here: what the race earned is saved at this frame's end.
    Engine::Get().prefs().RequestSave();
}

}  // namespace munch
