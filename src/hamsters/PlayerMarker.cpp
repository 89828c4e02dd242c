#include "hamsters/PlayerMarker.h"

#include "race/EventManager.h"
#include "race/GameManager.h"

namespace munch {

void PlayerMarker::OnCreate() {
    Show();
}

void PlayerMarker::OnActivate() {
    GameManager::OnGameStart.Subscribe(this, &PlayerMarker::OnGameStartListener);
    EventManager::OnGameEndBoosterEnd.Subscribe(this, &PlayerMarker::OnGameEndBoosterEndListener);
}

void PlayerMarker::OnDeactivate() {
    GameManager::OnGameStart.Unsubscribe(this, &PlayerMarker::OnGameStartListener);
    EventManager::OnGameEndBoosterEnd.Unsubscribe(this, &PlayerMarker::OnGameEndBoosterEndListener);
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
