/*
 * Records the key moments and the outcome of a race by listening to game events, without steering
 * anything. OnActivate subscribes the handlers; the start event stores the time, level and target
 * score, the countdown's end stores the go time, and the end event stores the ranking. When pacing
 * is watched, OnFrame also looks for the first moment after the go at which a leaf comes within
 * the player's reach. Repeated events do not overwrite the first go, ending or ceremony time.
 */
#include "app/RaceWatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/RaceLayout.h"
#include "hamsters/Character.h"
#include "hamsters/LaneSwitcher.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Rendering.h"
#include "platform/Time.h"
#include "race/GameManager.h"
#include "race/ScoreManager.h"
#include "screens/CutoutHole_UITransition.h"
#include "screens/CutoutMaskUI_Manager.h"
#include "shared/RaceEvents.h"
#include "shared/ScreenEvents.h"
#include "shared/StoredSettings.h"
#include "vines/Leaf.h"
#include "vines/VineController.h"

namespace munch {

void RaceWatch::OnActivate() {
    subscriptions_.Subscribe(GameManagerEvents::OnGameStart, this, &RaceWatch::OnGameStart);
    subscriptions_.Subscribe(CountdownTimerEvents::OnCountdownEnd, this, &RaceWatch::OnCountdownEnd);
    subscriptions_.Subscribe(ScoreManagerEvents::OnGameEndEvent, this, &RaceWatch::OnGameEnd);
    subscriptions_.Subscribe(CutoutMaskUI_ManagerEvents::OnWinnerBoosterEndDelayDone, this,
                             &RaceWatch::OnCeremonyDelayDone);
}

// Each ceremony is counted, but only the first sets the time.
void RaceWatch::OnCeremonyDelayDone() {
    if (++ceremonies == 1) ceremonyTime = Time::time();
}

// False until a ceremony's delay has ended. After that, a missing overlay or missing first hole
// answers true, so a caller waiting for the opening is not held up by one that cannot be checked.
bool RaceWatch::overlayOpen() const {
    if (ceremonies == 0) return false;
    const CutoutMaskUI_Manager* overlay = Engine::Get().scenes().FindObjectOfType<CutoutMaskUI_Manager>();
    if (!overlay || overlay->cutouts.empty() || !overlay->cutouts.front()) return true;
    const CutoutHole_UITransition& hole = *overlay->cutouts.front();
    // Hole 0's opening is the one the overlay's follow-ups wait for; it stands open once that is done.
    return hole.rectTransform && hole.standingOpen();
}

// A negative goTime means the go has not happened yet; OnFrame depends on that too.
void RaceWatch::OnCountdownEnd() {
    if (goTime < 0.0) goTime = Time::time();
}

// A leaf is in reach when the mouth's capsule, leaned into the leaf's lane, would touch it: its
// centre within the leaf's radius of the capsule's segment along the conveyor.
void RaceWatch::OnFrame() {
    // Once firstReachTime is set the scan stops for good. playerRig_ stays null when the start
    // found no lane switcher, and then nothing is measured.
    if (!watchPacing || goTime < 0.0 || firstReachTime >= 0.0 || ended() || !playerRig_) return;
    // Only distance along z is compared, so leaves of either lane count. Were the radius 0.3 and
    // the mouth 0.4 long, reach would be 0.5, and a leaf at z 2.4 would count for a mouth at z
    // 2.0.
    const float reach = layout::kLeafRadius + 0.5f * layout::kMouthLength;
    const float mouthZ = playerRig_->position().z;
    for (const Ref<Leaf>& leaf : playerLeaves_) {
        if (!leaf || !leaf->sceneObject().activeInHierarchy()) continue;
        const MeshRenderer* picture = leaf->GetComponent<MeshRenderer>();
        if (picture && !picture->enabled) continue;  // eaten, not yet back
        if (std::fabs(leaf->node().position().z - mouthZ) <= reach) {
            firstReachTime = Time::time();
            return;
        }
    }
}

void RaceWatch::OnGameStart() {
    started = true;
    startTime = Time::time();
    startFrame = Time::frameCount();
    SceneManager& scenes = Engine::Get().scenes();
    // Read now: a win moves the stored level on before anyone asks which level was raced.
    // Counted in 64 bits: a store can hold the largest int, and one more would wrap round.
    levelNumber = static_cast<int32_t>(
        std::min<int64_t>(static_cast<int64_t>(GameProgressManagerSettings::currentLevel()) + 1, INT32_MAX));
    if (const GameManager* game = scenes.FindObjectOfType<GameManager>()) {
        levelName = game->currentLevelDataSO().name;
        const int32_t count = static_cast<int32_t>(game->levels.size());
        // Keeps the number within the levels that exist: a stored level of 10 gives 11, which
        // becomes 10 when there are ten levels. An empty list leaves the number alone.
        if (count > 0 && levelNumber > count) levelNumber = count;
    }
    if (const ScoreManager* scores = scenes.FindObjectOfType<ScoreManager>())
        targetScore = scores->targetScore;
    // The rig and leaves are gathered here, at the start, so watchPacing has to be set before the
    // game starts for OnFrame to have anything to measure.
    if (!watchPacing) return;
    if (const PlayerController* player = scenes.FindObjectOfType<PlayerController>()) {
        SceneObject& root = player->node().root().sceneObject();
        if (const LaneSwitcher* lanes = root.GetComponentInChildren<LaneSwitcher>())
            playerRig_ = lanes->node().parent();
        if (VineController* conveyor = root.GetComponentInChildren<VineController>()) {
            std::vector<Leaf*> leaves;
            // OnFrame tests each leaf's activity anew, so the list may hold leaves that are hidden
            // at the moment.
            conveyor->sceneObject().GetComponentsInChildren<Leaf>(leaves, true);
            for (Leaf* leaf : leaves) playerLeaves_.emplace_back(leaf);
        }
    }
}

// Later endings raise the count but leave the first one's time, frame and ranking untouched.
void RaceWatch::OnGameEnd(const std::vector<Character*>& ranked) {
    ++endings;
    if (endings > 1) return;
    endTime = Time::time();
    endFrame = Time::frameCount();
    const ScoreManager* scores = Engine::Get().scenes().FindObjectOfType<ScoreManager>();
    ranking.clear();
    for (const Character* character : ranked) {
        Place place;
        place.name = character ? character->displayName() : std::string("?");
        place.isPlayer = dynamic_cast<const PlayerController*>(character) != nullptr;
        // Scores are matched by the character object, not by name, so two hamsters with the same
        // name keep their own scores. With no match, the place keeps its default score.
        if (scores)
            for (const ScoreData& entry : scores->scoreDataList)
                if (entry.character.Get() == character) place.score = entry.score;
        ranking.push_back(std::move(place));
    }
}

}  // namespace munch
