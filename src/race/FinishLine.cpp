/*
 * Raises the one callback list that all finish lines share.
 */
#include "race/FinishLine.h"

namespace munch {

void FinishLine::TriggerFinishEvent() {
    if (!OnFinishEvent.Empty()) OnFinishEvent.Raise();
}

}  // namespace munch
