// The race screen's tap hint: a hand hopping between screen positions until the player taps.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/SceneObject.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"

namespace munch {

class FTUESystem : public Component {
    MUNCH_COMPONENT(FTUESystem)
public:
    float cycleTime = 0.5f;
    Ref<UIRect> pointingHand;
    std::vector<Ref<SceneObject>> disableOnTap;
    std::vector<Vec3> rectCyclePositions;
    float noInputRestartTime = 5.0f;
    int32_t cycleCounter = 0;
    bool gameHasEnded = false;

    // Every race shows the hint for now; content decides by carrying the component or not.
    bool shouldUseFTUE() const { return true; }

    void OnFirstFrame() override;
    void OnActivate() override;
    void OnFrame() override;

    void OnTargetScoreReachedListener();

    void StartFTUE();
    void StopFTUE();

private:
    Sequence PointCycle();
    Sequence RestartTimer();

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
