// A level's data: vines, leaves and their weights, conveyor speed, and the score that wins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Curve.h"
#include "platform/Object.h"

namespace munch {

class LeafParent;
class Vine;

struct LeavesLevelData {
    Ref<LeafParent> leafParent;  // a template
    int32_t spawnPriority = 0;
};

struct LevelDataSO {
    std::string name;  // the level's identifier, as reported to analytics
    std::string file;  // the level file it was read from, for messages about it
    int32_t leavesPerVine = 1;
    int32_t vineCount = 8;
    float maxSpeed = 15.0f;
    AnimationCurve speedOverLevelDuration;
    std::vector<LeavesLevelData> leavesLevelDataToSpawn;
    Ref<Vine> vinePrefab;  // a template
    int32_t targetScore = 10;
};

}  // namespace munch
