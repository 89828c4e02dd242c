/*
 * Checks what the end-of-race canvas does on two events, which the tests raise by hand instead of
 * running a race. The ranking event must set the announcement and the next-level button according
 * to who came first. The delay-done event must, one second later, bring in the panel elements and
 * then send the race elements off. Build wires a canvas with one leaving and two entering
 * elements, and probes on the entering ones record where the leaving one stood at that moment,
 * which makes the order within a single step visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hamsters/Character.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "race/ScoreManager.h"
#include "screens/CutoutMaskUI_Manager.h"
#include "screens/EndGameCanvas.h"
#include "screens/ScreenTestSupport.h"
#include "screens/UISlideAnimation.h"

using namespace munch;
using namespace munch::test;

namespace {

// Hamsters that only need to be told apart: their own reactions to the race end are not watched here.
class StillPlayer : public PlayerController {
    MUNCH_COMPONENT(StillPlayer)
public:
    // The empty overrides replace the base class's handlers, so the hamster does no set-up and
    // reacts to nothing while still counting as a player for the ranking.
    void OnCreate() override {}
    void OnFirstFrame() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
};
class StillRival : public Character {
    MUNCH_COMPONENT(StillRival)
public:
    void OnCreate() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
};

// Sits on a panel element and notes, when the element is activated, where a leaving element stands.
class ActivationProbe : public Component {
    MUNCH_COMPONENT(ActivationProbe)
public:
    // OnActivate uses both fields unchecked, so they must be set before the object is first
    // activated. Build fills them and then switches the object off, which leaves the first
    // activation to the canvas.
    Ref<UIRect> watched;
    std::vector<Vec2>* seen = nullptr;
    void OnActivate() override { seen->push_back(watched->anchoredPosition); }
};

struct EndScene {
    EndGameCanvas* canvas = nullptr;
    Character* player = nullptr;
    Character* rival = nullptr;
    Text* announcement = nullptr;
    Button* next = nullptr;
    std::vector<UISlideAnimation*> entering;
    UISlideAnimation* leaving = nullptr;
};

// The leaving element's laid-out place and a spot clearly away from it. Moving the element to the
// marker by hand shows whether its slide-out has begun, because the slide starts again from the
// rest position.
constexpr Vec2 kLeavingRest{0.0f, 800.0f};
constexpr Vec2 kMarker{-7.0f, -7.0f};

EndScene Build(Scene& s, std::vector<Vec2>* seen) {
    EndScene e;
    e.player = &s.CreateObject("Player").AddComponent<StillPlayer>();
    e.rival = &s.CreateObject("Rival").AddComponent<StillRival>();

    auto& root = s.CreateObject("EndCanvas");
    root.AddComponent<Canvas>();
    e.canvas = &root.AddComponent<EndGameCanvas>();
    e.announcement = &root.CreateChild("Announcement").AddComponent<Text>();
    auto& button = root.CreateChild("NextLevel");
    AddRect(button, {400.0f, 150.0f}, {0.0f, -300.0f});
    button.AddComponent<Image>();
    e.next = &button.AddComponent<Button>();

    auto& progress = root.CreateChild("Progress");
    AddRect(progress, {800.0f, 100.0f}, kLeavingRest);
    e.leaving = &progress.AddComponent<UISlideAnimation>();
    // Keeps the element from sliding in when it is enabled, so its position changes only through
    // the test or the slide-out.
    e.leaving->slideOnEnable = false;

    for (const char* name : {"Panel", "Buttons"}) {
        auto& o = root.CreateChild(name);
        AddRect(o, {900.0f, 600.0f}, {0.0f, 0.0f});
        auto& slide = o.AddComponent<UISlideAnimation>();
        auto& probe = o.AddComponent<ActivationProbe>();
        probe.watched = e.leaving->GetComponent<UIRect>();
        probe.seen = seen;
        // The entering elements start switched off, as the canvas is expected to activate them
        // itself.
        o.SetActive(false);
        e.entering.push_back(&slide);
        e.canvas->enabledOnGameEnd.emplace_back(&slide);
    }
    e.canvas->disableOnGameEnd.emplace_back(e.leaving);
    e.canvas->announcementText = e.announcement;
    e.canvas->nextLevelButton = e.next;
    return e;
}

TEST(EndGameCanvasTest, AnnouncementAndNextLevelButtonFollowWhoFinishedFirst) {
    enum class First { Player, Rival, Nobody };
    struct Case {
        First first;
        const char* text;
    };
    // An empty ranking cannot come from a race; it must still leave the player without a next level.
    for (const Case c : {Case{First::Player, "First Place! Next level is unlocked :D"},
                         Case{First::Rival, "Get first place to unlock next level :)"},
                         Case{First::Nobody, "Get first place to unlock next level :)"}}) {
        SCOPED_TRACE(static_cast<int>(c.first));
        const bool won = c.first == First::Player;
        Engine engine;
        std::vector<Vec2> seen;
        EndScene e;
        engine.scenes().OpenScene([&](Scene& s) { e = Build(s, &seen); });
        // Starts as the opposite of the expected result, so the check fails if the canvas leaves
        // the button alone in either direction.
        e.next->interactable = !won;
        engine.Step(kFrame);

        // Stays empty for Nobody, so the canvas must cope with a ranking that has no first entry.
        std::vector<Character*> ranking;
        if (c.first == First::Player) ranking = {e.player, e.rival};
        if (c.first == First::Rival) ranking = {e.rival, e.player};
        ScoreManager::OnGameEndEvent.Raise(ranking);
        EXPECT_EQ(e.announcement->text, c.text);
        EXPECT_EQ(e.next->interactable, won);
        int clicks = 0;
        e.next->onClick.SubscribeCallback([&] { ++clicks; });
        // Goes through the UI rather than raising onClick directly, so a button that is not
        // interactable has to refuse the click: false returned and no callback run.
        EXPECT_EQ(engine.ui().ClickButton(*e.next), won);
        EXPECT_EQ(clicks, won ? 1 : 0);
    }
}

TEST(EndGameCanvasTest, PanelEntersOneSecondAfterTheDelayDoneEventBeforeTheRaceElementsLeave) {
    Engine engine;
    std::vector<Vec2> seen;
    EndScene e;
    engine.scenes().OpenScene([&](Scene& s) { e = Build(s, &seen); });
    engine.Step(kFrame);
    // Done after the first step, so that first-frame work cannot move the element off the marker
    // again.
    e.leaving->GetComponent<UIRect>()->anchoredPosition = kMarker;

    const double raisedAt = Time::time();
    CutoutMaskUI_Manager::OnWinnerBoosterEndDelayDone.Raise();
    // Stops two frames short of the second, at about 0.967 s, where nothing may have changed yet.
    StepUntil(engine, raisedAt + 1.0 - 2 * kFrame);
    for (auto* slide : e.entering) EXPECT_FALSE(slide->sceneObject().activeSelf()) << "not before the second";
    EXPECT_EQ(e.leaving->GetComponent<UIRect>()->anchoredPosition, kMarker);

    StepUntil(engine, raisedAt + 1.0);
    for (auto* slide : e.entering) EXPECT_TRUE(slide->sceneObject().activeSelf());
    // Both panel elements came in while the race element still stood where it was before its slide-out.
    EXPECT_EQ(seen, (std::vector<Vec2>{kMarker, kMarker}));
    // Read after the same step: y is back at 800 instead of the marker's -7, and x has already
    // grown past 0, so the slide-out began after the probes had looked.
    const Vec2 leavingNow = e.leaving->GetComponent<UIRect>()->anchoredPosition;
    EXPECT_EQ(leavingNow.y, kLeavingRest.y) << "snapped back to rest, then off to the right";
    EXPECT_GT(leavingNow.x, kLeavingRest.x);

    // The slide-out takes half a second, a duration Build leaves at its default, and one more
    // frame covers the step in which it ends.
    StepUntil(engine, raisedAt + 1.0 + 0.5 + kFrame);
    EXPECT_FALSE(e.leaving->sceneObject().activeSelf()) << "the race element leaves and switches itself off";
}

}  // namespace
