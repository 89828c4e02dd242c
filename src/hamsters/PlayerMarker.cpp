#include "hamsters/PlayerMarker.h"

#include "race/EventManager.h"

namespace munch {

void PlayerMarker::OnCreate() {
    Show();
}

void PlayerMarker::OnActivate() {
    EventManager::OnGameEndBoosterEnd.Subscribe(this, &PlayerMarker::OnGameEndBoosterEndListener);
}

void PlayerMarker::OnDeactivate() {
    EventManager::OnGameEndBoosterEnd.Unsubscribe(this, &PlayerMarker::OnGameEndBoosterEndListener);
}

// The hamsters take their places on the podium now.
void PlayerMarker::OnGameEndBoosterEndListener() {
    onPodium_ = true;
    Show();
}

void PlayerMarker::Show() {
    if (raceTag) raceTag->enabled = !onPodium_;
    if (podiumTag) podiumTag->enabled = onPodium_;
}

}  // namespace munch
