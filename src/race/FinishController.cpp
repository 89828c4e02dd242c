#include "race/FinishController.h"

#include "platform/Physics.h"
#include "race/FinishLine.h"

namespace munch {

void FinishController::OnTriggerEntry(TriggerVolume& other) {
    // Only the finish line's own object counts: anything else this volume brushes past is scenery.
    if (FinishLine* line = other.sceneObject().GetComponent<FinishLine>()) line->TriggerFinishEvent();
}

}  // namespace munch
