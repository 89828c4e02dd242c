#include "hamsters/PlayerMarker.h"

#include "shared/RaceEvents.h"

namespace munch {

void PlayerMarker::OnCreate() {
    Show();
}

void PlayerMarker::OnActivate() {
    subscriptions_.Subscribe(GameManagerEvents::OnGameStart, this, &PlayerMarker::OnGameStartListener);
    subscriptions_.Subscribe(EventManagerEvents::OnGameEndBoosterEnd, this,
                             &PlayerMarker::OnGameEndBoosterEndListener);
}

// Only a race has one to tell apart: the same hamster in the start menu's shop wears no tag.
void PlayerMarker::OnGameStartListener() {
    racing_ = true;
    Show();
}

// The hamsters take their places on the podium now.
void PlayerMarker::OnGameEndBoosterEndListener() {
    onPodium_ = true;
    Show();
}

void PlayerMarker::Show() {
    if (raceTag) raceTag->enabled = racing_ && !onPodium_;
    if (podiumTag) podiumTag->enabled = onPodium_;
}

}  // namespace munch
