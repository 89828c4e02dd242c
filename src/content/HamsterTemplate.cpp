#include <string>

#include "camera/FaceCamera.h"
#include "content/ContentBuilders.h"
#include "content/ContentIds.h"
#include "content/PhysicsLayers.h"
#include "content/RaceLayout.h"
#include "hamsters/AIController.h"
#include "hamsters/BitePop.h"
#include "hamsters/BiteSquash.h"
#include "hamsters/BodyShapeController.h"
#include "hamsters/CheekController.h"
#include "hamsters/EatController.h"
#include "hamsters/EffectLook.h"
#include "hamsters/FoodDetector.h"
#include "hamsters/HamsterAnimationController.h"
#include "hamsters/HamsterPlatform.h"
#include "hamsters/LaneSwitcher.h"
#include "hamsters/PlayerController.h"
#include "hamsters/PlayerMarker.h"
#include "platform/Animator.h"
#include "platform/Audio.h"
#include "platform/Curve.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "vines/VineController.h"
#include "wardrobe/HamsterAccessoryManager.h"

namespace munch {

namespace {

// How often an opponent bites at a leaf its detector sees. Tuned with headless balance runs over many
// seeds: the opponents keep every race close, yet a player who bites at every good leaf and keeps
// clear of stun leaves wins most of them.
constexpr float kOpponentDifficulty = 0.6f;

ParticleEffect& Effect(SceneObject& parent, const char* name, ParticleKind kind, Color color, bool loop,
                       Vec3 at = Vec3(0.0f)) {
    SceneObject& object = parent.CreateChild(name);
    object.node().SetLocalPosition(at);
    auto& fx = object.AddComponent<ParticleEffect>();
    fx.kind = kind;
    fx.color = color;
    fx.SetLoop(loop);
    return fx;
}

// The price of the n-th random outfit over n / 100: the first one is free, then it climbs from the
// floor price towards the ceiling over a hundred purchases.
AnimationCurve OutfitPriceCurve() {
    return AnimationCurve({{0.0f, 0.0f, 0.0f, 5.0f},
                           {0.01f, 0.05f, 1.2f, 1.2f},
                           {0.3f, 0.4f, 1.0f, 1.0f},
                           {1.0f, 1.0f, 0.6f, 0.0f}});
}

// The booster pushes 2500 up in every 0.02 s physics step, so after n steps the body has risen
// n (n + 1) / (2 × mass). With 500: 2.5 units after the first second, 5.7 when the overlay starts to
// close (1.5 s) and 10 at booster end (2 s): a clear lift-off that the camera, 7.5 away and turning
// to follow, keeps in the picture until the overlay has covered it.
constexpr float kBodyMass = 500.0f;

// The cheeks fill fast with the first bites, so a hamster's lead shows early, and ease into the full
// pouch at the target. The weight is the blend shape's 0..100; 85 at the target stays a little short
// of the mesh's fullest pouch, because the body's bubble pushes the cheeks outwards as well.
constexpr float kCheekWeightAtTarget = 85.0f;
AnimationCurve CheekInflation() {
    return AnimationCurve({{0.0f, 0.0f, 0.0f, 1.6f}, {1.0f, 1.0f, 0.4f, 0.0f}});
}

// The body swells mostly in the second half of the race, after the cheeks. The radius is in the body
// mesh's units (it is 0.88 wide): the bubble from the belly, fading over 0.6, pushes the flanks out
// by about half its radius and leaves head and feet alone, so 0.25 makes the waist about a quarter
// wider at the target: round, still a hamster, and far from the neighbouring lanes.
constexpr float kBodyRadiusAtTarget = 0.25f;
AnimationCurve BodyInflation() {
    return AnimationCurve({{0.0f, 0.0f, 0.0f, 0.6f}, {1.0f, 1.0f, 1.4f, 0.0f}});
}

// The model: the body (the rigid body the booster launches), its cheeks, cloth and hats, the
// animation machine, the booster flame and the rank effects. The inflation components go on "Body"
// (beside its bubble deformer) and on "Cheeks" (beside the mesh whose blend shape 0 puffs them out).
SceneObject& BuildModel(SceneObject& lane, Character& character, const ContentLibrary& library) {
    const Palette& palette = library.palette;
    SceneObject& body = lane.CreateChild("Body");
    // Back up the lane from the mouth. The rig already faces down the conveyor, so the body needs no
    // turn of its own.
    body.node().SetLocalPosition({0.0f, 0.0f, -0.35f});
    // Kinematic in the race; the booster frees it.
    body.AddComponent<RigidBody>().mass = kBodyMass;
    auto& bodyMesh = body.AddComponent<SkinnedMesh>();
    bodyMesh.mesh = ids::kHamsterBody;
    bodyMesh.SetMaterials({palette.bodies[0], palette.bodies[0], palette.bodies[0]});
    // The body swells through this bubble as the hamster scores.
    auto& bubble = body.AddComponent<BubbleDeformer>();
    bubble.center = {0.0f, 0.35f, 0.0f};
    bubble.falloff = 0.6f;
    auto& bodyShape = body.AddComponent<BodyShapeController>();
    bodyShape.inflationCurve = BodyInflation();
    bodyShape.inflateMultiplier = kBodyRadiusAtTarget;
    bodyShape.deflationTime = 1.0f;
    character.charTransform = &body.node();

    SceneObject& cheeks = body.CreateChild("Cheeks");
    cheeks.node().SetLocalPosition({0.0f, 0.55f, 0.18f});
    auto& cheekMesh = cheeks.AddComponent<SkinnedMesh>();
    cheekMesh.mesh = ids::kHamsterCheeks;
    cheekMesh.SetMaterial(palette.cheeks);
    cheekMesh.SetBlendShapeWeight(0, 0.0f);  // blend shape 0 puffs the cheeks out
    auto& cheekShape = cheeks.AddComponent<CheekController>();
    cheekShape.inflationCurve = CheekInflation();
    cheekShape.inflateMultiplier = kCheekWeightAtTarget;
    cheekShape.deflationTime = 1.0f;

    SceneObject& cloth = body.CreateChild("Cloth");
    auto& clothMesh = cloth.AddComponent<SkinnedMesh>();
    clothMesh.mesh = ids::kHamsterCloth;
    clothMesh.SetMaterial(palette.cloths[0]);

    auto& wardrobe = body.AddComponent<HamsterAccessoryManager>();
    wardrobe.bodyMesh = &bodyMesh;
    wardrobe.clothMesh = &clothMesh;
    wardrobe.bodyMaterials = palette.bodies;
    wardrobe.clothMaterials = palette.cloths;

    // Hat 0 is bare-headed, so a fresh player starts without one.
    SceneObject& head = body.CreateChild("HatMount");
    head.node().SetLocalPosition({0.0f, 0.95f, 0.05f});
    SceneObject& bare = head.CreateChild("No Hat");
    wardrobe.hats.emplace_back(&bare.node());
    const char* hatMeshes[] = {ids::kHatCap, ids::kHatCrown, ids::kHatFlower, ids::kHatBeanie};
    const char* hatNames[] = {"Cap", "Crown", "Flower", "Beanie"};
    for (std::size_t i = 0; i < 4; ++i) {
        SceneObject& hat = head.CreateChild(hatNames[i]);
        auto& renderer = hat.AddComponent<MeshRenderer>();
        renderer.mesh = hatMeshes[i];
        renderer.SetMaterial(palette.hats[i]);
        hat.SetActive(false);
        wardrobe.hats.emplace_back(&hat.node());
    }

    SceneObject& animation = body.CreateChild("Animation");
    animation.AddComponent<Animator>(library.hamsterAnimation);
    animation.AddComponent<HamsterAnimationController>();

    auto& booster =
        Effect(body, "Booster", ParticleKind::Flame, {1.0f, 0.6f, 0.2f, 1.0f}, true, {0.0f, -0.1f, 0.0f});
    booster.size = 1.4f;
    character.boosterFX = &booster;

    SceneObject& ranks = body.CreateChild("RankEffects");
    ranks.node().SetLocalPosition({0.0f, 1.4f, 0.0f});
    character.firstRank = {
        &Effect(ranks, "Confetti", ParticleKind::Confetti, {1.0f, 0.85f, 0.2f, 1.0f}, false),
        &Effect(ranks, "GoldStars", ParticleKind::Stars, {1.0f, 0.9f, 0.3f, 1.0f}, false)};
    character.secondRank = {
        &Effect(ranks, "SilverStars", ParticleKind::Stars, {0.85f, 0.88f, 0.95f, 1.0f}, false)};
    character.thirdRank = {
        &Effect(ranks, "BronzeSparkles", ParticleKind::Sparkles, {0.8f, 0.5f, 0.3f, 1.0f}, false)};
    return body;
}

constexpr float kCanvasUnit = 0.005f;  // canvas units to world units on the hamsters' world canvases

Text& Label(SceneObject& parent, const char* name, Vec2 anchorMin, Vec2 anchorMax, Vec2 shift, int size) {
    SceneObject& object = parent.CreateChild(name);
    auto& rect = object.AddComponent<UIRect>();
    rect.anchorMin = anchorMin;
    rect.anchorMax = anchorMax;
    rect.anchoredPosition = shift;
    rect.sizeDelta = Vec2(0.0f);
    auto& text = object.AddComponent<Text>();
    text.fontSize = size;
    return text;
}

// What a bite, a boost and a stun look like on the hamster, none of which the race reads: the
// points popping up, the squash, and the warm or the grey look while an effect lasts.
// All of it lives on the hamster's "Feedback" object and below it (and on effects of its body that
// only it plays), so the race is the same with that object switched off.
SceneObject& BuildFeedback(SceneObject& root, SceneObject& body, HamsterRole role) {
    SceneObject& feedback = root.CreateChild("Feedback");
    // The player's pops are the ones to read; the opponents' are smaller, for a glance at the race.
    // The race camera is close behind the player, so a pop over its head stands where the leaves
    // come in: it stays small and rises little, and "+1" is still the biggest type on the screen. It
    // starts clear of the ring of stars a stun puts round the head.
    const bool player = role == HamsterRole::Player;
    auto& pops = feedback.AddComponent<BitePop>();
    pops.from = &body.node();
    pops.scale = kCanvasUnit * (player ? 0.85f : 0.6f);
    pops.offset = {0.0f, 1.4f, 0.0f};
    pops.rise = 1.0f;
    for (int i = 0; i < 3; ++i) {
        SceneObject& pop = feedback.CreateChild("Pop" + std::to_string(i + 1));
        auto& canvas = pop.AddComponent<Canvas>();
        canvas.renderMode = Canvas::RenderMode::WorldSpace;
        canvas.enabled = false;
        pop.AddComponent<UIRect>().sizeDelta = {420.0f, 220.0f};
        pop.AddComponent<FaceCamera>();
        BitePop::Label label;
        // The dark copies first, so the coloured line is drawn over them; one a little lower still
        // for a drop shadow.
        const Vec2 around[] = {{-7.0f, 0.0f}, {7.0f, 0.0f}, {0.0f, 7.0f}, {0.0f, -7.0f}, {6.0f, -12.0f}};
        for (const Vec2 shift : around)
            label.pointsOutline.emplace_back(
                &Label(pop, "PointsOutline", {0.0f, 0.35f}, {1.0f, 1.0f}, shift, 120));
        label.points = &Label(pop, "Points", {0.0f, 0.35f}, {1.0f, 1.0f}, Vec2(0.0f), 120);
        for (const Vec2 shift : around)
            label.noteOutline.emplace_back(
                &Label(pop, "NoteOutline", {0.0f, 0.0f}, {1.0f, 0.4f}, shift * 0.6f, 60));
        label.note = &Label(pop, "Note", {0.0f, 0.0f}, {1.0f, 0.4f}, Vec2(0.0f), 60);
        label.canvas = &canvas;
        pops.labels.push_back(label);
    }

    auto& squash = feedback.AddComponent<BiteSquash>();
    squash.model = &body.node();

    auto& look = feedback.AddComponent<EffectLook>();
    // Boosted: a warm halo round the body, sparks all over it and flames licking from under its feet.
    look.boostEffects = {
        &Effect(body, "BoostAura", ParticleKind::Glow, {1.0f, 0.7f, 0.15f, 1.0f}, true, {0.0f, 0.5f, 0.0f}),
        &Effect(body, "BoostFlames", ParticleKind::Flame, {1.0f, 0.55f, 0.1f, 1.0f}, true,
                {0.0f, 0.35f, 0.0f}),
        &Effect(body, "BoostSparkle", ParticleKind::Sparkles, {1.0f, 0.9f, 0.4f, 1.0f}, true,
                {0.0f, 0.6f, 0.0f})};
    look.boostEffects[0]->size = 2.6f;
    look.boostEffects[1]->size = 0.6f;
    look.boostEffects[2]->size = 1.8f;
    // Stunned: a ring of big yellow stars round the head, over the eater's own small ones.
    look.stunEffects = {&Effect(body, "DizzyRing", ParticleKind::Stars, {1.0f, 0.92f, 0.35f, 1.0f}, true,
                                {0.0f, 1.15f, 0.0f})};
    look.stunEffects[0]->size = 1.8f;
    // The fur, the cheeks, the clothes and every hat, worn or not.
    std::vector<SkinnedMesh*> meshes;
    body.GetComponentsInChildren(meshes, true);
    for (SkinnedMesh* mesh : meshes) look.tinted.emplace_back(mesh);
    std::vector<MeshRenderer*> hats;
    body.GetComponentsInChildren(hats, true);
    for (MeshRenderer* hat : hats) look.tinted.emplace_back(hat);
    return feedback;
}

// A gold "YOU" tag with a point, on a world canvas turned to the camera; `unit` is its world units
// per canvas unit.
Canvas& YouTag(SceneObject& parent, const char* name, Vec3 at, float unit, bool pointsUp) {
    SceneObject& marker = parent.CreateChild(name);
    marker.node().SetLocalPosition(at);
    marker.node().SetLocalScale(Vec3(unit));
    auto& canvas = marker.AddComponent<Canvas>();
    canvas.renderMode = Canvas::RenderMode::WorldSpace;
    marker.AddComponent<UIRect>().sizeDelta = {230.0f, 200.0f};
    marker.AddComponent<FaceCamera>();
    SceneObject& tag = marker.CreateChild("Tag");
    auto& tagRect = tag.AddComponent<UIRect>();
    tagRect.StretchToParent();
    auto& image = tag.AddComponent<Image>();
    image.sprite = pointsUp ? ids::kSpriteYouTagUp : ids::kSpriteYouTag;
    image.raycastTarget = false;
    Text& label = pointsUp ? Label(marker, "Label", {0.0f, 0.05f}, {1.0f, 0.58f}, Vec2(0.0f), 84)
                           : Label(marker, "Label", {0.0f, 0.42f}, {1.0f, 0.95f}, Vec2(0.0f), 84);
    label.text = "YOU";
    label.color = {0.24f, 0.17f, 0.2f, 1.0f};
    return canvas;
}

// The player's own hamster: in the race a tag under its score display points up at it, where
// nothing else on the screen needs the room (the leaves come from above, the points pop up over it);
// on the podium a tag over its head points down at it.
// The race tag hangs from the lane node, so it leans with the hamster. The camera sees the hamster
// from behind and above, its display in front of it and the vines' stems running on under the
// display towards the camera: the tag stands nearer the camera than the display, just high enough
// that the stems pass under it rather than over its text, and small, as it is that much nearer.
// The lane faces down the conveyor, so its -z points towards the camera.
void BuildPlayerMarker(SceneObject& feedback, SceneObject& lane, SceneObject& body) {
    auto& marker = feedback.AddComponent<PlayerMarker>();
    marker.raceTag = &YouTag(lane, "YouTagRace", {0.0f, 0.85f, -3.65f}, 0.0025f, true);
    marker.podiumTag = &YouTag(body, "YouTagPodium", {0.0f, 1.55f, 0.0f}, kCanvasUnit, false);
}

// The eat volume: a short capsule along the conveyor at mouth height, shut until a bite opens it.
EatController& BuildMouth(SceneObject& lane, const ContentLibrary& library) {
    SceneObject& mouth = lane.CreateChild("Mouth");
    mouth.node().SetLocalPosition({0.0f, layout::kMouthHeight, 0.0f});
    auto& eat = mouth.AddComponent<EatController>();
    auto& volume = mouth.AddComponent<TriggerVolume>();
    volume.SetCapsule(Vec3(0.0f), layout::kMouthRadius, layout::kMouthLength, 2);
    volume.SetLayer(layers::kEatVolume);
    volume.SetCollidesWith(layers::kEatVolumeMeets);
    volume.SetEnabled(false);
    mouth.AddComponent<SoundSource>();
    eat.animSpeedBoostFX = {
        &Effect(mouth, "BoostSparks", ParticleKind::Sparkles, {1.0f, 0.85f, 0.3f, 1.0f}, true),
        &Effect(mouth, "BoostGlow", ParticleKind::Glow, {1.0f, 0.75f, 0.2f, 1.0f}, true)};
    eat.animSpeedBoostSFX = library.sounds.boostWhoosh;
    eat.onStunFX = {&Effect(mouth, "DizzyStars", ParticleKind::Stars, {0.75f, 0.55f, 1.0f, 1.0f}, true,
                            {0.0f, 0.7f, -0.3f})};
    eat.onStunSFX = library.sounds.stunBonks;
    return eat;
}

// The display by the platform: "name: score" in big type on a dark pill, and a thin bar towards
// the target under it. The race camera sees it from about 12 units away and 25 degrees above, so
// the display leans back to face it, and its type stands about 0.25 units tall (some 22 pixels on a
// 960-pixel-tall screen); the pill keeps white type readable over the pale meadow and the vines.
// At 1.6 units wide it stays clear of the neighbours' displays 3 units away.
void BuildPlatform(SceneObject& root, const Palette& palette, std::vector<Ref<Node>>& disableOnBoosterEnd) {
    SceneObject& platformObject = root.CreateChild("Platform");
    platformObject.node().SetLocalPosition({0.0f, 0.0f, layout::kMouthZ + 0.6f});
    auto& renderer = platformObject.AddComponent<MeshRenderer>();
    renderer.mesh = ids::kPlatform;
    renderer.SetMaterial(palette.platform);
    auto& platform = platformObject.AddComponent<Platform>();

    // Canvas units to world units: the display is drawn smaller than the pops and the tag.
    constexpr float kDisplayUnit = 0.0032f;
    // The display's mount is turned to face the camera, so the race's slide brings the display out
    // towards the camera: it stands in front of the platform, below the hamster on the screen, so it
    // leaves the lanes the leaves come down free; high enough that the vines' stems pass under it,
    // low and far enough forward that it hides none of the hamster.
    SceneObject& mount = platformObject.CreateChild("DisplayMount");
    mount.node().SetLocalPosition({0.0f, 0.62f, 0.5f});
    mount.node().SetLocalEulerAngles({0.0f, 180.0f, 0.0f});
    SceneObject& display = mount.CreateChild("Display");
    display.node().SetLocalEulerAngles({-25.0f, 180.0f, 0.0f});
    display.node().SetLocalScale(Vec3(kDisplayUnit));
    auto& canvas = display.AddComponent<Canvas>();
    canvas.renderMode = Canvas::RenderMode::WorldSpace;
    display.AddComponent<UIRect>().sizeDelta = {500.0f, 150.0f};
    platform.worldCanvas = &display.node();

    SceneObject& backing = display.CreateChild("Backing");
    auto& backingRect = backing.AddComponent<UIRect>();
    backingRect.anchorMin = {0.0f, 0.0f};
    backingRect.anchorMax = {1.0f, 1.0f};
    backingRect.sizeDelta = Vec2(0.0f);
    auto& backingImage = backing.AddComponent<Image>();
    backingImage.sprite = ids::kSpritePill;
    backingImage.color = {0.1f, 0.16f, 0.08f, 0.55f};
    backingImage.raycastTarget = false;

    SceneObject& label = display.CreateChild("Label");
    auto& labelRect = label.AddComponent<UIRect>();
    labelRect.anchorMin = {0.0f, 0.3f};
    labelRect.anchorMax = {1.0f, 1.0f};
    labelRect.sizeDelta = Vec2(0.0f);
    auto& text = label.AddComponent<Text>();
    text.fontSize = 80;
    text.color = {1.0f, 1.0f, 1.0f, 1.0f};
    platform.levelText = &text;

    // Shown by the first progress update at the race start.
    SceneObject& bar = display.CreateChild("Progress");
    auto& barRect = bar.AddComponent<UIRect>();
    barRect.anchorMin = {0.12f, 0.12f};
    barRect.anchorMax = {0.88f, 0.27f};
    barRect.sizeDelta = Vec2(0.0f);
    auto& slider = bar.AddComponent<Slider>();
    slider.fillColor = {0.55f, 0.95f, 0.35f, 1.0f};
    slider.interactable = false;
    bar.SetActive(false);
    platform.progressSlider = &slider;

    disableOnBoosterEnd.emplace_back(&platformObject.node());
}

}  // namespace

Character& BuildHamster(Scene& where, HamsterRole role, const std::string& name,
                        const ContentLibrary& library) {
    SceneObject& root = where.CreateObject(name);
    Character* character = nullptr;
    PlayerController* player = nullptr;
    AIController* opponent = nullptr;
    if (role == HamsterRole::Player) {
        player = &root.AddComponent<PlayerController>();
        player->randomizePriceCurve = OutfitPriceCurve();
        character = player;
    } else {
        opponent = &root.AddComponent<AIController>();
        opponent->difficulty = kOpponentDifficulty;
        character = opponent;
    }

    // The rig stands at the mouth's place along the conveyor, turned to face down it the way the hamster
    // does, so that its left is the hamster's own left: the left lane is on the left of the screen for
    // a camera behind the hamster. The lane node under it is what leans; the mouth and the model hang
    // below it, and the opponents' detectors stand beside it on the rig, so that their local x and the
    // lane node's compare directly.
    SceneObject& conveyorObject = root.CreateChild("Conveyor");
    SceneObject& rig = root.CreateChild("Rig");
    rig.node().SetLocalPosition({0.0f, 0.0f, layout::kMouthZ});
    rig.node().SetLocalEulerAngles({0.0f, 180.0f, 0.0f});
    SceneObject& laneObject = rig.CreateChild("Lane");
    auto& lanes = laneObject.AddComponent<LaneSwitcher>();
    lanes.lanes = {{-layout::kLaneOffset, 0.0f, 0.0f}, {layout::kLaneOffset, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

    EatController& eat = BuildMouth(laneObject, library);
    lanes.eatController = &eat;
    SceneObject& body = BuildModel(laneObject, *character, library);

    // Vines come in along +z from far behind and loop back past the mouth; the conveyor's own node
    // needs no turn, as its leaves lie either side of the middle lane whichever way the rig faces.
    auto& conveyor = conveyorObject.AddComponent<VineController>();
    conveyor.eatController = &eat;
    conveyor.initialOffset = layout::kConveyorOffset;

    if (opponent) {
        opponent->laneSwitcher = &lanes;
        for (const float side : {-1.0f, 1.0f}) {
            SceneObject& detectorObject = rig.CreateChild(side < 0.0f ? "DetectorLeft" : "DetectorRight");
            detectorObject.node().SetLocalPosition(
                {side * layout::kLaneOffset, layout::kMouthHeight, layout::kDetectorLead});
            auto& volume = detectorObject.AddComponent<TriggerVolume>();
            volume.SetSphere(Vec3(0.0f), layout::kDetectorRadius);
            volume.SetLayer(layers::kFoodDetector);
            volume.SetCollidesWith(layers::kFoodDetectorMeets);
            detectorObject.AddComponent<FoodDetector>().aiController = opponent;
        }
    }
    if (player) {
        player->laneSwitcher = &lanes;
        player->changeEquipFX = &Effect(root, "OutfitPuff", ParticleKind::Confetti, {1.0f, 1.0f, 1.0f, 1.0f},
                                        false, {0.0f, 1.0f, layout::kMouthZ});
    }

    // Once the hamsters are on the podium, their strip of the race has no more use.
    character->disableOnBoosterEnd.emplace_back(&conveyorObject.node());
    BuildPlatform(root, library.palette, character->disableOnBoosterEnd);
    // After the platform, so that the points popping up are drawn over its display.
    SceneObject& feedback = BuildFeedback(root, body, role);
    if (player) BuildPlayerMarker(feedback, laneObject, body);
    return *character;
}

}  // namespace munch
