/*
 * Turns the contact FinishController detects into the finish event.
 */
#include "race/FinishLine.h"

namespace munch {

void FinishLine::TriggerFinishEvent() {
    // Keeps no state, so repeated contacts raise it again.
    if (!OnFinishEvent.empty()) OnFinishEvent.Raise();
}

}  // namespace munch
