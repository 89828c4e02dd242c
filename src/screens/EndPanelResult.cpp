/*
 * Turns the final ranking and the change in the purse into the end panel's headline, faces and
 * coin count. The race start records the purse, and the game end sets the place and faces and then
 * starts the count. That count waits for the panel to become active, so its time isn't spent while
 * the panel is hidden.
 */
#include "screens/EndPanelResult.h"

#include <algorithm>
#include <cmath>

#include "hamsters/Character.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "screens/CuteFaces.h"
#include "shared/RaceEvents.h"
#include "wardrobe/CoinManager.h"

namespace munch {

std::string EndPanelResult::Ordinal(int32_t n) {
    const int32_t lastTwo = n % 100;
    const char* suffix = "th";
    // The teens keep "th" whatever their last digit: 112 leaves 12 and gives "112th", while 22
    // goes on to the switch and gives "22nd".
    if (lastTwo < 11 || lastTwo > 13) {
        switch (n % 10) {
            case 1:
                suffix = "st";
                break;
            case 2:
                suffix = "nd";
                break;
            case 3:
                suffix = "rd";
                break;
            default:
                break;
        }
    }
    return std::to_string(n) + suffix;
}

void EndPanelResult::OnActivate() {
    subscriptions_.Subscribe(GameManagerEvents::OnGameStart, this, &EndPanelResult::OnGameStartListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnGameEndEvent, this,
                             &EndPanelResult::OnGameEndEventListener);
}

int32_t EndPanelResult::coinsEarned() const {
    // Before a start is recorded the difference would be the whole purse, so it counts as 0; a
    // purse that shrank since the start also gives 0.
    return started_ ? std::max(CoinManager::coinCount() - coinsAtStart_, 0) : 0;
}

void EndPanelResult::OnGameStartListener() {
    coinsAtStart_ = CoinManager::coinCount();
    started_ = true;
}

void EndPanelResult::OnGameEndEventListener(const std::vector<Character*>& ranking) {
    const PlayerController* player = Engine::Get().scenes().FindObjectOfType<PlayerController>();
    place = 0;
    // A player missing from the ranking leaves place at 0, which gives an empty headline and the
    // loss faces.
    for (std::size_t i = 0; i < ranking.size(); ++i)
        if (player && ranking[i] && &ranking[i]->sceneObject() == &player->sceneObject())
            place = static_cast<int32_t>(i) + 1;
    const bool won = place == 1;
    if (placeText) placeText->text = place > 0 ? Ordinal(place) : std::string();
    if (faceImage) faceImage->sprite = won ? winFace : lossFace;
    if (facesBanner) {
        const std::vector<std::string>& faces = won ? winBannerFaces : lossBannerFaces;
        // An empty list leaves the banner's current faces alone. Otherwise the first face is set
        // directly, without waiting for the banner's next cycle.
        if (!faces.empty()) {
            facesBanner->cuteFaceSprites = faces;
            if (facesBanner->image) facesBanner->image->sprite = faces.front();
        }
    }
    // Text and coinsShown are reset together because the count rewrites the text only when the
    // number differs; a race that earned nothing keeps this "+0".
    if (coinsText) coinsText->text = "+0";
    coinsShown = 0;
    StartSequence(CountUpCoins());
}

// The coins of the winning bite may reach the purse after the ranking is known, so the count reads
// the purse as it goes and ends on what the race earned.
Sequence EndPanelResult::CountUpCoins() {
    while (!panel || !panel->activeInHierarchy()) co_await NextFrame();
    const double begin = Time::time();
    for (;;) {
        // A duration of zero or less skips the division and finishes at once. Halfway through, 25
        // earned coins show as 12; from t = 1 the exact total is used.
        const double t = countUpSeconds > 0.0f ? (Time::time() - begin) / countUpSeconds : 1.0;
        const int32_t earned = coinsEarned();
        const int32_t shown =
            t >= 1.0 ? earned : static_cast<int32_t>(std::floor(static_cast<double>(earned) * t));
        // The text changes a few times a second at most; the frames between leave it as it is.
        if (coinsText && shown != coinsShown) coinsText->text = "+" + std::to_string(shown);
        coinsShown = shown;
        if (t >= 1.0) co_return;
        co_await NextFrame();
    }
}

}  // namespace munch
