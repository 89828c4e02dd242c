#include "race/ScoreManager.h"

#include <algorithm>

#include "hamsters/Character.h"
#include "race/Scorecard.h"
#include "shared/HamsterEvents.h"
#include "shared/RaceEvents.h"

namespace munch {

void ScoreManager::AddNewCharacter(Character* character, Scorecard* scoreCard) {
    if (!character) return;
    // The card shows the hamster's root object name: opponents are named on their root when spawned.
    if (scoreCard) scoreCard->Initialize(character->node().root().sceneObject().name());
    scoreDataList.push_back(ScoreData{Ref<Character>(character), Ref<Scorecard>(scoreCard), 0});
}

void ScoreManager::OnActivate() {
    subscriptions_.Subscribe(EatControllerEvents::OnEatEvent, this, &ScoreManager::OnEatEventListener);
    subscriptions_.Subscribe(GameManagerEvents::OnGameStart, this, &ScoreManager::OnGameStartListener);
}

// The flag is class-wide and survives the previous race's scene, so each race clears it at its start.
void ScoreManager::OnGameStartListener() {
    targetScoreReached = false;
}

std::ptrdiff_t ScoreManager::IndexOf(const Character* character) const {
    for (std::size_t i = 0; i < scoreDataList.size(); ++i)
        if (scoreDataList[i].character.Get() == character) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void ScoreManager::OnEatEventListener(Character* character, FoodAttributes foodAttributes) {
    if (targetScoreReached) return;
    // A hamster that never signed up for this race has no score to keep.
    if (!character) return;
    const std::ptrdiff_t at = IndexOf(character);
    if (at < 0) return;

    const ScoreData entry = scoreDataList[static_cast<std::size_t>(at)];
    // Widened so that a corrupt or extreme item cannot overflow; a score pinned at the bounds is
    // still a score.
    const int64_t sum = static_cast<int64_t>(entry.score) + foodAttributes.foodScoreCount;
    const int32_t newScore = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));

    const bool reached = newScore >= targetScore;
    // Raised before the card and the list change: the race-end listeners (vines, lanes, inflation)
    // must freeze the race before anyone sees the winning score.
    if (reached) {
        targetScoreReached = true;
        if (!OnTargetScoreReached.empty()) OnTargetScoreReached.Raise();
    }

    if (entry.scoreCard) entry.scoreCard->SetScore(newScore);
    if (!OnCharacterScoreUpdate.empty()) OnCharacterScoreUpdate.Raise(character, newScore, targetScore);

    // Looked up anew: the score listeners have run since the first look-up.
    const std::ptrdiff_t again = IndexOf(character);
    if (again >= 0) scoreDataList[static_cast<std::size_t>(again)].score = newScore;

    if (!reached) return;
    // Stable: equal scores keep registration order (the player first, then the spawn points in order).
    std::stable_sort(scoreDataList.begin(), scoreDataList.end(),
                     [](const ScoreData& a, const ScoreData& b) { return a.score > b.score; });
    std::vector<Character*> ranking;
    ranking.reserve(scoreDataList.size());
    for (const ScoreData& data : scoreDataList)
        if (Character* hamster = data.character.Get()) ranking.push_back(hamster);
    if (!OnGameEndEvent.empty()) OnGameEndEvent.Raise(ranking);
}

}  // namespace munch
