// Swells a hamster's body with its score through the radius of the bubble deformer on its body mesh.
#pragma once

#include <cstdint>

#include "hamsters/InflationController.h"

namespace munch {

class BubbleDeformer;

class BodyShapeController : public InflationController {
    MUNCH_COMPONENT(BodyShapeController)
public:
    Ref<BubbleDeformer> bodyBubble;

    void OnCreate() override;
    Sequence SizeDeflate() override;
    void OnCharacterScoreUpdateListener(Character* scoredCharacter, int32_t newScore,
                                        int32_t targetScore) override;
};

}  // namespace munch
