// A straight stem with fixed spawn points that hold leaves; fills, shuffles and restores them.
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/HandleList.h"
#include "platform/Math.h"
#include "platform/Rendering.h"
#include "platform/SharedList.h"
#include "vines/LeafParent.h"

namespace munch {

struct LeavesLevelData;

struct LeafSpawnData {
    Vec3 position{0.0f};
    Vec3 rotation{0.0f};  // Euler degrees
};

class Vine : public Component {
    MUNCH_COMPONENT(Vine)
public:
    Ref<Node> vineStem;
    // Shared by the copies of one vine template.
    SharedList<LeafSpawnData> leafSpawnData;
    // Kept in the vine itself while they fit (a vine has two trails, and most levels place at most four
    // leaves on it), so that a conveyor's copy of a vine makes no heap arrays for them.
    HandleList<ParticleEffect, 2> boostFX;
    HandleList<LeafParent, 4> spawnedLeaves;

    // Inline: the conveyors ask for every vine every frame.
    float vineStemLength() const {
        const Node* stem = vineStem.Get();
        return stem ? stem->localScale().y : 0.0f;
    }
    void Initialize(const std::vector<LeavesLevelData>& leafEntries, int32_t leafSpawnCount);
    void RegisterLeaves();
    void RandomizeLeafPositions();
    void ResetLeaves();
    void SetBoost(float boostMulti);
};

}  // namespace munch
