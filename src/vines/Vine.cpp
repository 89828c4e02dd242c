#include "vines/Vine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/Random.h"
#include "platform/SceneObject.h"
#include "shared/LevelDataSO.h"

namespace munch {

namespace {

void PlaceOn(LeafParent& leafParent, const LeafSpawnData& point) {
    leafParent.node().SetLocalPosition(point.position);
    leafParent.node().SetLocalEulerAngles(point.rotation);
}

// A random index into a list of `size` free points; the generator's own bounds keep it in range.
int32_t DrawIndex(std::size_t size) {
    return Random::Range(0, static_cast<int32_t>(size));
}

}  // namespace

void Vine::Initialize(const std::vector<LeavesLevelData>& leafEntries, int32_t leafSpawnCount) {
    spawnedLeaves.clear();
    const std::size_t count =
        leafSpawnCount > 0 ? std::min(static_cast<std::size_t>(leafSpawnCount), leafSpawnData.size()) : 0;
    std::vector<LeafSpawnData> freePoints = leafSpawnData.items();

    // The order and the total are the same on every pass, so they are worked out once; the draws
    // still come pass by pass, the point first and then r.
    std::vector<const LeavesLevelData*> ordered;
    ordered.reserve(leafEntries.size());
    for (const LeavesLevelData& entry : leafEntries) ordered.push_back(&entry);
    std::stable_sort(ordered.begin(), ordered.end(), [](const LeavesLevelData* a, const LeavesLevelData* b) {
        return a->spawnPriority > b->spawnPriority;
    });
    // Summed wide so that absurd weights cannot overflow; any sane level sums the same in 32 bits.
    int64_t total = 0;
    for (const LeavesLevelData* entry : ordered) total += entry->spawnPriority;
    const float floatTotal = static_cast<float>(total);

    for (std::size_t pass = 0; pass < count; ++pass) {
        const int32_t pointIndex = DrawIndex(freePoints.size());
        const float r = Random::value();
        if (pointIndex < 0 || static_cast<std::size_t>(pointIndex) >= freePoints.size()) break;
        const LeafSpawnData point = freePoints[static_cast<std::size_t>(pointIndex)];

        // Every entry whose share beats r is placed, all on this one point: a low draw stacks the
        // rarer leaves on top of the common one. An all-zero list gives 0/0, which beats nothing.
        for (const LeavesLevelData* entry : ordered) {
            const float share = static_cast<float>(entry->spawnPriority) / floatTotal;
            if (!(share > r) || !entry->leafParent) continue;
            LeafParent& leafParent = Clone(*entry->leafParent, &node());
            PlaceOn(leafParent, point);
            spawnedLeaves.push_back(&leafParent);
        }
        freePoints.erase(freePoints.begin() + pointIndex);
    }
}

void Vine::RegisterLeaves() {
    // One list for every vine: nothing the search calls comes back here.
    static std::vector<LeafParent*> found;
    found.clear();
    sceneObject().GetComponentsInChildren<LeafParent>(found, false);
    spawnedLeaves.clear();
    for (LeafParent* leafParent : found) spawnedLeaves.push_back(leafParent);
}

void Vine::RandomizeLeafPositions() {
    // The points still free, in one list for every vine: a shuffle runs to its end before the next
    // starts, and once the list has grown a shuffle allocates nothing. A shuffle started from inside
    // another (nothing does that today) gets a list of its own.
    static std::vector<LeafSpawnData> shared;
    static bool sharedInUse = false;
    std::vector<LeafSpawnData> own;
    std::vector<LeafSpawnData>& freePoints = sharedInUse ? own : shared;
    struct Release {
        bool& flag;
        bool held;
        ~Release() {
            if (held) flag = false;
        }
    } release{sharedInUse, !sharedInUse};
    sharedInUse = true;
    freePoints.assign(leafSpawnData.begin(), leafSpawnData.end());
    for (const Ref<LeafParent>& leafParent : spawnedLeaves) {
        if (!leafParent) continue;
        if (freePoints.empty()) {
            // Stacking in Initialize can give a vine more leaves than points. The leaves past the last
            // point are put out of play (eaten, as far as anyone can tell) rather than piled onto an
            // occupied point. ResetLeaves brings every leaf back and the next shuffle hides the
            // surplus again, so after each shuffle exactly the leaves that got a point are in play.
            if (Leaf* leaf = leafParent->GetLeaf()) leaf->ToggleFood(false);
            continue;
        }
        const int32_t index = DrawIndex(freePoints.size());
        if (index < 0 || static_cast<std::size_t>(index) >= freePoints.size()) continue;
        PlaceOn(*leafParent, freePoints[static_cast<std::size_t>(index)]);
        freePoints.erase(freePoints.begin() + index);
    }
}

void Vine::ResetLeaves() {
    for (const Ref<LeafParent>& leafParent : spawnedLeaves) {
        if (!leafParent) continue;
        if (Leaf* leaf = leafParent->GetLeaf()) leaf->ToggleFood(true);
    }
}

void Vine::SetBoost(float boostMulti) {
    for (const Ref<ParticleEffect>& fx : boostFX) {
        if (!fx) continue;
        if (boostMulti > 1.0f)
            fx->Play();
        else
            fx->Stop();
        fx->SetSimulationSpeed(boostMulti);
    }
}

}  // namespace munch
