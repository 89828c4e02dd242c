// Follows one race from the stands: when it started, how it ended, and the final ranking.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "vines/FoodTypes.h"

namespace munch {

class Character;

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

    bool ended() const { return endings > 0; }
    double raceSeconds() const { return endTime - startTime; }
    // The ceremony has run and the overlay's first hole has opened all the way.
    bool overlayOpen() const;

    void OnActivate() override;
    void OnDeactivate() override;

private:
    void OnGameStart();
    void OnGameEnd(const std::vector<Character*>& ranked);
    void OnCeremonyDelayDone();
};

}  // namespace munch
