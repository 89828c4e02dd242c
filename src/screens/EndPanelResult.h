// What the end panel says about the player's own race besides its announcement: the place the
// player finished in as a headline ("1st", "2nd", ...), the coins the race earned counting up once the
// panel is on the screen, and faces that match the result (the panel's own and the banner's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"

namespace munch {

class Character;
class CuteFaces;

class EndPanelResult : public Component {
    MUNCH_COMPONENT(EndPanelResult)
public:
    Ref<Text> placeText;
    Ref<Text> coinsText;
    Ref<Image> faceImage;
    // Counted up while this object is on the screen; nothing is counted before it first is.
    Ref<SceneObject> panel;
    float countUpSeconds = 1.0f;
    std::string winFace;
    std::string lossFace;
    // The faces banner of the race's end cycles through the list that matches the result.
    Ref<CuteFaces> facesBanner;
    std::vector<std::string> winBannerFaces;
    std::vector<std::string> lossBannerFaces;

    // The place the player finished in, from 1, and whether that is a win; 0 before the race ended.
    int32_t place = 0;
    // The coins the race has earned so far, and what the count shows now.
    int32_t coinsEarned() const;
    int32_t coinsShown = 0;

    // "1st", "2nd", "3rd", "4th", ... "11th", "12th", "13th", "21st".
    static std::string Ordinal(int32_t n);

    void OnActivate() override;

    void OnGameStartListener();
    void OnGameEndEventListener(const std::vector<Character*>& ranking);

private:
    Sequence CountUpCoins();
    int32_t coinsAtStart_ = 0;
    bool started_ = false;

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
