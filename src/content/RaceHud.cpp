// The race's screens: level progress, countdown, bite meter, faces, the tap hint and the end panel.
#include <string>
#include <vector>

#include "content/ContentBuilders.h"
#include "content/ContentIds.h"
#include "content/ScreenKit.h"
#include "platform/Audio.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "race/GameProgressManager.h"
#include "screens/CountdownTimerUI.h"
#include "screens/CuteFaces.h"
#include "screens/EatBiteLevelSection.h"
#include "screens/EatBiteTimer.h"
#include "screens/EndGameCanvas.h"
#include "screens/EndPanelResult.h"
#include "screens/FTUESystem.h"
#include "screens/LevelProgressPanel.h"
#include "screens/UISlideAnimation.h"
#include "shared/StoredSettings.h"

namespace munch {

namespace {

using screens::Label;
using screens::Picture;
using screens::Pin;
using screens::PlateButton;

const Color kCream{1.0f, 0.96f, 0.86f, 1.0f};

// Top right, beside the purse the persisting canvas keeps in the top-left corner: "Level N" and the
// player's way to the target. Slides up and away when the race is won, and lets the faces banner in.
CuteFaces& BuildLevelProgress(SceneObject& hud) {
    SceneObject& panelObject = hud.CreateChild("LevelProgress");
    Pin(panelObject, {1.0f, 1.0f}, {-40.0f, -50.0f}, {600.0f, 130.0f});
    Picture(panelObject, ids::kSpritePill, {0.0f, 0.0f, 0.0f, 0.35f});
    auto& slide = panelObject.AddComponent<UISlideAnimation>();
    slide.slideType = SlideType::TopSlideIn;

    SceneObject& levelObject = panelObject.CreateChild("Level");
    Pin(levelObject, {0.0f, 0.5f}, {30.0f, 0.0f}, {240.0f, 110.0f});
    auto& level = levelObject.AddComponent<Text>();
    level.fontSize = 54;
    level.color = kCream;
    level.alignment = TextAlignment::MiddleLeft;

    SceneObject& barObject = panelObject.CreateChild("Progress");
    Pin(barObject, {1.0f, 0.5f}, {-30.0f, 0.0f}, {300.0f, 50.0f});
    auto& bar = barObject.AddComponent<Slider>();
    bar.interactable = false;
    bar.fillColor = {0.45f, 0.85f, 0.3f, 1.0f};

    auto& panel = panelObject.AddComponent<LevelProgressPanel>();
    panel.levelText = &level;
    panel.progressSlider = &bar;

    // Drops into the corner the panel has just left once someone reaches the target: up in the top row,
    // beside the purse and above the scoreboard, it covers neither the winner nor its label in the
    // admiration shot, nor the podium after it.
    SceneObject& bannerObject = hud.CreateChild("FacesBanner");
    Pin(bannerObject, {1.0f, 1.0f}, {-60.0f, -35.0f}, {160.0f, 160.0f});
    Picture(bannerObject, ids::kSpriteFaceHappy);
    auto& faces = bannerObject.AddComponent<CuteFaces>();
    faces.cuteFaceSprites = {ids::kSpriteFaceHappy, ids::kSpriteFaceWink, ids::kSpriteFaceEating,
                             ids::kSpriteFaceSurprised};
    faces.cycleTime = 0.4f;
    auto& bannerSlide = bannerObject.AddComponent<UISlideAnimation>();
    bannerSlide.slideType = SlideType::TopSlideIn;
    bannerObject.SetActive(false);
    panel.showOnLevelComplete.emplace_back(&bannerSlide);
    return faces;
}

// The big numbers above the middle, clear of the score displays over the platforms, with a beep for
// each and a brighter one for the start.
void BuildCountdown(Scene& scene, SceneObject& hud, const ContentLibrary& library) {
    SceneObject& object = hud.CreateChild("Countdown");
    Pin(object, {0.5f, 0.5f}, {0.0f, 280.0f}, {800.0f, 340.0f});
    auto& text = object.AddComponent<Text>();
    text.fontSize = 260;
    text.color = kCream;
    auto& countdown = object.AddComponent<CountdownTimerUI>();
    countdown.countText = &text;
    // Apart from the numbers, which put themselves away while the start beep may still ring.
    countdown.audioSource = &scene.CreateObject("CountdownSound").AddComponent<SoundSource>();
    countdown.tickSFX = library.sounds.Get("tick");
    countdown.goSFX = library.sounds.Get("go");
}

// Above the lean buttons: five coloured sections with a needle sweeping across them.
void BuildBiteMeter(SceneObject& controls) {
    SceneObject& meterObject = controls.CreateChild("BiteMeter");
    Pin(meterObject, {0.5f, 0.0f}, {0.0f, 560.0f}, {820.0f, 90.0f});
    Picture(meterObject, ids::kSpriteBar, {0.0f, 0.0f, 0.0f, 0.4f});

    SceneObject& levelsObject = meterObject.CreateChild("Levels");
    auto& levels = levelsObject.AddComponent<UIRect>();
    levels.StretchToParent();

    // The sections are cloned from this one; it stays in an inactive holder so it never shows.
    SceneObject& holder = meterObject.CreateChild("Prefabs");
    SceneObject& prefabObject = holder.CreateChild("Section");
    Pin(prefabObject, {0.5f, 0.5f}, {0.0f, 0.0f}, {100.0f, 60.0f});
    Picture(prefabObject, ids::kSpriteSolid);
    auto& prefab = prefabObject.AddComponent<EatBiteLevelSection>();
    holder.SetActive(false);

    SceneObject& needleObject = meterObject.CreateChild("Needle");
    auto& needle = Pin(needleObject, {0.5f, 0.5f}, {0.0f, 0.0f}, {18.0f, 110.0f});
    Picture(needleObject, ids::kSpriteSolid, {1.0f, 1.0f, 1.0f, 1.0f});

    auto& timer = meterObject.AddComponent<EatBiteTimer>();
    timer.levels = &levels;
    timer.eatBiteSectionPrefab = &prefab;
    timer.pointer = &needle;
    timer.pointerStart = -390.0f;
    timer.pointerEnd = 390.0f;
    timer.pointerSpeed = 900.0f;
    const Color red{0.9f, 0.3f, 0.3f, 1.0f}, yellow{0.98f, 0.8f, 0.3f, 1.0f}, green{0.4f, 0.8f, 0.35f, 1.0f};
    timer.eatBiteSection = {{160.0f, -320.0f, 1.0f, red},
                            {160.0f, -160.0f, 0.8f, yellow},
                            {160.0f, 0.0f, 0.5f, green},
                            {160.0f, 160.0f, 0.8f, yellow},
                            {160.0f, 320.0f, 1.0f, red}};
}

// A hand hopping between the two lean buttons until the player taps, on the races of the first level
// until it has been won once: after that the player knows.
void BuildTapHint(SceneObject& hud, SceneObject& controls) {
    if (GameProgressManagerSettings::unlockedLevel() != 0 || GameProgressManagerSettings::currentLevel() != 0)
        return;
    SceneObject& hintObject = controls.CreateChild("TapHint");
    hintObject.AddComponent<UIRect>().StretchToParent();
    // Under the scoreboard, where it hides neither the hamsters nor the buttons the hand points at.
    SceneObject& caption = hintObject.CreateChild("Caption");
    Pin(caption, {0.5f, 1.0f}, {0.0f, -360.0f}, {900.0f, 120.0f});
    auto& text = caption.AddComponent<Text>();
    text.text = "Tap left or right to eat!";
    text.fontSize = 72;
    text.color = kCream;
    SceneObject& handObject = hintObject.CreateChild("Hand");
    auto& hand = Pin(handObject, {0.5f, 0.0f}, {-290.0f, 230.0f}, {220.0f, 220.0f});
    Picture(handObject, ids::kSpriteHandTap);

    auto& ftue = hud.AddComponent<FTUESystem>();
    ftue.pointingHand = &hand;
    ftue.disableOnTap.emplace_back(&hintObject);
    // Over the left and then the right lean button.
    ftue.rectCyclePositions = {{-290.0f, 230.0f, 0.0f}, {290.0f, 230.0f, 0.0f}};
    ftue.cycleTime = 0.6f;
}

// Slides up from below under the ranking tower, in the lower part of a portrait phone screen so the
// podium stays in view: the place the player finished in as a big headline between a face that
// matches it and the coins the race earned, the result under it, the forward action across the whole
// panel, and retry and menu side by side under it. Every button is a thumb-sized plate.
void BuildEndPanel(Scene& scene, GameProgressManager& progress, std::vector<Ref<UISlideAnimation>> leaving,
                   CuteFaces& facesBanner, const ContentLibrary& library) {
    SceneObject& canvasObject = scene.CreateObject("EndGameCanvas");
    screens::ScreenCanvas(canvasObject, 10);
    auto& end = canvasObject.AddComponent<EndGameCanvas>();
    end.disableOnGameEnd = std::move(leaving);
    auto& result = canvasObject.AddComponent<EndPanelResult>();

    SoundSource& click = scene.CreateObject("UiSound").AddComponent<SoundSource>();
    const auto clickClip = library.sounds.Get("click");

    SceneObject& panelObject = canvasObject.CreateChild(screens::kEndPanel);
    Pin(panelObject, {0.5f, 0.0f}, {0.0f, 40.0f}, {1000.0f, 750.0f});
    Picture(panelObject, ids::kSpritePanel, {1.0f, 0.98f, 0.92f, 0.95f});
    auto& slide = panelObject.AddComponent<UISlideAnimation>();
    slide.slideType = SlideType::BottonSlideIn;
    end.enabledOnGameEnd.emplace_back(&slide);
    result.panel = &panelObject;

    const Color ink{0.25f, 0.18f, 0.12f, 1.0f};
    SceneObject& face = panelObject.CreateChild("Face");
    Pin(face, {0.0f, 1.0f}, {40.0f, -25.0f}, {150.0f, 150.0f});
    result.faceImage = &Picture(face, ids::kSpriteFaceHappy);
    result.winFace = ids::kSpriteFaceHappy;
    result.lossFace = ids::kSpriteFaceTeary;
    result.facesBanner = &facesBanner;
    result.winBannerFaces = facesBanner.cuteFaceSprites;
    result.lossBannerFaces = {ids::kSpriteFaceSad, ids::kSpriteFaceTeary};

    SceneObject& place = panelObject.CreateChild("Place");
    Pin(place, {0.5f, 1.0f}, {0.0f, -20.0f}, {420.0f, 160.0f});
    auto& placeText = place.AddComponent<Text>();
    placeText.fontSize = 130;
    placeText.color = {0.9f, 0.55f, 0.1f, 1.0f};
    result.placeText = &placeText;

    SceneObject& coins = panelObject.CreateChild("Coins");
    Pin(coins, {1.0f, 1.0f}, {-40.0f, -50.0f}, {260.0f, 100.0f});
    SceneObject& coinIcon = coins.CreateChild("Icon");
    Pin(coinIcon, {0.0f, 0.5f}, {0.0f, 0.0f}, {90.0f, 90.0f});
    Picture(coinIcon, ids::kSpriteCoin);
    SceneObject& coinCount = coins.CreateChild("Count");
    Pin(coinCount, {1.0f, 0.5f}, {0.0f, 0.0f}, {160.0f, 100.0f});
    auto& coinText = coinCount.AddComponent<Text>();
    coinText.fontSize = 66;
    coinText.color = ink;
    coinText.alignment = TextAlignment::MiddleLeft;
    result.coinsText = &coinText;

    SceneObject& announcement = panelObject.CreateChild("Announcement");
    Pin(announcement, {0.5f, 1.0f}, {0.0f, -185.0f}, {940.0f, 110.0f});
    auto& text = announcement.AddComponent<Text>();
    text.fontSize = 50;
    text.color = ink;
    end.announcementText = &text;

    const Color green{0.36f, 0.72f, 0.32f, 1.0f}, orange{0.98f, 0.62f, 0.22f, 1.0f},
        blue{0.35f, 0.55f, 0.9f, 1.0f};
    Button& next = PlateButton(panelObject, screens::kNextLevelButton, {0.5f, 1.0f}, {0.0f, -315.0f},
                               {920.0f, 180.0f}, green, ids::kSpriteNext, "Next Level");
    Button& retry = PlateButton(panelObject, screens::kRetryButton, {0.0f, 0.0f}, {40.0f, 40.0f},
                                {450.0f, 170.0f}, orange, ids::kSpriteRetry, "Retry", 64);
    Button& menu = PlateButton(panelObject, screens::kMenuButton, {1.0f, 0.0f}, {-40.0f, 40.0f},
                               {450.0f, 170.0f}, blue, ids::kSpriteHome, "Menu", 64);
    next.onClick.Subscribe(&progress, &GameProgressManager::ContinueNextLevel);
    retry.onClick.Subscribe(&progress, &GameProgressManager::RetryLevel);
    menu.onClick.Subscribe(&progress, &GameProgressManager::MainMenu);
    for (Button* b : {&next, &retry, &menu}) screens::ClickSound(*b, click, clickClip);
    end.nextLevelButton = &next;

    // Switched on by the race-end sequence.
    panelObject.SetActive(false);
}

}  // namespace

void BuildRaceScreens(Scene& scene, SceneObject& hud, SceneObject& controls, GameProgressManager& progress,
                      const ContentLibrary& library) {
    BuildPersistentObjects(scene, library);
    CuteFaces& faces = BuildLevelProgress(hud);
    BuildCountdown(scene, hud, library);
    BuildBiteMeter(controls);
    BuildTapHint(hud, controls);

    // The lean buttons, the meter and the hint only mean something while the race runs. Their group is
    // a level panel of its own, without a label or a bar: when the target is reached its slide drops
    // them off the bottom of the screen and switches them off, so the winner is admired and the podium
    // shown without them. The end panel's list holds them too, for the moment it slides in.
    auto& leaving = controls.AddComponent<UISlideAnimation>();
    leaving.slideType = SlideType::BottonSlideIn;
    leaving.slideOnEnable = false;
    leaving.slideTime = 0.4f;
    controls.AddComponent<LevelProgressPanel>();
    BuildEndPanel(scene, progress, {&leaving}, faces, library);
}

}  // namespace munch
