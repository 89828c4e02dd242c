// The bite meter: coloured sections built from authored records, and a needle sweeping to and fro over them.
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/UI.h"
#include "screens/EatBiteSectionData.h"

namespace munch {

class EatBiteLevelSection;

class EatBiteTimer : public Component {
    MUNCH_COMPONENT(EatBiteTimer)
public:
    Ref<UIRect> levels;
    Ref<EatBiteLevelSection> eatBiteSectionPrefab;
    std::vector<EatBiteSectionData> eatBiteSection;
    Ref<UIRect> pointer;
    float pointerStart = -1000.0f;
    float pointerEnd = 1000.0f;
    float pointerSpeed = 3000.0f;
    float origPosY = 0.0f;

    void OnCreate() override;
    void OnFirstFrame() override;

private:
    Sequence MoveNeedle();
};

}  // namespace munch
