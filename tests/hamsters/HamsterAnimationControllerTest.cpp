/*
 * Checks how the hamster's animation controller turns game events into animator triggers and
 * playback speed, and how it passes moments of the clip on as events. The fixture puts the
 * animator and the controller on a model object and the eat controller on a sibling mouth object.
 * Tests raise the mouth's events by hand and read the effect from the animator at once, with no
 * frame stepped in between. The animator's machine has no transitions, so a set trigger stays
 * pending until a test resets it.
 */
#include <gtest/gtest.h>

#include "hamsters/EatController.h"
#include "hamsters/HamsterAnimationController.h"
#include "hamsters/HamsterKit.h"
#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/ScoreManager.h"

using namespace munch;

namespace {

class HamsterAnimationControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& root = s.CreateObject("Hammy");
            SceneObject& model = root.CreateChild("Model");
            animator = &model.AddComponent<Animator>(test::TriggerOnlyMachine());
            anim = &model.AddComponent<HamsterAnimationController>();
            mouth = &root.CreateChild("Mouth").AddComponent<EatController>();
        });
    }
    bool Pending(const char* trigger) const { return animator->IsTriggerPending(trigger); }

    Engine engine;
    Animator* animator = nullptr;
    HamsterAnimationController* anim = nullptr;
    EatController* mouth = nullptr;
};

TEST_F(HamsterAnimationControllerTest, FollowsItsHamstersStunUntilTheRaceEnds) {
    // Neither reference is assigned by the fixture, so the controller must find the animator on
    // its own object and the mouth elsewhere under the same root.
    EXPECT_EQ(anim->anim.Get(), animator);
    EXPECT_EQ(anim->eatController.Get(), mouth);
    mouth->StunEventLocal.Raise(true);
    EXPECT_TRUE(Pending("Lose"));
    mouth->StunEventLocal.Raise(false);
    EXPECT_TRUE(Pending("Recover"));

    // Both triggers are still pending from the first half. Without these resets the two
    // EXPECT_FALSE checks below would fail whatever the controller does.
    animator->ResetTrigger("Lose");
    animator->ResetTrigger("Recover");
    ScoreManager::OnTargetScoreReached.Raise();
    mouth->StunEventLocal.Raise(true);
    mouth->StunEventLocal.Raise(false);
    EXPECT_FALSE(Pending("Lose"));
    EXPECT_FALSE(Pending("Recover"));
    // The podium poses still play after the race.
    anim->WinTrigger();
    anim->LoseTrigger();
    EXPECT_TRUE(Pending("Win"));
    EXPECT_TRUE(Pending("Lose"));
}

TEST_F(HamsterAnimationControllerTest, ABoostSpeedsUpTheWholeMachineUntilItEnds) {
    mouth->OnAnimSpeedModifier.Raise(1.5f);
    EXPECT_FLOAT_EQ(animator->speed(), 1.5f);
    mouth->OnAnimSpeedModifier.Raise(1.0f);
    EXPECT_FLOAT_EQ(animator->speed(), 1.0f);
}

TEST_F(HamsterAnimationControllerTest, TheClipsEatingMomentsBecomeItsTwoEvents) {
    struct Counter : public Component {
        MUNCH_COMPONENT(Counter)
    public:
        Ref<HamsterAnimationController> anim;
        int starts = 0, dones = 0;
        void OnActivate() override {
            anim->onStartEating.Subscribe(this, &Counter::Start);
            anim->onDoneEating.Subscribe(this, &Counter::Done);
        }
        void OnDeactivate() override {
            anim->onStartEating.Unsubscribe(this, &Counter::Start);
            anim->onDoneEating.Unsubscribe(this, &Counter::Done);
        }
        void Start() { ++starts; }
        void Done() { ++dones; }
    };
    // Nothing listens yet: the reports go nowhere.
    EXPECT_TRUE(anim->OnAnimationEvent("DoneEating"));
    SceneObject& listener = engine.scenes().activeScene()->CreateObject("Counter");
    // Counter's OnActivate dereferences anim, so the object stays inactive until that reference is
    // set. Switching it on afterwards makes the subscriptions.
    listener.SetActive(false);
    Counter& counter = listener.AddComponent<Counter>();
    counter.anim = anim;
    listener.SetActive(true);

    EXPECT_TRUE(anim->OnAnimationEvent("StartEating"));
    EXPECT_EQ(counter.starts, 1);
    EXPECT_EQ(counter.dones, 0);
    EXPECT_TRUE(anim->OnAnimationEvent("DoneEating"));
    EXPECT_EQ(counter.dones, 1);
    // An unknown event name is reported as unhandled and raises neither event, so the sum stays at
    // one start plus one done.
    EXPECT_FALSE(anim->OnAnimationEvent("Blink"));
    EXPECT_EQ(counter.starts + counter.dones, 2);
}

}  // namespace
