// Puts a hamster's outfit on: cloth, cloth colour and hat, chosen or at random.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Rendering.h"

namespace munch {

class HamsterAccessoryManager : public Component {
    MUNCH_COMPONENT(HamsterAccessoryManager)
public:
    Ref<SkinnedMesh> bodyMesh;
    Ref<SkinnedMesh> clothMesh;
    std::vector<std::shared_ptr<Material>> bodyMaterials;
    std::vector<std::shared_ptr<Material>> clothMaterials;
    std::vector<Ref<Node>> hats;
    int32_t clothIndex = 0;

    // An index outside clothMaterials puts on the first cloth; without any cloth nothing changes.
    void EquipCloths(int32_t index);
    // Never tints the no-cloth material.
    void EquipClothColor(const Color& color);
    // Shows only hats[randIndex]; an index outside the hats hides them all.
    void EquipHat(int32_t randIndex);
    int32_t RandomizeCloths();
    int32_t RandomizeHats();
    Color RandomizeClothColors();
    // The body's three slots from the worn cloth; uses the last body material where too few exist.
    void ApplyBodyMat();
};

}  // namespace munch
