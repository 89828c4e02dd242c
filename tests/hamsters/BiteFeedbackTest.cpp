// What one bite that took a boost leaf and a stun leaf together shows: the pop over the hamster and
// its look while the effects last, whichever of the two leaves came first.
#include <gtest/gtest.h>

#include <string>

#include "hamsters/BitePop.h"
#include "hamsters/Character.h"
#include "hamsters/EatController.h"
#include "hamsters/EffectLook.h"
#include "hamsters/HamsterKit.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "race/ScoreManager.h"

using namespace munch;
using munch::test::FrameHook;
using munch::test::TestFood;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Fixture with one hamster in a live scene: a mouth, the pop labels and the effect look all sit
// under the same root. A test makes two foods, feeds them to the mouth within one engine step,
// then reads back what the pop and the look show.
class BiteFeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This flag is static, so it outlives a single test; clearing it keeps an earlier test's
        // finished race from leaking into this one.
        ScoreManager::targetScoreReached = false;
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& root = s.CreateObject("Hammy");
            root.AddComponent<Character>();
            SceneObject& mouthObject = root.CreateChild("Mouth");
            mouthObject.AddComponent<TriggerVolume>().SetCapsule(Vec3{0.0f}, 0.3f, 1.0f, 2);
            mouth = &mouthObject.AddComponent<EatController>();

            SceneObject& feedback = root.CreateChild("Feedback");
            pops = &feedback.AddComponent<BitePop>();
            for (int i = 0; i < 2; ++i) {
                SceneObject& pop = feedback.CreateChild("Pop");
                BitePop::Label label;
                label.canvas = &pop.AddComponent<Canvas>();
                label.canvas->renderMode = Canvas::RenderMode::WorldSpace;
                label.points = &pop.CreateChild("Points").AddComponent<Text>();
                label.note = &pop.CreateChild("Note").AddComponent<Text>();
                pops->labels.push_back(label);
            }
            look = &feedback.AddComponent<EffectLook>();
            look->boostEffects = {&feedback.CreateChild("Flames").AddComponent<ParticleEffect>()};
            look->stunEffects = {&feedback.CreateChild("Stars").AddComponent<ParticleEffect>()};
            hook = &s.CreateObject("Hook").AddComponent<FrameHook>();
        });
        engine.Step(kFrame);
    }

    TestFood& MakeFood(FoodType type, FoodAttributes attributes) {
        return munch::test::MakeFarFood(*engine.scenes().activeScene(), foods, type, attributes);
    }

    // Both leaves reach the mouth in the same frame, in this order.
    void BiteBoth(TestFood& first, TestFood& second) {
        // The lambda holds both foods by reference, so it has to run within the step below, before
        // this method returns. Calling the mouth directly fixes the order of the two bites, which
        // overlaps found by the physics would leave open.
        hook->once = [&] {
            mouth->OnTriggerEntry(*first.GetComponent<TriggerVolume>());
            mouth->OnTriggerEntry(*second.GetComponent<TriggerVolume>());
        };
        engine.Step(kFrame);
    }

    // Gives the first showing label as points, a bar and the note, such as "+1|DIZZY!". A second
    // label showing at the same time would go unnoticed here, so the test compares the pop count
    // as well.
    std::string Shown() const {
        for (std::size_t i = 0; i < pops->labels.size(); ++i)
            if (pops->IsShowing(i)) return pops->labels[i].points->text + "|" + pops->labels[i].note->text;
        return "nothing";
    }

    Engine engine;
    // Plain pointers into the scene that SetUp opens: null before it, and not owned by the
    // fixture.
    EatController* mouth = nullptr;
    BitePop* pops = nullptr;
    EffectLook* look = nullptr;
    FrameHook* hook = nullptr;
    int foods = 0;
};

TEST_F(BiteFeedbackTest, ABiteOfAStunAndABoostSaysDizzyAndLooksDizzyWhicheverCameFirst) {
    struct Case {
        bool stunFirst;
        // After the stun's 1 s: the boost (3 s) lasts on only if it came after the stun, which
        // would have ended it.
        EffectLook::Look afterStun;
    };
    for (const Case c : {Case{true, EffectLook::Look::Boosted}, Case{false, EffectLook::Look::Plain}}) {
        SCOPED_TRACE(c.stunFirst ? "stun, then boost" : "boost, then stun");
        // The third value is the effect's length in seconds: 1 for the stun, 3 for the boost.
        TestFood& stun = MakeFood(FoodType::StunEffect, {0, 0, 1.0f, 1.0f});
        TestFood& boost = MakeFood(FoodType::SpeedBoost, {1, 0, 3.0f, 1.5f});
        // Both cases run in the same scene, so the count carries over and only its growth tells.
        const int before = pops->shown();
        c.stunFirst ? BiteBoth(stun, boost) : BiteBoth(boost, stun);

        // Two leaves in one frame share a single pop.
        EXPECT_EQ(pops->shown(), before + 1);
        EXPECT_EQ(pops->lastKind(), FoodType::StunEffect);
        EXPECT_EQ(Shown(), "+1|DIZZY!");
        EXPECT_EQ(look->look(), EffectLook::Look::Stunned);
        EXPECT_TRUE(look->stunEffects[0]->isPlaying());
        EXPECT_FALSE(look->boostEffects[0]->isPlaying());

        // 1.2 s is past the 1 s stun but short of the 3 s boost, which has about 1.8 s left if it
        // survived.
        engine.StepSeconds(1.2);
        EXPECT_EQ(Shown(), "nothing");
        EXPECT_EQ(look->look(), c.afterStun);
        EXPECT_FALSE(look->stunEffects[0]->isPlaying());
        EXPECT_EQ(look->boostEffects[0]->isPlaying(), c.afterStun == EffectLook::Look::Boosted);

        // 3.7 s in all since the bite, so the boost is over too and the next case starts from a
        // plain look.
        engine.StepSeconds(2.5);
        EXPECT_EQ(look->look(), EffectLook::Look::Plain);
        EXPECT_FALSE(look->boostEffects[0]->isPlaying());
    }
}

}  // namespace
