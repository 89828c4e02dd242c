// Keeps the race's scores, ends the race on the eat that reaches the target, and ranks the hamsters.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Subscriptions.h"
#include "shared/FoodTypes.h"
#include "shared/RaceEvents.h"

namespace munch {

class Character;
class Scorecard;

// One registered hamster. Weak handles, since the list lives as long as the race scene and the
// hamsters and cards are scene objects of their own. Copying needs Character and Scorecard complete.
struct ScoreData {
    Ref<Character> character;
    Ref<Scorecard> scoreCard;
    int32_t score = 0;
};

class ScoreManager : public Component, public ScoreManagerEvents {
    MUNCH_COMPONENT(ScoreManager)
public:
    std::vector<ScoreData> scoreDataList;
    int32_t targetScore = 20;
    static inline bool targetScoreReached = false;

    void Initialize(int32_t score) { targetScore = score; }
    void AddNewCharacter(Character* character, Scorecard* scoreCard);

    void OnActivate() override;
    void OnGameStartListener();
    void OnEatEventListener(Character* character, FoodAttributes foodAttributes);

private:
    // Index of the first entry of this hamster, or -1.
    std::ptrdiff_t IndexOf(const Character* character) const;

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
