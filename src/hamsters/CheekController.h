// Puffs a hamster's cheeks with its score through blend shape 0 of its skinned mesh.
#pragma once

#include <cstdint>

#include "hamsters/InflationController.h"

namespace munch {

class SkinnedMesh;

class CheekController : public InflationController {
    MUNCH_COMPONENT(CheekController)
public:
    Ref<SkinnedMesh> skinnedMesh;

    void OnCreate() override;
    Sequence SizeDeflate() override;
    void OnCharacterScoreUpdateListener(Character* scoredCharacter, int32_t newScore,
                                        int32_t targetScore) override;
};

}  // namespace munch
