/*
 * Raises each race-end event through a static call, doing nothing when nobody has subscribed.
 */
#include "race/EventManager.h"

namespace munch {

void EventManager::TriggerOnWinnerBoostEnd() {
    if (!OnGameEndBoosterEnd.Empty()) OnGameEndBoosterEnd.Raise();
}

void EventManager::TriggerOnAdmirationModeEnd() {
    if (!OnAdmirationModeEnd.Empty()) OnAdmirationModeEnd.Raise();
}

}  // namespace munch
