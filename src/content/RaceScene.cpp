#include <string>
#include <vector>

#include "camera/CameraMovement.h"
#include "content/Content.h"
#include "content/ContentBuilders.h"
#include "content/ContentIds.h"
#include "content/Meshes.h"
#include "content/RaceLayout.h"
#include "content/ScreenKit.h"
#include "hamsters/AIController.h"
#include "hamsters/GameplayButtons.h"
#include "hamsters/LaneSwitcher.h"
#include "hamsters/PlayerController.h"
#include "hamsters/RankingTower.h"
#include "platform/HorizontalLayout.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "race/CountdownTimer.h"
#include "race/GameManager.h"
#include "race/GameProgressManager.h"
#include "race/ScoreManager.h"
#include "race/Scoreboard.h"
#include "race/Scorecard.h"
#include "screens/CutoutHole_UITransition.h"
#include "screens/CutoutMaskUI_Background.h"
#include "screens/CutoutMaskUI_Manager.h"
#include "screens/NotYetFeedback.h"

namespace munch {

namespace {

// The progress clock divides the race's real seconds by this; the levels' speed curves are drawn
// over it, and a race that runs longer keeps the curve's last value.
constexpr float kLevelLength = 40.0f;

// The race camera stands behind the player's hamster and a little above it, looking down its
// conveyor through a narrow lens: the hamster is drawn about a tenth of a portrait screen's height, a
// leaf a second before the mouth still about a twenty-fifth, and from this far back the leaves that
// went by and run on under the lean buttons do not loom. The opponents three units either side stand
// at the edges of the picture or past them; the scoreboard shows their progress, its cards in the
// order the hamsters stand across the view. Looking along -z it sees +x on its left, so the
// scoreboard runs right to left.
// The point it looks at, just upstream of the player's mouth, is also what it backs away from when
// the race is won.
constexpr Vec3 kRaceCameraAt{0.0f, 6.0f, 18.0f};
constexpr Vec3 kRaceCameraLooksAt{0.0f, 0.0f, 5.0f};
constexpr float kRaceFieldOfView = 35.0f;

// The podium stands where the conveyors ran (they are switched off by then), its step numbers and
// the hamsters facing -z, so the ranking view looks at it from that side. The camera keeps turning
// to the winner on the top step; from here, about 22 units off and above, all four places and their
// hamsters fit across even a portrait phone screen with the race's narrow field, and the steps stay
// above the end panel that rises under them.
constexpr Vec3 kPodiumAt{1.5f, 0.0f, 2.0f};
constexpr Vec3 kRankingCameraAt{1.5f, 7.4f, -19.5f};
// The admiration shot frames the winner from this far: with the race camera's narrow field, as
// much of the picture as 7.5 units gave a 55-degree lens, so the booster's lift-off stays in it.
constexpr float kWinnerShotDistance = 12.0f;
// One place per hamster of the game's race: the player and its three opponents. A bigger race (built
// with more spawn points) leaves the hamsters past fourth off the podium.
constexpr int kPodiumPlaces = 4;

const std::vector<std::string>& OpponentNames() {
    static const std::vector<std::string> names = {"Nibbles", "Peanut", "Biscuit", "Hazel",
                                                   "Pip",     "Mochi",  "Clover",  "Waffles",
                                                   "Pumpkin", "Sesame", "Truffle", "Bramble"};
    return names;
}

GameplayButtons& RaceButton(SceneObject& hud, const char* name, GameplayControlButton which,
                            LaneSwitcher* lanes) {
    const bool left = which == GameplayControlButton::LeftButton;
    SceneObject& object = hud.CreateChild(name);
    // Big thumb targets at the foot of the screen, in the corners of the portrait reference: pinned to
    // the bottom edge's middle, so on a wider screen they stay under the conveyors (and under the
    // tap hint's hand) instead of drifting off to the far corners.
    screens::Pin(object, {0.5f, 0.0f}, {left ? -290.0f : 290.0f, 270.0f}, {420.0f, 420.0f}).pivot = {0.5f,
                                                                                                     0.5f};
    auto& image = object.AddComponent<Image>();
    image.sprite = left ? ids::kSpriteButtonLeft : ids::kSpriteButtonRight;
    image.color = {1.0f, 1.0f, 1.0f, 0.8f};
    object.AddComponent<Button>();
    auto& buttons = object.AddComponent<GameplayButtons>();
    buttons.gameplayControlButton = which;
    // A press the hamster cannot take yet shakes the button; on an object of its own, which draws
    // nothing and takes no touch.
    auto& notYet = object.CreateChild("NotYet").AddComponent<NotYetFeedback>();
    notYet.laneSwitcher = lanes;
    notYet.button = &buttons;
    notYet.rect = object.GetComponent<UIRect>();
    notYet.image = &image;
    return buttons;
}

}  // namespace

// The overlay every scene change hides behind: one round hole in a dark cover.
void BuildCutoutOverlay(Scene& scene) {
    SceneObject& overlay = scene.CreateObject("CutoutOverlay");
    screens::ScreenCanvas(overlay, 100);
    auto& manager = overlay.AddComponent<CutoutMaskUI_Manager>();

    SceneObject& holeObject = overlay.CreateChild("Hole");
    screens::Pin(holeObject, {0.5f, 0.5f}, Vec2(0.0f), Vec2(0.0f));
    auto& holeImage = holeObject.AddComponent<Image>();
    holeImage.sprite = ids::kSpriteCircle;
    holeImage.maskRole = MaskRole::MaskHole;
    auto& hole = holeObject.AddComponent<CutoutHole_UITransition>();
    // Open means off every corner of the screen, whatever its shape, not just a circle in the middle,
    // so that the buttons near the edges take touches once the overlay has opened: the hole grows
    // past this size as far as the screen needs.
    hole.openSize = {1080.0f, 1080.0f};
    hole.closeSize = {0.0f, 0.0f};
    hole.transitionTime = 0.5f;
    manager.cutouts.emplace_back(&hole);

    SceneObject& coverObject = holeObject.CreateChild("Cover");
    // Sized to the screen by the cover itself.
    screens::Pin(coverObject, {0.5f, 0.5f}, Vec2(0.0f), {1080.0f, 1920.0f});
    auto& cover = coverObject.AddComponent<CutoutMaskUI_Background>();
    cover.sprite = ids::kSpriteSolid;
    cover.color = {0.09f, 0.07f, 0.12f, 1.0f};
    cover.maskRole = MaskRole::OutsideMask;
}

void BuildSunAndMeadow(Scene& scene, const ContentLibrary& library) {
    SceneObject& sun = scene.CreateObject("Sun");
    sun.node().SetLocalEulerAngles({50.0f, -30.0f, 0.0f});
    sun.AddComponent<LightSource>().intensity = 1.1f;

    SceneObject& ground = scene.CreateObject("Ground");
    ground.node().SetLocalScale({40.0f, 1.0f, 80.0f});
    auto& groundRenderer = ground.AddComponent<MeshRenderer>();
    groundRenderer.mesh = ids::kGround;
    groundRenderer.SetMaterial(library.palette.ground);
}

void BuildRaceScene(Scene& scene, const ContentLibrary& library) {
    // The conductor first: its creation finds the player, and set-up runs on its first frame.
    SceneObject& conductor = scene.CreateObject("GameManager");
    auto& game = conductor.AddComponent<GameManager>();
    conductor.AddComponent<ScoreManager>();
    conductor.AddComponent<GameProgressManager>();
    game.scoreCardPrefab = library.scorecard;
    game.levelLength = kLevelLength;
    game.levels = library.levels.levels;
    game.enemyPrefab = library.opponent;
    game.AINames = OpponentNames();

    scene.CreateObject("Countdown").AddComponent<CountdownTimer>();

    SceneObject& spawns = scene.CreateObject("SpawnPoints");
    for (int i = 0; i < library.raceOpponents; ++i) {
        SceneObject& point = spawns.CreateChild("SpawnPoint" + std::to_string(i + 1));
        point.node().SetLocalPosition({layout::OpponentX(i), 0.0f, 0.0f});
        game.spawnPoints.emplace_back(&point.node());
    }

    Character& player = BuildHamster(scene, HamsterRole::Player, kPlayerName, library);
    LaneSwitcher* playerLanes = static_cast<PlayerController&>(player).laneSwitcher.Get();

    SceneObject& cameraObject = scene.CreateObject("Camera");
    cameraObject.node().SetPosition(kRaceCameraAt);
    cameraObject.node().LookAt(kRaceCameraLooksAt);
    auto& camera = cameraObject.AddComponent<Camera>();
    camera.fieldOfView = kRaceFieldOfView;
    // Phones taller than 9:16 see more above and below the racers, not less at the sides.
    camera.fitAspect = screens::kPortraitAspect;
    SceneObject& cameraTarget = scene.CreateObject("CameraTarget");
    cameraTarget.node().SetPosition(kRaceCameraLooksAt);
    auto& cameraMoves = cameraObject.AddComponent<CameraMovement>();
    // The camera has no parent, so its race pose in world terms is its local one.
    cameraMoves.origPos = cameraObject.node().localPosition();
    cameraMoves.origRot = cameraObject.node().localEulerAngles();
    cameraMoves.targetToFollow = &cameraTarget.node();
    cameraMoves.rankingCamPos = kRankingCameraAt;
    cameraMoves.OnWinZoomDistance = kWinnerShotDistance;

    BuildSunAndMeadow(scene, library);

    // The race HUD: the scoreboard across the top, the two lean buttons in the bottom corners.
    SceneObject& hud = scene.CreateObject("HUD");
    screens::ScreenCanvas(hud);
    SceneObject& board = hud.CreateChild("Scoreboard");
    // Under the top row (the purse and the level's progress), above the conveyors.
    screens::Pin(board, {0.5f, 1.0f}, {0.0f, -200.0f}, {1040.0f, 120.0f});
    auto& boardImage = board.AddComponent<Image>();
    boardImage.sprite = ids::kSpritePanel;
    boardImage.color = {1.0f, 1.0f, 1.0f, 0.4f};
    boardImage.raycastTarget = false;
    auto& scoreboard = board.AddComponent<Scoreboard>();
    SceneObject& content = board.CreateChild("Content");
    content.AddComponent<UIRect>().StretchToParent();
    // The cards stand in a row in the order the race set-up gives them, from the smallest world x to the
    // largest: right to left on this camera, as the hamsters stand on the screen.
    auto& row = content.AddComponent<HorizontalLayout>();
    row.spacing = 8.0f;
    row.reverseArrangement = true;
    scoreboard.scoreBoardContent = &content.node();
    // Shown by the race set-up.
    board.SetActive(false);
    game.Scoreboard = &board;

    // What the player races with, in one full-screen group that leaves when the race is won.
    SceneObject& controls = hud.CreateChild("RaceControls");
    controls.AddComponent<UIRect>().StretchToParent();
    RaceButton(controls, "LeftButton", GameplayControlButton::LeftButton, playerLanes);
    RaceButton(controls, "RightButton", GameplayControlButton::RightButton, playerLanes);
    BuildRaceScreens(scene, hud, controls, *conductor.GetComponent<GameProgressManager>(), library);

    // Up while the race is being laid out, gone once it starts.
    SceneObject& getReady = hud.CreateChild("GetReady");
    screens::Pin(getReady, {0.5f, 0.5f}, {0.0f, 200.0f}, {800.0f, 160.0f});
    auto& getReadyText = getReady.AddComponent<Text>();
    getReadyText.text = "Get ready!";
    getReadyText.fontSize = 96;
    game.disableOnGameStart.emplace_back(&getReady);

    // The ranking view, switched on once the race-end sequence has closed the overlay, before the
    // hamsters look for their places on the podium.
    SceneObject& raceEnd = scene.CreateObject("RaceEnd");
    SceneObject& podium = raceEnd.CreateChild("RankingTower");
    podium.node().SetPosition(kPodiumAt);
    auto& podiumRenderer = podium.AddComponent<MeshRenderer>();
    podiumRenderer.mesh = ids::kRankingTower;
    podiumRenderer.SetMaterial(library.palette.platform);
    auto& tower = podium.AddComponent<RankingTower>();
    for (int rank = 0; rank < kPodiumPlaces; ++rank) {
        // On top of each step of the mesh: the hamsters' feet are their body node's origin.
        SceneObject& place = podium.CreateChild("Place" + std::to_string(rank + 1));
        place.node().SetLocalPosition(RankingTowerPlace(rank));
        tower.rankedPosition.emplace_back(&place.node());
    }
    raceEnd.SetActive(false);
    game.enableOnGameEnd.emplace_back(&raceEnd);

    BuildCutoutOverlay(scene);
}

}  // namespace munch
