// Fuzzes the level file reader. Level files are written by hand and may come from another folder
// (--assets), so any text must end in either a level whose every field is in range or one error that
// names the file and the field, with the output left as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/LevelLoader.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "shared/LevelDataSO.h"
#include "support/StandInTemplates.h"
#include "vines/LeafParent.h"
#include "vines/Vine.h"

namespace {

using munch::LevelLoader;

const char* const kLabel = "levels/fuzz.json";
const char* const kUntouched = "untouched";

// Bare templates: the reader only looks them up by name. "Gone" and "Withered" stand for entries
// whose template has been destroyed, which must be refused like unknown names.
const munch::LevelTemplates& Templates() {
    static const munch::LevelTemplates templates = [] {
        static munch::Engine* engine = new munch::Engine();
        munch::Scene& store = engine->scenes().templates();
        munch::LevelTemplates t;
        t.leaves["Leaf"] = &munch::testing::StandInLeafTemplate(store, "Leaf", 1);
        t.leaves["Boost Leaf"] = &munch::testing::StandInLeafTemplate(store, "Boost Leaf", 1);
        t.leaves["Stun Leaf"] = &munch::testing::StandInLeafTemplate(store, "Stun Leaf", 0);
        t.leaves["Gone"] = nullptr;
        t.vines["Vine"] = &munch::testing::StandInVineTemplate(store);
        t.vines["Withered"] = nullptr;
        return t;
    }();
    return templates;
}

void CheckAccepted(const munch::LevelDataSO& level) {
    FUZZ_CHECK(!level.name.empty(), "empty name");
    FUZZ_CHECK(level.vineCount >= 1 && level.vineCount <= LevelLoader::kMaxVines, "vineCount");
    FUZZ_CHECK(level.leavesPerVine >= 0 && level.leavesPerVine <= LevelLoader::kMaxLeavesPerVine,
               "leavesPerVine");
    FUZZ_CHECK(level.targetScore >= 1 && level.targetScore <= LevelLoader::kMaxTargetScore, "targetScore");
    FUZZ_CHECK(
        std::isfinite(level.maxSpeed) && level.maxSpeed >= 0.0f && level.maxSpeed <= LevelLoader::kMaxSpeed,
        "maxSpeed");
    FUZZ_CHECK(static_cast<bool>(level.vinePrefab), "no vine template");
    FUZZ_CHECK(!level.leavesLevelDataToSpawn.empty(), "no leaves");
    int64_t sum = 0;
    for (const munch::LeavesLevelData& entry : level.leavesLevelDataToSpawn) {
        FUZZ_CHECK(static_cast<bool>(entry.leafParent), "a leaf entry without a template");
        FUZZ_CHECK(entry.spawnPriority >= 0 && entry.spawnPriority <= LevelLoader::kMaxPriority,
                   "spawnPriority");
        sum += entry.spawnPriority;
    }
    FUZZ_CHECK(sum > 0, "no leaf can grow");
    const auto& keys = level.speedOverLevelDuration.keys();
    FUZZ_CHECK(!keys.empty(), "a speed curve without keys");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        FUZZ_CHECK(std::isfinite(keys[i].time) && std::isfinite(keys[i].value), "a curve key is not finite");
        FUZZ_CHECK(i == 0 || keys[i].time > keys[i - 1].time, "curve key times do not rise");
    }
    // The conveyor reads the curve over the race's progress; reading it must be safe anywhere.
    for (const float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f, NAN}) (void)level.speedOverLevelDuration.Evaluate(t);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    munch::fuzz::KeepMessageChannel();
    Templates();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    munch::LevelDataSO level;
    level.name = kUntouched;
    level.vineCount = 77;
    munch::ContentError error;
    if (LevelLoader::Parse(kLabel, text, Templates(), level, error)) {
        CheckAccepted(level);
        return 0;
    }
    FUZZ_CHECK(error.file == kLabel, "the error names another file: " + error.file);
    FUZZ_CHECK(!error.problem.empty(), "an error without a problem");
    FUZZ_CHECK(error.Message().find(kLabel) == 0, error.Message());
    FUZZ_CHECK(level.name == kUntouched && level.vineCount == 77 && level.leavesLevelDataToSpawn.empty(),
               "a refused file changed the output");
    return 0;
}
