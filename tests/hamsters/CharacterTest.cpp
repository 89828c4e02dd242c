/*
 * Builds complete hamsters out of scene objects, raises the race's static events by hand and
 * checks how each Character responds. AddHamster wires the body, animator, outfit, name display
 * and effects and returns a Hamster holding pointers to the parts the assertions read. The scenes
 * belong to the fixture's engine, while the events are static, so listener counts are compared
 * with a baseline. The podium test depends on order: OnGameEndEvent gives the ranks, activating
 * the tower announces the places, and only then does the booster end move the bodies.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hamsters/Character.h"
#include "hamsters/EatController.h"
#include "hamsters/GameplayButtons.h"
#include "hamsters/HamsterAnimationController.h"
#include "hamsters/HamsterKit.h"
#include "hamsters/HamsterPlatform.h"
#include "hamsters/PlayerController.h"
#include "hamsters/RankingTower.h"
#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "race/EventManager.h"
#include "race/GameManager.h"
#include "race/ScoreManager.h"
#include "wardrobe/HamsterAccessoryManager.h"

using namespace munch;

namespace {

// Overrides the race-start listener, as a hamster class may.
class QuietStarter : public Character {
    MUNCH_COMPONENT(QuietStarter)
public:
    int starts = 0;
    // Does not call the base listener, so a race start leaves the text and slider of this hamster
    // as AddHamster made them.
    void OnGameStartListener() override { ++starts; }
};

// Borrowed pointers into the open scene, null until AddHamster fills them; the scene owns the
// objects.
struct Hamster {
    Character* character = nullptr;
    RigidBody* body = nullptr;
    Animator* animator = nullptr;
    HamsterAccessoryManager* outfit = nullptr;
    Text* text = nullptr;
    Slider* slider = nullptr;
    Node* canvas = nullptr;
    SceneObject* trail = nullptr;
};

// C picks the Character class on the root object, so the same hamster can be built around an
// opponent, a player or a test class. Pass 0 for effectsPerRank to leave all three rank arrays
// empty.
template <class C = Character>
Hamster AddHamster(Scene& s, const std::string& name, float x, int effectsPerRank = 2) {
    Hamster h;
    SceneObject& root = s.CreateObject(name);
    root.node().SetPosition(Vec3{x, 0.0f, 0.0f});
    h.character = &root.AddComponent<C>();
    SceneObject& body = root.CreateChild("Body");
    // A turn other than zero, so that the podium test can tell a kept rotation from a reset one.
    body.node().SetLocalEulerAngles(Vec3{0.0f, 30.0f, 0.0f});
    h.body = &body.AddComponent<RigidBody>();
    // A mass other than 1 makes a missing division by mass visible in the booster's velocity
    // check.
    h.body->mass = 2.0f;
    // The body child, not the root, is what placement moves, which is why the podium test reads
    // the body's position.
    h.character->charTransform = &body.node();
    SceneObject& model = body.CreateChild("Model");
    h.animator = &model.AddComponent<Animator>(test::TriggerOnlyMachine());
    model.AddComponent<HamsterAnimationController>();
    h.outfit = &model.AddComponent<HamsterAccessoryManager>();
    h.outfit->bodyMesh = &model.AddComponent<SkinnedMesh>();
    h.outfit->bodyMaterials = {std::make_shared<Material>("Fur"), std::make_shared<Material>("Belly")};
    SceneObject& platformObject = root.CreateChild("Platform");
    Platform& platform = platformObject.AddComponent<Platform>();
    SceneObject& canvas = platformObject.CreateChild("Canvas");
    h.canvas = &canvas.node();
    canvas.node().SetLocalPosition(Vec3{0.25f, 1.5f, 0.0f});
    platform.worldCanvas = &canvas.node();
    h.text = &canvas.CreateChild("Text").AddComponent<Text>();
    platform.levelText = h.text;
    SceneObject& slider = canvas.CreateChild("Slider");
    h.slider = &slider.AddComponent<Slider>();
    // Off from the start, so an active slider later is proof that the race start switched it on.
    slider.SetActive(false);
    platform.progressSlider = h.slider;
    h.character->boosterFX = &root.CreateChild("Booster").AddComponent<ParticleEffect>();
    for (auto* ranks : {&h.character->firstRank, &h.character->secondRank, &h.character->thirdRank})
        for (int i = 0; i < effectsPerRank; ++i)
            ranks->push_back(&root.CreateChild("RankFX").AddComponent<ParticleEffect>());
    h.trail = &root.CreateChild("Trail");
    h.character->disableOnBoosterEnd.push_back(&h.trail->node());
    return h;
}

// Which rank array has an effect playing, "none" when none does; "several" flags a second one.
std::string PlayingRank(const Hamster& h) {
    std::string found = "none";
    int playing = 0;
    // The two arrays run in parallel: an index into one names the rank of the other.
    const char* names[] = {"first", "second", "third"};
    const std::vector<Ref<ParticleEffect>>* arrays[] = {&h.character->firstRank, &h.character->secondRank,
                                                        &h.character->thirdRank};
    for (int a = 0; a < 3; ++a)
        for (const auto& fx : *arrays[a])
            if (fx->isPlaying()) {
                // Counted per effect, so two effects of the same rank playing together also give
                // "several".
                ++playing;
                found = names[a];
            }
    return playing > 1 ? "several" : found;
}

class CharacterTest : public ::testing::Test {
protected:
    Engine engine;
};

TEST_F(CharacterTest, ListensToItsFiveEventsOnlyWhileActiveAndThePlayerAddsTwoMore) {
    struct Count {
        std::size_t tower, boosterEnd, start, end, score, push, eat;
        bool operator==(const Count&) const = default;
    };
    // The order here must match the fields of Count, since the values are assigned by position and
    // all have the same type.
    const auto count = [] {
        return Count{RankingTower::OnRankingTowerEnable.count(),
                     EventManager::OnGameEndBoosterEnd.count(),
                     GameManager::OnGameStart.count(),
                     ScoreManager::OnGameEndEvent.count(),
                     ScoreManager::OnCharacterScoreUpdate.count(),
                     GameplayButtons::OnGameplayButtonPush.count(),
                     EatController::OnEatEvent.count()};
    };
    const Count none = count();
    Hamster opponent, player;
    engine.scenes().OpenScene([&](Scene& s) {
        opponent = AddHamster(s, "Rival", 0.0f);
        player = AddHamster<PlayerController>(s, "Player", 2.0f);
    });
    // Each hamster adds one listener to the first five events; only the PlayerController adds one
    // to the push and eat events.
    const Count both{none.tower + 2, none.boosterEnd + 2, none.start + 2, none.end + 2,
                     none.score + 2, none.push + 1,       none.eat + 1};
    EXPECT_EQ(count(), both);
    player.character->sceneObject().SetActive(false);
    opponent.character->sceneObject().SetActive(false);
    EXPECT_EQ(count(), none);
    // Coming back must restore exactly the earlier counts: a higher one would mean a handler was
    // subscribed twice.
    player.character->sceneObject().SetActive(true);
    opponent.character->sceneObject().SetActive(true);
    EXPECT_EQ(count(), both);
}

TEST_F(CharacterTest, TheRaceStartReachesAnOverridingListenerInsteadOfTheBase) {
    Hamster quiet, plain;
    engine.scenes().OpenScene([&](Scene& s) {
        quiet = AddHamster<QuietStarter>(s, "Quiet", 0.0f);
        plain = AddHamster(s, "Plain", 2.0f);
    });
    GameManager::OnGameStart.Raise();
    EXPECT_EQ(static_cast<QuietStarter*>(quiet.character)->starts, 1);
    EXPECT_EQ(quiet.text->text, "");
    EXPECT_FALSE(quiet.slider->sceneObject().activeSelf());

    EXPECT_EQ(plain.text->text, "Plain: 0");
    EXPECT_TRUE(plain.slider->sceneObject().activeSelf());
    EXPECT_EQ(plain.slider->value(), 0.0f);
    // The canvas is read after a second of frames; its x and y are those set in AddHamster and
    // only z has changed, from 0 to -1.15.
    engine.StepSeconds(1.0);
    EXPECT_EQ(plain.canvas->localPosition(), (Vec3{0.25f, 1.5f, -1.15f}));

    quiet.character->sceneObject().SetActive(false);
    GameManager::OnGameStart.Raise();
    EXPECT_EQ(static_cast<QuietStarter*>(quiet.character)->starts, 1);
}

TEST_F(CharacterTest, AScoreUpdateChangesOnlyItsOwnHamstersDisplay) {
    Hamster a, b, c;
    engine.scenes().OpenScene([&](Scene& s) {
        a = AddHamster(s, "Ada", 0.0f);
        b = AddHamster(s, "Bo", 2.0f);
        c = AddHamster(s, "Cy", 4.0f);
    });
    // The slider shows the score as a share of the second number: 12 / 40 = 0.3.
    ScoreManager::OnCharacterScoreUpdate.Raise(b.character, 12, 40);
    EXPECT_EQ(b.text->text, "Bo: 12");
    EXPECT_FLOAT_EQ(b.slider->value(), 0.3f);
    for (const Hamster* other : {&a, &c}) {
        EXPECT_EQ(other->text->text, "");
        EXPECT_FALSE(other->slider->sceneObject().activeSelf());
    }
}

TEST_F(CharacterTest, TheRankingGivesEachOfTheFirstThreeOneEffectOfItsRank) {
    Hamster a, b, c, d, e;
    engine.scenes().OpenScene([&](Scene& s) {
        a = AddHamster(s, "A", 0.0f);
        b = AddHamster(s, "B", 2.0f);
        c = AddHamster(s, "C", 4.0f);
        d = AddHamster(s, "D", 6.0f);
        e = AddHamster(s, "E", 8.0f);
    });
    // The position in the list is the rank, counted from 0. B comes before A so that rank cannot
    // be confused with creation order, and E is left out to show that an unlisted hamster keeps
    // -1.
    ScoreManager::OnGameEndEvent.Raise({b.character, a.character, c.character, d.character});
    EXPECT_EQ(b.character->rank, 0);
    EXPECT_EQ(a.character->rank, 1);
    EXPECT_EQ(c.character->rank, 2);
    EXPECT_EQ(d.character->rank, 3);
    EXPECT_EQ(e.character->rank, -1);
    EXPECT_EQ(PlayingRank(b), "first");
    EXPECT_EQ(PlayingRank(a), "second");
    EXPECT_EQ(PlayingRank(c), "third");
    EXPECT_EQ(PlayingRank(d), "none");
    EXPECT_EQ(PlayingRank(e), "none");
}

TEST_F(CharacterTest, ARankWithoutEffectsPlaysNothingAndDrawsNothing) {
    Hamster a;
    engine.scenes().OpenScene([&](Scene& s) { a = AddHamster(s, "A", 0.0f, 0); });
    // A copy of the generator: if the next draws of both agree afterwards, the event took none
    // from the real one.
    RandomGenerator probe = engine.random();
    ScoreManager::OnGameEndEvent.Raise({a.character});
    EXPECT_EQ(a.character->rank, 0);
    EXPECT_EQ(engine.random().NextU32(), probe.NextU32());
}

TEST_F(CharacterTest, TheWinnersBoosterPushesAtOnceAndAfterEveryPhysicsStep) {
    Hamster a, b;
    engine.scenes().OpenScene([&](Scene& s) {
        a = AddHamster(s, "A", 0.0f);
        b = AddHamster(s, "B", 2.0f);
    });
    b.character->Loser();
    EXPECT_TRUE(b.body->isKinematic);
    EXPECT_EQ(b.character->runningSequenceCount(), 0u);

    // The push the winner's lift-off is tuned to: 2500 up per physics step.
    constexpr float kPush = 2500.0f;
    a.character->Winner();
    EXPECT_TRUE(a.character->boosterFX->isPlaying());
    EXPECT_FALSE(a.body->isKinematic);
    // The first push is already waiting before any physics step has run, so the first step is not
    // lost.
    EXPECT_EQ(a.body->pendingForce(), (Vec3{0.0f, kPush, 0.0f}));
    const float step = engine.time().fixedDeltaTime;
    for (int n = 1; n <= 3; ++n) {
        // Two physics steps in each frame: each spends the push made before it, and the booster
        // makes the next one right after it.
        engine.Step(2.0 * step);
        // Two steps per frame with mass 2: after the first frame 2 * 2500 * step / 2 = 2500 *
        // step, after the third three times that. The expected speed has no gravity term.
        EXPECT_FLOAT_EQ(a.body->velocity.y, static_cast<float>(2 * n) * kPush * step / a.body->mass);
        EXPECT_EQ(a.body->pendingForce(), (Vec3{0.0f, kPush, 0.0f}));
    }
    EXPECT_GT(a.body->node().position().y, 0.0f);
}

TEST_F(CharacterTest, AtBoosterEndEveryHamsterTakesItsPlaceAndPose) {
    Hamster h[4];
    std::vector<Node*> places;
    SceneObject* tower = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        for (int i = 0; i < 4; ++i)
            h[i] = AddHamster(s, std::string(1, static_cast<char>('A' + i)), 2.0f * i);
        tower = &s.CreateObject("Tower");
        tower->node().SetPosition(Vec3{0.0f, 0.0f, 10.0f});
        auto& podium = tower->AddComponent<RankingTower>();
        for (int i = 0; i < 3; ++i) {
            Node& place = tower->CreateChild("Place").node();
            // Local places (0,3,0), (1,2,0) and (2,1,0) become (0,3,10), (1,2,10) and (2,1,10) in
            // the world, all different, so a swapped pair would be caught.
            place.SetLocalPosition(Vec3{static_cast<float>(i), 3.0f - static_cast<float>(i), 0.0f});
            podium.rankedPosition.push_back(&place);
            places.push_back(&place);
        }
        // Kept off so that its places are announced later, by the activation just before the
        // booster end.
        tower->SetActive(false);
    });
    h[0].outfit->clothIndex = 2;
    ScoreManager::OnGameEndEvent.Raise({h[0].character, h[1].character, h[2].character, h[3].character});
    h[0].character->Winner();
    engine.StepFrames(5);
    const Vec3 lastPlace = h[3].body->node().position();
    const Quat turned = h[0].body->node().rotation();
    // The race-end objects, the podium among them, come on just before the hamsters are placed.
    tower->SetActive(true);
    EventManager::TriggerOnWinnerBoostEnd();

    EXPECT_TRUE(h[0].body->isKinematic);
    EXPECT_FALSE(h[0].character->boosterFX->isPlaying());
    EXPECT_EQ(h[0].character->runningSequenceCount(), 0u);
    for (int i = 0; i < 3; ++i) {
        const Vec3 at = h[i].body->node().position();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(at[k], places[static_cast<std::size_t>(i)]->position()[k], 1e-5f) << i;
    }
    // For unit quaternions a dot product of 1 means the same rotation: the podium changes the
    // position only.
    EXPECT_NEAR(glm::dot(h[0].body->node().rotation(), turned), 1.0f, 1e-5f);
    // No fourth place on the podium: that hamster stays where it stood.
    EXPECT_EQ(h[3].body->node().position(), lastPlace);

    // Win goes to rank 0 and Lose to rank 2; rank 1 gets neither, and rank 3, which has no place,
    // gets no Lose either.
    EXPECT_TRUE(h[0].animator->IsTriggerPending("Win"));
    EXPECT_FALSE(h[0].animator->IsTriggerPending("Lose"));
    EXPECT_FALSE(h[1].animator->IsTriggerPending("Win"));
    EXPECT_FALSE(h[1].animator->IsTriggerPending("Lose"));
    EXPECT_TRUE(h[2].animator->IsTriggerPending("Lose"));
    EXPECT_FALSE(h[3].animator->IsTriggerPending("Lose"));
    for (const Hamster& one : h) EXPECT_FALSE(one.trail->activeSelf());
    ASSERT_EQ(h[0].outfit->bodyMesh->materials.size(), 3u);
    EXPECT_EQ(h[0].outfit->bodyMesh->materials[2]->name, "Belly (Instance)");

    // With the sequence ended and the body kinematic, further frames must not lift the winner off
    // its place.
    const float heightAfter = h[0].body->node().position().y;
    engine.StepFrames(5);
    EXPECT_EQ(h[0].body->node().position().y, heightAfter);
}

TEST_F(CharacterTest, TheTowerAnnouncesItsPlacesOnEveryActivation) {
    class PlaceRecorder : public Component {
        MUNCH_COMPONENT(PlaceRecorder)
    public:
        std::vector<std::vector<Node*>> heard;
        void OnActivate() override {
            RankingTower::OnRankingTowerEnable.Subscribe(this, &PlaceRecorder::Hear);
        }
        void OnDeactivate() override {
            RankingTower::OnRankingTowerEnable.Unsubscribe(this, &PlaceRecorder::Hear);
        }
        void Hear(const std::vector<Node*>& places) { heard.push_back(places); }
    };
    PlaceRecorder* recorder = nullptr;
    RankingTower* podium = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        recorder = &s.CreateObject("Recorder").AddComponent<PlaceRecorder>();
        AddHamster(s, "A", 0.0f);
        SceneObject& tower = s.CreateObject("Tower");
        podium = &tower.AddComponent<RankingTower>();
        // The places are added after AddComponent, yet the first announcement is expected to hold
        // both, so activation must wait until the scene callback is done.
        for (int i = 0; i < 2; ++i) podium->rankedPosition.push_back(&tower.CreateChild("Place").node());
    });
    const std::vector<Node*> places{podium->rankedPosition[0].Get(), podium->rankedPosition[1].Get()};
    // Off and on again gives a second activation after the one at scene opening, hence two equal
    // lists.
    podium->sceneObject().SetActive(false);
    podium->sceneObject().SetActive(true);
    EXPECT_EQ(recorder->heard, (std::vector<std::vector<Node*>>{places, places}));
    EXPECT_EQ(podium->GetRankPosition(1), places[1]);
    // An index past the end or below zero must give null instead of reading outside the list.
    EXPECT_EQ(podium->GetRankPosition(2), nullptr);
    EXPECT_EQ(podium->GetRankPosition(-1), nullptr);
}

}  // namespace
