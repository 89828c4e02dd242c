// The builders of the templates and scenes, and what they share: materials, sounds, the templates.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/LevelLoader.h"
#include "content/SoundBank.h"
#include "platform/Animator.h"
#include "platform/Object.h"
#include "platform/Rendering.h"
#include "shared/FoodTypes.h"

namespace munch {

class Scene;
class Character;
class AIController;
class LeafParent;
class Vine;
class Scorecard;
class SceneObject;
class GameProgressManager;

// Every material the content uses, made once and shared by the templates; the game copies a
// material before it changes one.
struct Palette {
    std::shared_ptr<Material> leafNormal, leafBoost, leafStun, leafDew;
    std::shared_ptr<Material> vineStem;
    std::shared_ptr<Material> cheeks, platform, ground;
    std::vector<std::shared_ptr<Material>> bodies;  // fur: golden, cream, cocoa
    std::vector<std::shared_ptr<Material>> cloths;  // index 0 is the no-cloth choice
    std::vector<std::shared_ptr<Material>> hats;    // one per hat mesh
};
Palette MakePalette();

// What the scene builders need from the template builders.
struct ContentLibrary {
    Palette palette;
    SoundBank sounds;
    std::shared_ptr<const AnimatorController> hamsterAnimation;
    std::map<std::string, Ref<LeafParent>> leaves;
    Ref<Vine> vine;
    Ref<Scorecard> scorecard;
    Ref<AIController> opponent;
    LevelSet levels;
    // Spawn points of the race scene, one opponent each.
    int raceOpponents = 3;

    LevelTemplates levelTemplates() const;
};

// One leaf template per food kind.
struct LeafRecipe {
    const char* name;
    FoodType type;
    FoodAttributes attributes;
    const char* mesh;
    std::shared_ptr<Material> material;
    Color sparkle;
};
std::vector<LeafRecipe> LeafRecipes(const Palette& palette);

// Templates go into the engine's template store; `store` is that scene.
LeafParent& BuildLeafTemplate(Scene& store, const LeafRecipe& recipe, const ContentLibrary& library);
Vine& BuildVineTemplate(Scene& store, const ContentLibrary& library);
Scorecard& BuildScorecardTemplate(Scene& store);

// Idle, the two bites with their eating window, stun and recovery, and the podium poses.
std::shared_ptr<const AnimatorController> BuildHamsterAnimation();

enum class HamsterRole { Player, Opponent };
// One hamster at the roots of `where` (the race scene for the player, the template store for the
// opponents): its root component is a PlayerController or an AIController.
Character& BuildHamster(Scene& where, HamsterRole role, const std::string& name,
                        const ContentLibrary& library);

void BuildSplashScene(Scene& scene, const ContentLibrary& library);
void BuildStartMenuScene(Scene& scene, const ContentLibrary& library);
void BuildRaceScene(Scene& scene, const ContentLibrary& library);

// The overlay every scene change after the splash hides behind (RaceScene.cpp).
void BuildCutoutOverlay(Scene& scene);
// The sun and the meadow under the menu and the race (RaceScene.cpp).
void BuildSunAndMeadow(Scene& scene, const ContentLibrary& library);
// The music manager and the persisting canvas: every scene carries them, the first of each survives.
void BuildPersistentObjects(Scene& scene, const ContentLibrary& library);
// The race's screens on top of the scene's HUD canvas: level progress, countdown, faces and the end
// panel whose buttons call `progress`; the bite meter and the first races' tap hint go into
// `controls`, the full-screen group of the lean buttons, which leaves the screen when the race is won.
void BuildRaceScreens(Scene& scene, SceneObject& hud, SceneObject& controls, GameProgressManager& progress,
                      const ContentLibrary& library);

}  // namespace munch
