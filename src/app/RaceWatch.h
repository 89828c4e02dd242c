// Follows one race from the stands: when it started, how it ended, and the final ranking.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Subscriptions.h"
#include "shared/FoodTypes.h"

namespace munch {

class Character;
class Leaf;
class Node;

class RaceWatch : public Component {
    MUNCH_COMPONENT(RaceWatch)
public:
    struct Place {
        std::string name;
        int32_t score = 0;
        bool isPlayer = false;
    };

    bool started = false;
    double startTime = 0.0;
    int64_t startFrame = 0;
    int endings = 0;
    double endTime = 0.0;
    int64_t endFrame = 0;
    std::vector<Place> ranking;
    int32_t targetScore = 0;
    std::string levelName;
    int32_t levelNumber = 0;  // counted from 1, as players count
    // The ceremony after the ranking: the delay after the hamsters went onto the podium is over and
    // the overlay has started to open on the ranking view.
    int ceremonies = 0;
    double ceremonyTime = 0.0;

    // Pacing, watched when asked for before the race starts: the moment the countdown's "GO!!"
    // came, and the first moment after it that a leaf on the player's conveyor was in the mouth's
    // reach (a lean into its lane then would have touched it). Negative until seen.
    bool watchPacing = false;
    double goTime = -1.0;
    double firstReachTime = -1.0;

    bool ended() const { return endings > 0; }
    // Seconds from "GO!!" to the first leaf in reach; negative if none came before the race ended.
    double firstReachSeconds() const {
        return goTime >= 0.0 && firstReachTime >= 0.0 ? firstReachTime - goTime : -1.0;
    }
    double raceSeconds() const { return endTime - startTime; }
    // The ceremony has run and the overlay's first hole has opened all the way.
    bool overlayOpen() const;

    void OnActivate() override;
    void OnFrame() override;

private:
    void OnGameStart();
    void OnCountdownEnd();
    std::vector<Ref<Leaf>> playerLeaves_;
    Ref<Node> playerRig_;
    void OnGameEnd(const std::vector<Character*>& ranked);
    void OnCeremonyDelayDone();

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
