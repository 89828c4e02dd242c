/*
 * Builds the materials, sounds, animation and object templates, loads the levels, then registers
 * the three scenes. Everything sits in one shared library, which the scene builders read at each
 * load. The order matters: the level loader is handed the leaf and vine templates, so they must
 * exist first, and a level error returns before any scene is registered.
 */
#include "content/Content.h"

#include <algorithm>
#include <memory>

#include "content/ContentBuilders.h"
#include "hamsters/AIController.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/Scorecard.h"
#include "vines/LeafParent.h"
#include "vines/Vine.h"

namespace munch {

LevelTemplates ContentLibrary::levelTemplates() const {
    LevelTemplates templates;
    templates.leaves = leaves;
    templates.vines[kVineTemplate] = vine;
    return templates;
}

std::optional<ContentError> RegisterContent(Engine& engine, const ContentOptions& options) {
    // Shared with the scene builders, which run at every load of their scene.
    auto library = std::make_shared<ContentLibrary>();
    library->palette = MakePalette();
    library->sounds = SoundBank::Synthesize();
    library->hamsterAnimation = BuildHamsterAnimation();
    // A request for 5000 becomes 1024, and -1 becomes 0.
    library->raceOpponents = std::clamp(options.raceOpponents, 0, kMaxRaceOpponents);

    Scene& store = engine.scenes().templates();
    for (const LeafRecipe& recipe : LeafRecipes(library->palette))
        library->leaves[recipe.name] = &BuildLeafTemplate(store, recipe, *library);
    library->vine = &BuildVineTemplate(store, *library);
    library->scorecard = &BuildScorecardTemplate(store);
    // The cast holds only because the Opponent role gets an AIController as its root component.
    library->opponent =
        static_cast<AIController*>(&BuildHamster(store, HamsterRole::Opponent, kOpponentTemplate, *library));

    ContentError error;
    if (!LevelLoader::Load(options.assetsDir / "levels", library->levelTemplates(), library->levels, error))
        return error;
    if (options.levelCount) *options.levelCount = library->levels.levels.size();

    SceneManager& scenes = engine.scenes();
    // Each lambda keeps its own shared_ptr, so the library outlives this function as long as a
    // builder does.
    scenes.Register(kSplashScene, "Splash", [library](Scene& scene) { BuildSplashScene(scene, *library); });
    scenes.Register(kStartMenuScene, "StartMenu",
                    [library](Scene& scene) { BuildStartMenuScene(scene, *library); });
    scenes.Register(kRaceScene, "Race", [library](Scene& scene) { BuildRaceScene(scene, *library); });
    return std::nullopt;
}

}  // namespace munch
