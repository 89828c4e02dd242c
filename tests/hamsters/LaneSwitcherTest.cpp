/*
 * Drives a player's hamster and a rival through lane leans and checks position, animator triggers
 * and reported events. A raised button event travels through GameplayButtons to the
 * PlayerController, which moves its LaneSwitcher; that sets a bite trigger and slides the lane
 * node sideways. A done-eating report starts the way back, and "switch off" is recorded once the
 * middle is reached. Tests call Build first, because it fills the fixture's pointers and lets the
 * opening move to the middle finish; the click test opens its own small scene instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hamsters/AIController.h"
#include "hamsters/EatController.h"
#include "hamsters/GameplayButtons.h"
#include "hamsters/HamsterAnimationController.h"
#include "hamsters/HamsterKit.h"
#include "hamsters/LaneSwitcher.h"
#include "hamsters/PlayerController.h"
#include "platform/Animator.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "race/ScoreManager.h"

using namespace munch;
using munch::test::EventRecorder;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Hears the race buttons the way the player's hamster does.
class PushRecorder : public Component {
    MUNCH_COMPONENT(PushRecorder)
public:
    // Kept in order of arrival and compared as a whole list, so a doubled push would fail the
    // test.
    std::vector<GameplayControlButton> pushes;
    void OnActivate() override {
        GameplayButtons::OnGameplayButtonPush.Subscribe(this, &PushRecorder::OnPush);
    }
    // The push event is static and outlives the scene, so each subscription needs its matching
    // removal here.
    void OnDeactivate() override {
        GameplayButtons::OnGameplayButtonPush.Unsubscribe(this, &PushRecorder::OnPush);
    }
    void OnPush(GameplayControlButton b) { pushes.push_back(b); }
};

// Overrides the virtual listener, so a rising count shows that a click handled by GlobalButtons
// reaches the derived class.
class ClickCounter : public GlobalButtons {
    MUNCH_COMPONENT(ClickCounter)
public:
    int presses = 0;
    void ButtonPressListener() override { ++presses; }
};

class LaneSwitcherTest : public ::testing::Test {
protected:
    struct Hamster {
        LaneSwitcher* lane = nullptr;
        HamsterAnimationController* anim = nullptr;
        EatController* mouth = nullptr;
    };

    // Lane node under the root, with the model and the mouth hanging below it as in the template.
    static Hamster AddHamster(SceneObject& root, std::shared_ptr<const AnimatorController> machine,
                              const std::vector<Vec3>* lanes) {
        Hamster h;
        SceneObject& laneObject = root.CreateChild("Lane");
        h.lane = &laneObject.AddComponent<LaneSwitcher>();
        // Null keeps the LaneSwitcher's own lanes, which the tests see as x = -0.5 for the left,
        // 0.5 for the right and 0 for the middle.
        if (lanes) h.lane->lanes = *lanes;
        SceneObject& model = laneObject.CreateChild("Model");
        model.AddComponent<Animator>(std::move(machine));
        h.anim = &model.AddComponent<HamsterAnimationController>();
        SceneObject& mouthObject = laneObject.CreateChild("Mouth");
        // The mouth starts closed, so a test that finds this trigger enabled knows the bite clip
        // opened it.
        mouthObject.AddComponent<TriggerVolume>().SetEnabled(false);
        mouthObject.AddComponent<SoundSource>();
        h.mouth = &mouthObject.AddComponent<EatController>();
        h.lane->eatController = h.mouth;
        return h;
    }

    // The default machine has no transitions, so a set trigger stays pending and can be checked at
    // any later point. Custom lanes go to the player's hamster only; the rival keeps the defaults.
    // A second call in one test opens a new scene and overwrites every pointer below, so nothing
    // taken from the earlier scene should be used afterwards.
    void Build(std::shared_ptr<const AnimatorController> machine = test::TriggerOnlyMachine(),
               const std::vector<Vec3>* lanes = nullptr) {
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& root = s.CreateObject("Hammy");
            player = &root.AddComponent<PlayerController>();
            h = AddHamster(root, machine, lanes);
            player->laneSwitcher = h.lane;
            SceneObject& opponentRoot = s.CreateObject("Rival");
            opponentRoot.node().SetPosition(Vec3{5.0f, 0.0f, 0.0f});
            opponent = &opponentRoot.AddComponent<AIController>();
            rival = AddHamster(opponentRoot, machine, nullptr);
            opponent->laneSwitcher = rival.lane;
            opponent->difficulty = 1.0f;
            for (auto [name, which] : {std::pair{"Left", GameplayControlButton::LeftButton},
                                       std::pair{"Right", GameplayControlButton::RightButton}}) {
                SceneObject& b = s.CreateObject(name);
                Button& button = b.AddComponent<Button>();
                b.AddComponent<GameplayButtons>().gameplayControlButton = which;
                (which == GameplayControlButton::LeftButton ? left : right) = &button;
            }
            recorder = &s.CreateObject("Recorder").AddComponent<EventRecorder>();
            // Must be set inside this callback: EventRecorder subscribes in OnActivate and skips a
            // reference that is still empty. Its eat reference stays empty, so no stun or speed
            // lines mix with the switch lines.
            recorder->lanes = h.lane;
        });
        // Every hamster starts by settling into the middle lane.
        engine.StepSeconds(0.5);
    }

    // Raises the event directly, so the whole chain runs within the call and tests can check the
    // result without stepping a frame.
    void PressRight() { right->onPointerDown.Raise(); }
    void PressLeft() { left->onPointerDown.Raise(); }
    Animator& PlayerAnimator() { return *h.anim->anim; }
    Vec3 PlayerLanePosition() { return h.lane->node().localPosition(); }
    int Switches(const std::string& what) {
        int n = 0;
        // Adds 1 for each line that matches exactly; the "switch off" from the opening move counts
        // too.
        for (const auto& w : recorder->Whats()) n += w == what;
        return n;
    }

    Engine engine;
    PlayerController* player = nullptr;
    AIController* opponent = nullptr;
    Hamster h, rival;
    Button* left = nullptr;
    Button* right = nullptr;
    EventRecorder* recorder = nullptr;
};

TEST_F(LaneSwitcherTest, CreationSettlesInTheMiddleAndReportsIt) {
    Build();
    EXPECT_EQ(h.lane->animController.Get(), h.anim);
    EXPECT_EQ(recorder->Whats(), (std::vector<std::string>{"switch off"}));
    EXPECT_FALSE(h.lane->isOnLane);
}

TEST_F(LaneSwitcherTest, ARightPressInTheMiddleLeansIntoTheRightLaneInHalfASecond) {
    Build();
    PressRight();
    EXPECT_TRUE(PlayerAnimator().IsTriggerPending("EatR"));
    EXPECT_FALSE(PlayerAnimator().IsTriggerPending("EatL"));
    // laneCounter is the index into lanes: 0 is left and 1 is right.
    EXPECT_EQ(h.lane->laneCounter, 1);
    EXPECT_TRUE(h.lane->isOnLane);
    EXPECT_EQ(recorder->Whats().back(), "switch on");

    // Fifteen of the lean's thirty frames: somewhere between the lanes, with no exact value
    // assumed for the easing.
    engine.StepFrames(15);
    EXPECT_GT(PlayerLanePosition().x, 0.0f);
    EXPECT_LT(PlayerLanePosition().x, 0.5f);
    engine.StepFrames(15);
    EXPECT_EQ(PlayerLanePosition(), (Vec3{0.5f, 0.0f, 0.0f}));
    // The lean holds: only the bite's done-eating report brings the hamster back.
    engine.StepSeconds(2.0);
    EXPECT_EQ(PlayerLanePosition(), (Vec3{0.5f, 0.0f, 0.0f}));
    EXPECT_TRUE(h.lane->isOnLane);
}

TEST_F(LaneSwitcherTest, PressesDuringALeanAndItsReturnAreDropped) {
    Build();
    PressLeft();
    EXPECT_EQ(h.lane->laneCounter, 0);
    EXPECT_TRUE(PlayerAnimator().IsTriggerPending("EatL"));
    engine.StepSeconds(0.2);
    PressRight();
    // Still 0: the late press neither changes the target lane nor sets a trigger, and the lean
    // still ends at -0.5.
    EXPECT_EQ(h.lane->laneCounter, 0);
    EXPECT_FALSE(PlayerAnimator().IsTriggerPending("EatR"));
    engine.StepSeconds(0.4);
    EXPECT_EQ(PlayerLanePosition(), (Vec3{-0.5f, 0.0f, 0.0f}));

    h.anim->DoneEating();
    // One frame short of the thirty the return takes. The single "switch off" so far is the one
    // from Build, so the hamster still counts as leaning and the press is dropped.
    engine.StepFrames(29);
    PressRight();
    EXPECT_FALSE(PlayerAnimator().IsTriggerPending("EatR"));
    EXPECT_EQ(Switches("switch off"), 1);
    engine.StepFrames(1);
    // Back exactly when the return tween completes, and only then free for the next lean.
    EXPECT_EQ(Switches("switch off"), 2);
    EXPECT_EQ(PlayerLanePosition(), (Vec3{0.0f, 0.0f, 0.0f}));
    PressRight();
    EXPECT_TRUE(PlayerAnimator().IsTriggerPending("EatR"));
    EXPECT_EQ(h.lane->laneCounter, 1);
    EXPECT_EQ(Switches("switch on"), 2);
}

TEST_F(LaneSwitcherTest, AStunRefusesEveryPressUntilItEnds) {
    Build();
    // Raised on the mouth, which the LaneSwitcher knows through the eatController set in
    // AddHamster.
    h.mouth->StunEventLocal.Raise(true);
    PressRight();
    PressLeft();
    EXPECT_FALSE(h.lane->isOnLane);
    EXPECT_FALSE(PlayerAnimator().IsTriggerPending("EatR"));
    EXPECT_FALSE(PlayerAnimator().IsTriggerPending("EatL"));
    h.mouth->StunEventLocal.Raise(false);
    PressLeft();
    EXPECT_TRUE(h.lane->isOnLane);
    EXPECT_TRUE(PlayerAnimator().IsTriggerPending("EatL"));
}

TEST_F(LaneSwitcherTest, OnceTheTargetIsReachedNoHamsterLeansAgain) {
    Build();
    ScoreManager::OnTargetScoreReached.Raise();
    PressRight();
    opponent->FoundFood(Vec3{0.5f, 0.0f, 0.0f}, FoodType::Normal);
    // Gives a lean that starts late, on either hamster, time to show.
    engine.StepSeconds(1.0);
    PressLeft();
    // Called on the lane itself, past the AIController, so the refusal has to come from the
    // LaneSwitcher.
    rival.lane->MoveLeft();
    EXPECT_FALSE(h.lane->isOnLane);
    EXPECT_FALSE(rival.lane->isOnLane);
    EXPECT_EQ(Switches("switch on"), 0);
    EXPECT_FALSE(PlayerAnimator().IsTriggerPending("EatR"));
}

TEST_F(LaneSwitcherTest, TheMiddleIsTheLastLaneWhateverTheCount) {
    // Left and right stay at indices 0 and 1, and the middle is index 4. The entries at x = 7 and
    // 8 would show up at once if the middle were taken from a fixed index such as 2.
    const std::vector<Vec3> five{
        {-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {7.0f, 0.0f, 0.0f}, {8.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.25f}};
    Build(test::TriggerOnlyMachine(), &five);
    EXPECT_EQ(PlayerLanePosition(), five[4]);
    PressRight();
    engine.StepSeconds(0.5);
    EXPECT_EQ(PlayerLanePosition(), five[1]);
    h.anim->DoneEating();
    engine.StepSeconds(0.5);
    EXPECT_EQ(PlayerLanePosition(), five[4]);
    PressLeft();
    engine.StepSeconds(0.5);
    EXPECT_EQ(PlayerLanePosition(), five[0]);
}

// The road of one bite with a real bite clip: the clip's done-eating moment sends the hamster back.
TEST_F(LaneSwitcherTest, TheBiteClipBringsTheHamsterBackToTheMiddle) {
    Build(test::BiteMachine(0.6f, 0.1f, 0.4f));
    PressRight();
    // At 0.3 s the clip is between its start event at 0.1 s and its done event at 0.4 s, so the
    // mouth is open.
    engine.StepSeconds(0.3);
    EXPECT_TRUE(h.mouth->eatCollider->enabled());
    // Now 1.3 s after the press, which leaves ample room for the done event at 0.4 s and a
    // half-second return.
    engine.StepSeconds(1.0);
    EXPECT_FALSE(h.mouth->eatCollider->enabled());
    EXPECT_EQ(PlayerLanePosition(), (Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(h.lane->isOnLane);
    EXPECT_EQ(recorder->Whats(), (std::vector<std::string>{"switch off", "switch on", "switch off"}));
}

TEST_F(LaneSwitcherTest, RaceButtonsPushOnTouchDownOnlyAndMapToTheirSide) {
    Build();
    PushRecorder* pushes =
        &engine.scenes().activeScene()->CreateObject("Pushes").AddComponent<PushRecorder>();
    // A click alone must not push; only the pointer-down event does.
    right->onClick.Raise();
    EXPECT_TRUE(pushes->pushes.empty());
    EXPECT_FALSE(h.lane->isOnLane);
    PressRight();
    EXPECT_EQ(pushes->pushes, (std::vector<GameplayControlButton>{GameplayControlButton::RightButton}));
    EXPECT_EQ(h.lane->laneCounter, 1);

    // A value that is neither button moves nothing.
    Build();
    // Handed straight to the controller, since neither button in the scene can send this value.
    player->GameplayButtonListener(static_cast<GameplayControlButton>(2));
    EXPECT_FALSE(h.lane->isOnLane);

    // A switched-off button is no longer heard.
    left->sceneObject().SetActive(false);
    PressLeft();
    EXPECT_FALSE(h.lane->isOnLane);
}

TEST_F(LaneSwitcherTest, AButtonClickReachesTheActualClassesOverrideWhileActive) {
    SceneObject* button = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        button = &s.CreateObject("Button");
        button->AddComponent<Button>();
        button->AddComponent<ClickCounter>();
    });
    SceneObject& object = *button;
    auto& counter = *object.GetComponent<ClickCounter>();
    object.GetComponent<Button>()->onClick.Raise();
    EXPECT_EQ(counter.presses, 1);
    object.SetActive(false);
    object.SetActive(true);
    object.GetComponent<Button>()->onClick.Raise();
    // Two rather than three: switching the object off and on again leaves one subscription, not a
    // second on top of the first.
    EXPECT_EQ(counter.presses, 2);
    object.SetActive(false);
    object.GetComponent<Button>()->onClick.Raise();
    EXPECT_EQ(counter.presses, 2);
}

}  // namespace
