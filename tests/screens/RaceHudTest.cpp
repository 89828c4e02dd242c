/*
 * Checks the race HUD: the level progress panel, the countdown text and its beeps, the bite meter
 * and the cycling faces. Each test owns an Engine, builds a small scene inside the OpenScene
 * callback, and keeps raw pointers to what it built. It then drives the components by raising the
 * static game events or by stepping frames, and reads the result off text, slider, rectangles,
 * sprites or the sound source. Events act at once, so some checks follow a Raise directly, while
 * timed behaviour is sampled between two expected changes so that a frame of rounding cannot
 * decide the outcome.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "hamsters/AIController.h"
#include "hamsters/PlayerController.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "race/CountdownTimer.h"
#include "race/GameProgressManager.h"
#include "race/ScoreManager.h"
#include "screens/CountdownTimerUI.h"
#include "screens/CuteFaces.h"
#include "screens/EatBiteLevelSection.h"
#include "screens/EatBiteTimer.h"
#include "screens/LevelProgressPanel.h"
#include "screens/UISlideAnimation.h"
#include "support/StandInHamsters.h"

using namespace munch;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Steps whole frames, so game time may end up to one frame past the target. The 1e-6 slack absorbs
// the rounding of many summed 1/60 steps; without it a sum landing just short of the target would
// cost an extra frame.
void StepUntil(Engine& engine, double gameTime) {
    while (Time::time() < gameTime - 1e-6) engine.Step(kFrame);
}

// Hamsters that only stand for their identity: the panel reads nothing else of them.
using test::StandInOpponent;
using test::StandInPlayer;

// ---- Level progress -----------------------------------------------------------------------------

struct ProgressHud {
    // These pointers are borrowed: the scene owns the objects, so they are usable only while the
    // test's Engine is alive.
    LevelProgressPanel* panel = nullptr;
    Character* player = nullptr;
    Character* opponent = nullptr;
    std::vector<SceneObject*> completeItems;
};

// Builds a panel with its slide switched off on activation, so the panel starts at rest. Fields
// are filled in after AddComponent but still inside the OpenScene callback, and the tests rely on
// the component having them by the time OpenScene returns. The panel's playerController is
// deliberately not set here, because finding the player is part of what is tested.
ProgressHud BuildProgressHud(Scene& s) {
    ProgressHud h;
    h.player = &s.CreateObject("Player").AddComponent<StandInPlayer>();
    h.opponent = &s.CreateObject("Opponent").AddComponent<StandInOpponent>();
    auto& root = s.CreateObject("ProgressPanel");
    root.AddComponent<UIRect>();
    root.AddComponent<UISlideAnimation>().slideOnEnable = false;
    h.panel = &root.AddComponent<LevelProgressPanel>();
    h.panel->levelText = &root.CreateChild("Level").AddComponent<Text>();
    h.panel->progressSlider = &root.CreateChild("Progress").AddComponent<Slider>();
    for (const char* name : {"Confetti", "WellDone"}) {
        auto& item = s.CreateObject(name);
        item.AddComponent<UIRect>();
        h.panel->showOnLevelComplete.emplace_back(&item.AddComponent<UISlideAnimation>());
        // The items start inactive so that a test can tell the panel switched them on.
        item.SetActive(false);
        h.completeItems.push_back(&item);
    }
    return h;
}

TEST(LevelProgressPanelTest, LevelTextShowsTheOneBasedLevelOnEveryActivation) {
    Engine engine;
    // The level must be stored before the scene opens, since the panel reads it on activation. The
    // stored value counts from zero, so 4 is shown as "Level 5".
    GameProgressManager::currentLevel(4);
    ProgressHud h;
    engine.scenes().OpenScene([&](Scene& s) { h = BuildProgressHud(s); });
    EXPECT_EQ(h.panel->levelText->text, "Level 5");

    GameProgressManager::currentLevel(0);
    // Changing the stored level does not touch the text by itself; the off and on again makes the
    // panel read it anew, and 0 becomes "Level 1".
    h.panel->sceneObject().SetActive(false);
    h.panel->sceneObject().SetActive(true);
    EXPECT_EQ(h.panel->levelText->text, "Level 1");
}

TEST(LevelProgressPanelTest, SliderFollowsThePlayersScoreOnly) {
    Engine engine;
    ProgressHud h;
    engine.scenes().OpenScene([&](Scene& s) { h = BuildProgressHud(s); });
    // The builder left this field alone, so a match means the panel picked the player and not the
    // opponent, although both are Characters.
    ASSERT_EQ(h.panel->playerController.Get(), h.player);

    // 15 of 20 points is 0.75 of the slider. The opponent's 5 of 20 would pull it down to 0.25 if
    // the panel did not compare the character with its own player.
    ScoreManager::OnCharacterScoreUpdate.Raise(h.player, 15, 20);
    EXPECT_FLOAT_EQ(h.panel->progressSlider->value(), 0.75f);
    ScoreManager::OnCharacterScoreUpdate.Raise(h.opponent, 5, 20);
    EXPECT_FLOAT_EQ(h.panel->progressSlider->value(), 0.75f) << "an opponent's bite moves nothing";
}

TEST(LevelProgressPanelTest, TargetReachedSlidesThePanelOutAndBringsInTheLevelCompleteItems) {
    Engine engine;
    ProgressHud h;
    engine.scenes().OpenScene([&](Scene& s) { h = BuildProgressHud(s); });
    engine.Step(kFrame);

    ScoreManager::OnTargetScoreReached.Raise();
    // No frame has been stepped since the event, so the items must be activated by the event
    // handler itself.
    for (SceneObject* item : h.completeItems) EXPECT_TRUE(item->activeSelf()) << item->name();
    // The winning bite's own update comes after the slide-out has begun, and overshoots.
    ScoreManager::OnCharacterScoreUpdate.Raise(h.player, 22, 20);
    // 22 of 20 would be 1.1; the slider has to stop at its full value.
    EXPECT_FLOAT_EQ(h.panel->progressSlider->value(), 1.0f);

    // One second is comfortably longer than the slide, which needs half a second, so the panel
    // must have deactivated itself by now.
    engine.StepSeconds(1.0);
    EXPECT_FALSE(h.panel->sceneObject().activeSelf()) << "the slide-out ends with the panel put away";
}

// ---- Countdown ----------------------------------------------------------------------------------

TEST(CountdownTimerUITest, ShowsEachNumberThenGoAndLeavesOneSecondLater) {
    Engine engine;
    CountdownTimerUI* ui = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        s.CreateObject("Countdown").AddComponent<CountdownTimer>();
        auto& object = s.CreateObject("CountdownText");
        ui = &object.AddComponent<CountdownTimerUI>();
        ui->countText = &object.AddComponent<Text>();
    });

    // The countdown ticks on its first frame and a second and two seconds after it.
    const std::vector<std::pair<double, std::string>> shown = {{0.5, "3"}, {1.5, "2"}, {2.5, "1"}};
    // Each sample lies half a second after a tick, far from the frames on which the number
    // changes.
    for (const auto& [at, text] : shown) {
        StepUntil(engine, at);
        EXPECT_EQ(ui->countText->text, text) << "at " << at << " s";
    }
    // Steps until the condition holds and returns the game time at which it was first seen. The
    // ten second cap turns a condition that never comes true into a failed expectation instead of
    // an endless loop: both times would then be about 10 and their difference about 0, not 1.
    const auto runUntil = [&](auto done) {
        while (!done() && Time::time() < 10.0) engine.Step(kFrame);
        return Time::time();
    };
    const double goAt = runUntil([&] { return ui->countText->text == "GO!!"; });
    EXPECT_TRUE(ui->sceneObject().activeSelf());
    const double goneAt = runUntil([&] { return !ui->sceneObject().activeSelf(); });
    // Both moments are only seen at frame ends, so the measured second may be off by one frame;
    // the extra one percent covers rounding.
    EXPECT_NEAR(goneAt - goAt, 1.0, kFrame * 1.01);
    EXPECT_EQ(ui->countText->text, "GO!!");
}

// Each number beeps and the start beeps brighter, on the countdown's own source, while sounds are on;
// with sounds off nothing starts at all.
TEST(CountdownTimerUITest, BeepsEachNumberAndTheStartOnlyWhileSoundsAreOn) {
    struct Case {
        // The value stored under "Sounds" before the scene opens; 1 means on and 0 means off.
        int stored;
        bool heard;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.stored);
        Engine engine;
        engine.prefs().SetInt("Sounds", c.stored);
        CountdownTimerUI* ui = nullptr;
        SoundSource* source = nullptr;
        // At 100 samples a second the tick lasts 0.2 s and the go clip 0.5 s, so each has ended
        // before the next one is due a second later.
        const auto tick = SoundClip::FromSamples("tick", 100, std::vector<float>(20, 0.1f));
        const auto go = SoundClip::FromSamples("go", 100, std::vector<float>(50, 0.1f));
        engine.scenes().OpenScene([&](Scene& s) {
            s.CreateObject("Countdown").AddComponent<CountdownTimer>();
            // The source has an object of its own, apart from the text object that is switched off
            // a second after the start signal.
            source = &s.CreateObject("CountdownSound").AddComponent<SoundSource>();
            auto& object = s.CreateObject("CountdownText");
            ui = &object.AddComponent<CountdownTimerUI>();
            ui->countText = &object.AddComponent<Text>();
            ui->audioSource = source;
            ui->tickSFX = tick;
            ui->goSFX = go;
        });

        // Each start: the clip and the whole second of game time it started in.
        std::vector<std::pair<std::string, long>> started;
        // Comparing play counts notices the same clip being started again, which comparing clip
        // names would miss. It records at most one start per frame, enough for beeps a second
        // apart.
        int lastCount = 0;
        while (Time::time() < 4.5) {
            engine.Step(kFrame);
            if (source->playCount() != lastCount) {
                lastCount = source->playCount();
                // The first tick comes on the first frame, at about 0.017 s, and rounds to 0;
                // later starts likewise round to their whole second despite being a frame late.
                started.emplace_back(source->clip ? source->clip->name : "", std::lround(Time::time()));
            }
        }
        using Started = std::vector<std::pair<std::string, long>>;
        const Started expected =
            c.heard ? Started{{"tick", 0}, {"tick", 1}, {"tick", 2}, {"go", 3}} : Started{};
        EXPECT_EQ(started, expected);
    }
}

// ---- Bite meter ---------------------------------------------------------------------------------

struct Meter {
    EatBiteTimer* timer = nullptr;
    UIRect* levels = nullptr;
    UIRect* pointer = nullptr;
    UIRect* prefabRect = nullptr;
};

Meter BuildMeter(Engine& engine, Scene& s, std::vector<EatBiteSectionData> sections, float start = -1000.0f,
                 float end = 1000.0f) {
    Meter m;
    // The section prefab lives in the template scene, not in the opened one, so it does not show
    // up as a section of the meter. Its height of 40 and y of 7 are values no record carries,
    // which lets a test see that the clones keep them.
    auto& prefab = engine.scenes().templates().CreateObject("Section");
    m.prefabRect = &prefab.AddComponent<UIRect>();
    m.prefabRect->sizeDelta = {10.0f, 40.0f};
    m.prefabRect->anchoredPosition = {0.0f, 7.0f};
    prefab.AddComponent<Image>();
    auto& sectionTemplate = prefab.AddComponent<EatBiteLevelSection>();

    auto& root = s.CreateObject("Meter");
    m.levels = &root.CreateChild("Levels").AddComponent<UIRect>();
    auto& needle = root.CreateChild("Needle");
    m.pointer = &needle.AddComponent<UIRect>();
    // The needle's y of 42 has nothing to do with the sweep, so any change to it shows that the
    // timer writes more than x.
    m.pointer->anchoredPosition = {0.0f, 42.0f};
    m.timer = &root.AddComponent<EatBiteTimer>();
    m.timer->levels = m.levels;
    m.timer->pointer = m.pointer;
    m.timer->eatBiteSectionPrefab = &sectionTemplate;
    m.timer->eatBiteSection = std::move(sections);
    m.timer->pointerStart = start;
    m.timer->pointerEnd = end;
    return m;
}

TEST(EatBiteTimerTest, BuildsOneSectionPerRecordInRecordOrder) {
    Engine engine;
    const std::vector<EatBiteSectionData> records = {
        {300.0f, -500.0f, 1.0f, {1.0f, 0.0f, 0.0f, 1.0f}},
        {120.0f, 0.0f, 0.5f, {1.0f, 1.0f, 0.0f, 1.0f}},
        {60.0f, 400.0f, 0.2f, {0.0f, 1.0f, 0.0f, 0.5f}},
    };
    Meter m;
    engine.scenes().OpenScene([&](Scene& s) { m = BuildMeter(engine, s, records); });

    const Node& levels = m.levels->node();
    // This has to be an ASSERT: the loop below indexes the children by record number and would run
    // past the end if there were fewer.
    ASSERT_EQ(levels.childCount(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SceneObject& section = levels.child(i).sceneObject();
        const auto* rect = section.GetComponent<UIRect>();
        EXPECT_EQ(rect->ComputeRect().width(), records[i].size) << i;
        EXPECT_EQ(rect->sizeDelta.y, 40.0f) << "height kept, " << i;
        EXPECT_EQ(rect->anchoredPosition, Vec2(records[i].posX, 7.0f)) << "y kept, " << i;
        EXPECT_EQ(section.GetComponent<Image>()->color, records[i].color) << i;
    }
    EXPECT_EQ(m.prefabRect->sizeDelta, Vec2(10.0f, 40.0f)) << "the template is cloned, never changed";
}

TEST(EatBiteTimerTest, NeedleSweepsATriangleWaveOfRealTime) {
    Engine engine;
    Meter m;
    engine.scenes().OpenScene([&](Scene& s) { m = BuildMeter(engine, s, {}); });
    // Real time advances by the frame step; at 3000 units a second a sixth of a second is 500 units.
    // A paused game does not hold the needle.
    Time::SetTimeScale(0.0f);
    // The needle starts at -1000 and gains 500 units a step, reaching the far end on the fourth
    // step and the start again on the eighth. The ninth value equals the first, which shows the
    // wave repeating after 4000 units, or 4/3 s.
    const std::vector<float> expectedX = {-500, 0, 500, 1000, 500, 0, -500, -1000, -500};
    for (std::size_t k = 0; k < expectedX.size(); ++k) {
        engine.Step(1.0 / 6.0);
        EXPECT_NEAR(m.pointer->anchoredPosition.x, expectedX[k], 0.05f) << "at " << (k + 1) << "/6 s";
        EXPECT_EQ(m.pointer->anchoredPosition.y, 42.0f);
    }
}

TEST(EatBiteTimerTest, SweepOfNoLengthHoldsTheNeedleAtItsStart) {
    Engine engine;
    Meter m;
    // Start and end coincide, so the sweep has length zero. A division by that length could give
    // NaN, which compares unequal to 250 and would fail the check.
    engine.scenes().OpenScene([&](Scene& s) { m = BuildMeter(engine, s, {}, 250.0f, 250.0f); });
    engine.StepFrames(5);
    EXPECT_EQ(m.pointer->anchoredPosition, Vec2(250.0f, 42.0f));
}

// ---- Faces --------------------------------------------------------------------------------------

CuteFaces& BuildFaces(Scene& s, std::vector<std::string> sprites) {
    auto& object = s.CreateObject("Face");
    // The image begins with a sprite that is not among the faces, so a test can tell "not changed
    // yet" from "showing the first face".
    object.AddComponent<Image>().sprite = "scene";
    auto& faces = object.AddComponent<CuteFaces>();
    faces.cuteFaceSprites = std::move(sprites);
    return faces;
}

TEST(CuteFacesTest, CyclesFromTheSecondFaceEveryHalfSecond) {
    Engine engine;
    CuteFaces* faces = nullptr;
    engine.scenes().OpenScene([&](Scene& s) { faces = &BuildFaces(s, {"f0", "f1", "f2", "f3"}); });
    // Sampled half-way between changes.
    const std::vector<std::pair<double, const char*>> shown = {{0.25, "scene"}, {0.75, "f1"}, {1.25, "f2"},
                                                               {1.75, "f3"},    {2.25, "f0"}, {2.75, "f1"}};
    // The changes fall on 0.5, 1.0, 1.5 s and so on. The first one shows f1 and not f0; f0 appears
    // only when the cycle wraps at 2.0 s.
    for (const auto& [at, sprite] : shown) {
        StepUntil(engine, at);
        EXPECT_EQ(faces->image->sprite, sprite) << "at " << at << " s";
    }
    // The counter keeps growing and is not wrapped: after five changes it is 5, and 5 modulo 4
    // faces gives f1, the sprite seen last.
    EXPECT_EQ(faces->faceCounter, 5);
}

TEST(CuteFacesTest, DeactivationStopsTheCycleForGood) {
    Engine engine;
    CuteFaces* faces = nullptr;
    engine.scenes().OpenScene([&](Scene& s) { faces = &BuildFaces(s, {"f0", "f1", "f2"}); });
    StepUntil(engine, 0.75);
    ASSERT_EQ(faces->image->sprite, "f1");
    // One change has happened by 0.75 s. Reactivating does not start the cycle again, so the
    // sprite and the counter must still be those of that single change at 3.0 s, when an unbroken
    // cycle would have counted about six.
    faces->sceneObject().SetActive(false);
    faces->sceneObject().SetActive(true);
    StepUntil(engine, 3.0);
    EXPECT_EQ(faces->image->sprite, "f1");
    EXPECT_EQ(faces->faceCounter, 1);
}

TEST(CuteFacesTest, WithoutFacesTheImageKeepsItsSpriteAndNothingBreaks) {
    Engine engine;
    CuteFaces* faces = nullptr;
    engine.scenes().OpenScene([&](Scene& s) { faces = &BuildFaces(s, {}); });
    StepUntil(engine, 2.25);
    EXPECT_EQ(faces->image->sprite, "scene");
    // The counter goes on without faces: 0.5, 1.0, 1.5 and 2.0 s make four. Only the sprite lookup
    // is skipped, as there is nothing to index.
    EXPECT_EQ(faces->faceCounter, 4);
}

}  // namespace
