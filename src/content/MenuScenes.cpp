// The splash and the start menu, and the two objects every scene carries for the whole run.
#include <string>

#include "content/Content.h"
#include "content/ContentBuilders.h"
#include "content/ContentIds.h"
#include "content/RaceLayout.h"
#include "content/ScreenKit.h"
#include "hamsters/HamsterPlatform.h"
#include "hamsters/PlayerController.h"
#include "platform/Animator.h"
#include "platform/Audio.h"
#include "platform/Curve.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "screens/LevelPanel.h"
#include "screens/LevelTicker.h"
#include "screens/PersistingCanvas.h"
#include "screens/SettingsWidget.h"
#include "screens/SplashView.h"
#include "screens/StartScreenManager.h"
#include "screens/UISlideAnimation_Drawer.h"
#include "screens/UISpinAnimation.h"
#include "shared/StoredSettings.h"
#include "sound/BGMManager.h"
#include "wardrobe/CoinUI.h"
#include "wardrobe/RandomizePriceUI.h"

namespace munch {

namespace {

using screens::Label;
using screens::Picture;
using screens::Pin;
using screens::PlateButton;

constexpr int kLevelTickers = 5;
// The persisting canvas draws over the scenes' own canvases (sorting order 0 or 10) and under the
// transition overlay (100).
constexpr int kPersistingCanvasOrder = 90;
// How long the splash shows before the menu takes over.
constexpr float kSplashSeconds = 1.5f;

const Color kInk{0.25f, 0.18f, 0.12f, 1.0f};
const Color kCream{1.0f, 0.96f, 0.86f, 1.0f};
const Color kGreen{0.36f, 0.72f, 0.32f, 1.0f};
const Color kOrange{0.98f, 0.62f, 0.22f, 1.0f};

std::shared_ptr<const AnimatorController> SplashAnimation() {
    // The title pops in and settles; the clip's last moment hands over to the menu.
    auto clip = std::make_shared<AnimationClip>("Splash", kSplashSeconds + 0.1f, false);
    clip->AddChannel("squash", {{0.0f, 0.0f}, {0.3f, 1.0f}, {0.6f, 0.4f}, {kSplashSeconds, 0.0f}});
    clip->AddEvent(kSplashSeconds, "OnAnimationComplete");
    auto machine = std::make_shared<AnimatorController>();
    machine->AddState("Splash", clip);
    return machine;
}

SoundSource& UiSoundSource(Scene& scene) {
    return scene.CreateObject("UiSound").AddComponent<SoundSource>();
}

// Five level entries in a row under the title; the panel fills in their numbers and pictures.
void BuildLevelPanel(SceneObject& canvas) {
    SceneObject& panelObject = canvas.CreateChild("LevelPanel");
    Pin(panelObject, {0.5f, 1.0f}, {0.0f, -430.0f}, {1000.0f, 200.0f});
    Picture(panelObject, ids::kSpritePill, {1.0f, 1.0f, 1.0f, 0.35f});
    auto& panel = panelObject.AddComponent<LevelPanel>();
    constexpr float kStep = 190.0f;
    for (int i = 0; i < kLevelTickers; ++i) {
        SceneObject& entry = panelObject.CreateChild("LevelTicker" + std::to_string(i + 1));
        Pin(entry, {0.5f, 0.5f}, {(static_cast<float>(i) - 2.0f) * kStep, 0.0f}, {160.0f, 160.0f});
        Picture(entry, ids::kSpriteLevelLocked);
        auto& ticker = entry.AddComponent<LevelTicker>();
        ticker.levelComplete = ids::kSpriteLevelComplete;
        ticker.levelInprogress = ids::kSpriteLevelInProgress;
        ticker.levelNotComplete = ids::kSpriteLevelLocked;
        // The number on a badge at the picture's lower right, clear of its tick, arrow or padlock.
        SceneObject& badge = entry.CreateChild("Badge");
        Pin(badge, {1.0f, 0.0f}, {14.0f, -10.0f}, {78.0f, 78.0f});
        Picture(badge, ids::kSpriteCircle, kCream);
        ticker.levelText = &Label(badge, "Number", "", 48, kInk);
        panel.levelTickers.emplace_back(&ticker);
    }
}

// The purse in the top-left corner, the same in the menu and in the races: the scenes leave that
// corner to it.
void BuildCoinLabel(SceneObject& canvas) {
    SceneObject& purse = canvas.CreateChild("Coins");
    Pin(purse, {0.0f, 1.0f}, {40.0f, -50.0f}, {360.0f, 130.0f});
    Picture(purse, ids::kSpritePill, {0.0f, 0.0f, 0.0f, 0.35f});
    SceneObject& icon = purse.CreateChild("CoinIcon");
    Pin(icon, {0.0f, 0.5f}, {15.0f, 0.0f}, {100.0f, 100.0f});
    Picture(icon, ids::kSpriteCoin);
    SceneObject& count = purse.CreateChild("Count");
    auto& countRect = Pin(count, {1.0f, 0.5f}, {-20.0f, 0.0f}, {220.0f, 110.0f});
    (void)countRect;
    auto& text = count.AddComponent<Text>();
    text.fontSize = 68;
    text.color = {1.0f, 0.9f, 0.4f, 1.0f};
    text.alignment = TextAlignment::MiddleRight;
    // Before the label's own creation, which shows the stored purse at once.
    purse.AddComponent<CoinUI>().coinCountText = &text;
}

// The gear in the top-right corner folds a drawer down with the vibration and sound switches.
void BuildSettings(SceneObject& canvas, SoundSource& click, const ContentLibrary& library) {
    SceneObject& widgetObject = canvas.CreateChild("Settings");
    Pin(widgetObject, {1.0f, 1.0f}, {-40.0f, -50.0f}, {170.0f, 170.0f});

    // Behind the gear, so it slides out from under it.
    SceneObject& drawerObject = widgetObject.CreateChild("Drawer");
    auto& drawerRect = Pin(drawerObject, {0.5f, 1.0f}, {0.0f, 0.0f}, {170.0f, 420.0f});
    auto& drawerImage = Picture(drawerObject, ids::kSpritePill, {1.0f, 1.0f, 1.0f, 0.85f});
    drawerImage.enabled = false;
    auto& drawer = drawerObject.AddComponent<UISlideAnimation_Drawer>();
    drawer.rect = &drawerRect;
    drawer.animationTimeBase = 0.25f;
    drawer.closeAnchorPos = {0.0f, 0.0f, 0.0f};
    drawer.openAnchorPos = {0.0f, -190.0f, 0.0f};

    auto& widget = widgetObject.AddComponent<SettingsWidget>();
    const struct {
        const char* name;
        const char* icon;
        float y;
    } switches[] = {{"VibrationButton", ids::kSpriteVibrationOn, -150.0f},
                    {"SoundButton", ids::kSpriteSoundOn, -300.0f}};
    for (const auto& s : switches) {
        SceneObject& buttonObject = drawerObject.CreateChild(s.name);
        Pin(buttonObject, {0.5f, 1.0f}, {0.0f, s.y + 130.0f}, {140.0f, 140.0f});
        auto& image = buttonObject.AddComponent<Image>();
        image.sprite = s.icon;
        auto& button = buttonObject.AddComponent<Button>();
        screens::ClickSound(button, click, library.sounds.Get("click"));
        // A red cross over the icon while the switch is off.
        SceneObject& off = buttonObject.CreateChild("Disabled");
        off.AddComponent<UIRect>().StretchToParent();
        auto& cross = Picture(off, ids::kSpriteCross);
        if (s.name == std::string("VibrationButton")) {
            widget.vibrationDisabledIndicator = &cross;
            button.onClick.Subscribe(&widget, &SettingsWidget::ToggleVibration);
        } else {
            widget.soundDisabledIndicator = &cross;
            button.onClick.Subscribe(&widget, &SettingsWidget::ToggleSound);
        }
        drawer.toggleOnOpen.emplace_back(&buttonObject);
        // Shown by the drawer's first opening.
        buttonObject.SetActive(false);
    }

    SceneObject& gearObject = widgetObject.CreateChild(screens::kSettingsGear);
    gearObject.AddComponent<UIRect>().StretchToParent();
    auto& gearImage = gearObject.AddComponent<Image>();
    gearImage.sprite = ids::kSpriteGear;
    auto& gear = gearObject.AddComponent<Button>();
    gearObject.AddComponent<UISpinAnimation>();
    gear.onClick.Subscribe(&widget, &SettingsWidget::ToggleSettings);
    screens::ClickSound(gear, click, library.sounds.Get("click"));
}

// Below the hamster: the price of the next random outfit and the button that buys it. Pinned to the
// screen's middle, as the hamster is (the menu camera keeps it there on every shape), so the two stay
// together on the tallest phones too.
void BuildOutfitShop(SceneObject& canvas, PlayerController& player, SoundSource& click,
                     const ContentLibrary& library) {
    Button& buy = PlateButton(canvas, screens::kOutfitButton, {0.5f, 0.5f}, {0.0f, -345.0f}, {640.0f, 190.0f},
                              kOrange, ids::kSpriteShirt, "");
    SceneObject& priceObject = buy.sceneObject().CreateChild("Price");
    Pin(priceObject, {1.0f, 0.5f}, {-30.0f, 0.0f}, {400.0f, 150.0f});
    auto& price = priceObject.AddComponent<Text>();
    price.fontSize = 80;
    price.color = kCream;
    price.alignment = TextAlignment::MiddleRight;
    SceneObject& coin = buy.sceneObject().CreateChild("CoinIcon");
    Pin(coin, {0.5f, 0.5f}, {-60.0f, 0.0f}, {90.0f, 90.0f});
    Picture(coin, ids::kSpriteCoin);

    // Live from the scene's start, so it hears the price the hamster announces on its first frame.
    auto& priceUi = buy.sceneObject().AddComponent<RandomizePriceUI>();
    priceUi.coinText = &price;
    priceUi.purchaseButton = &buy;
    buy.onClick.Subscribe(&player, &PlayerController::RandomizeEquipment);
    screens::ClickSound(buy, click, library.sounds.Get("coin"));
}

}  // namespace

void BuildPersistentObjects(Scene& scene, const ContentLibrary& library) {
    // The source first: the manager finds it on creation.
    SceneObject& music = scene.CreateObject("Music");
    auto& source = music.AddComponent<SoundSource>();
    source.loop = true;
    source.SetEnabled(SettingsWidgetSettings::isSoundActive());
    auto& manager = music.AddComponent<BGMManager>();
    manager.menuBGM = library.sounds.Get("music_menu");
    manager.gameplayBGM = library.sounds.Get("music_race");
    manager.winnerBGM = library.sounds.Get("music_winner");
    manager.loseBGM = library.sounds.Get("music_loser");
    manager.boosterSFX = library.sounds.Get("booster");
    // The roar starts under the fanfare and swells to full as the winner rises.
    manager.boosterVolumeCurve = AnimationCurve::Linear(0.0f, 0.35f, 1.0f, 1.0f);

    // Screen-wide elements that must not blink out during a load hang here; above the scenes' own
    // canvases but below the transition overlay. The purse: the coins a race pays count up in it as
    // the player's hamster eats, and it shows the same count in the menu's shop.
    SceneObject& kept = scene.CreateObject("PersistingCanvas");
    screens::ScreenCanvas(kept, kPersistingCanvasOrder);
    kept.AddComponent<PersistingCanvas>();
    BuildCoinLabel(kept);
}

void BuildSplashScene(Scene& scene, const ContentLibrary& library) {
    scene.CreateObject("Camera").AddComponent<Camera>();
    BuildPersistentObjects(scene, library);

    // Over the persisting canvas: the splash shows the title alone, the purse comes with the menu.
    SceneObject& splash = scene.CreateObject("Splash");
    screens::ScreenCanvas(splash, kPersistingCanvasOrder + 1);
    SceneObject& back = splash.CreateChild("Background");
    back.AddComponent<UIRect>().StretchToParent();
    Picture(back, ids::kSpriteSolid, {0.55f, 0.8f, 0.45f, 1.0f});
    SceneObject& logo = splash.CreateChild("Logo");
    Pin(logo, {0.5f, 0.5f}, {0.0f, 120.0f}, {900.0f, 700.0f});
    SceneObject& face = logo.CreateChild("Hamster");
    Pin(face, {0.5f, 1.0f}, {0.0f, 0.0f}, {420.0f, 420.0f});
    Picture(face, ids::kSpriteFaceEating);
    SceneObject& title = logo.CreateChild("Title");
    Pin(title, {0.5f, 0.0f}, {0.0f, 40.0f}, {900.0f, 220.0f});
    auto& titleText = title.AddComponent<Text>();
    titleText.text = "Munch Lanes";
    titleText.fontSize = 140;
    titleText.color = kCream;

    // The view on the animated object hears the clip's closing event.
    logo.AddComponent<Animator>(SplashAnimation());
    auto& view = logo.AddComponent<SplashView>();
    view.autoNextScene = true;
    view.nextSceneIndex = kStartMenuScene;
}

void BuildStartMenuScene(Scene& scene, const ContentLibrary& library) {
    BuildPersistentObjects(scene, library);

    SceneObject& cameraObject = scene.CreateObject("Camera");
    cameraObject.node().SetPosition({0.0f, 1.4f, layout::kMouthZ - 4.2f});
    cameraObject.node().LookAt({0.0f, 0.6f, layout::kMouthZ});
    auto& camera = cameraObject.AddComponent<Camera>();
    camera.fieldOfView = 50.0f;
    camera.fitAspect = screens::kPortraitAspect;
    BuildSunAndMeadow(scene, library);

    // The player's own hamster, wearing the stored outfit from its first frame. With no race
    // conductor in this scene its conveyor stays empty and nothing starts it.
    auto& player =
        static_cast<PlayerController&>(BuildHamster(scene, HamsterRole::Player, kPlayerName, library));
    // Its platform's score display belongs to the race: seen this close it would be a dark band
    // across the title.
    if (Platform* platform = player.sceneObject().GetComponentInChildren<Platform>())
        if (platform->worldCanvas) platform->worldCanvas->sceneObject().SetActive(false);
    SoundSource& click = UiSoundSource(scene);

    SceneObject& canvasObject = scene.CreateObject("MenuCanvas");
    screens::ScreenCanvas(canvasObject);
    auto& manager = canvasObject.AddComponent<StartScreenManager>();

    SceneObject& title = canvasObject.CreateChild("Title");
    Pin(title, {0.5f, 1.0f}, {0.0f, -190.0f}, {1000.0f, 200.0f});
    auto& titleText = title.AddComponent<Text>();
    titleText.text = "Munch Lanes";
    titleText.fontSize = 120;
    titleText.color = kCream;

    BuildLevelPanel(canvasObject);
    BuildOutfitShop(canvasObject, player, click, library);
    BuildSettings(canvasObject, click, library);

    Button& start = PlateButton(canvasObject, screens::kStartButton, {0.5f, 0.0f}, {0.0f, 160.0f},
                                {820.0f, 280.0f}, kGreen, ids::kSpritePlay, "PLAY", 120);
    start.onClick.Subscribe(&manager, &StartScreenManager::StartGame);
    screens::ClickSound(start, click, library.sounds.Get("click"));

    BuildCutoutOverlay(scene);
}

}  // namespace munch
