#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hamsters/BodyShapeController.h"
#include "hamsters/Character.h"
#include "hamsters/CheekController.h"
#include "hamsters/EatController.h"
#include "hamsters/HamsterKit.h"
#include "platform/Curve.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "race/ScoreManager.h"
#include "vines/Leaf.h"

using namespace munch;
using munch::test::FrameHook;

namespace {

constexpr double kFrame = 0.02;

// A hamster with no race behaviour of its own; the inflation only needs to know which one it is.
class InertHamster : public Character {
    MUNCH_COMPONENT(InertHamster)
public:
    void OnCreate() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
};

// One hamster carrying both shapes on its model, and a second hamster that also scores.
struct Hamster {
    InertHamster* character = nullptr;
    InertHamster* rival = nullptr;
    EatController* eat = nullptr;
    SceneObject* model = nullptr;
    SkinnedMesh* mesh = nullptr;
    BubbleDeformer* bubble = nullptr;
    CheekController* cheek = nullptr;
    BodyShapeController* body = nullptr;
    FrameHook* hook = nullptr;
};

// The curve is 0.8 t over [-1, 1], so the cheeks (×250) get 200 t and the body (×2) 1.6 t.
Hamster BuildHamster(Engine& engine) {
    Hamster h;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& root = s.CreateObject("Hammy");
        h.character = &root.AddComponent<InertHamster>();
        h.eat = &root.CreateChild("Mouth").AddComponent<EatController>();
        h.model = &root.CreateChild("Model");
        h.mesh = &h.model->AddComponent<SkinnedMesh>();
        h.bubble = &h.model->AddComponent<BubbleDeformer>();
        h.cheek = &h.model->AddComponent<CheekController>();
        h.body = &h.model->AddComponent<BodyShapeController>();
        const AnimationCurve curve = AnimationCurve::Linear(-1.0f, -0.8f, 1.0f, 0.8f);
        h.cheek->inflationCurve = curve;
        h.body->inflationCurve = curve;
        h.body->inflateMultiplier = 2.0f;
        h.rival = &s.CreateObject("Rival").AddComponent<InertHamster>();
        h.hook = &s.CreateObject("Hook").AddComponent<FrameHook>();
    });
    return h;
}

// The two deformations side by side, so that every check runs on both.
struct Shape {
    const char* name;
    std::function<float(const Hamster&)> value;
    std::function<InflationController*(const Hamster&)> controller;
    float perUnitT;  // size per unit of score fraction
};
const Shape kShapes[] = {
    {"cheeks", [](const Hamster& h) { return h.mesh->GetBlendShapeWeight(0); },
     [](const Hamster& h) -> InflationController* { return h.cheek; }, 200.0f},
    {"body", [](const Hamster& h) { return h.bubble->radius; },
     [](const Hamster& h) -> InflationController* { return h.body; }, 1.6f},
};

void Score(Character* who, int32_t score, int32_t target = 40) {
    ScoreManager::OnCharacterScoreUpdate.Raise(who, score, target);
}

// Runs `f` inside the next frame, where stuns and the race end arrive in a race.
void InFrame(Engine& engine, const Hamster& h, std::function<void()> f) {
    h.hook->once = std::move(f);
    engine.Step(kFrame);
}

TEST(InflationTest, SizeFollowsTheScoreGainedSinceTheLastStun) {
    struct Row {
        std::optional<int32_t> stunnedAt;
        int32_t score;
        float t;
    };
    const Row rows[] = {
        {std::nullopt, 10, 0.25f},  // curve value 0.2: cheek weight 50
        {10, 14, 0.1f},
        {10, 6, -0.1f},  // a negative food after a stun: below the curve's middle, not clamped at 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.score);
        Engine engine;
        Hamster h = BuildHamster(engine);
        if (row.stunnedAt) {
            Score(h.character, *row.stunnedAt);
            h.eat->StunEventLocal.Raise(true);
        }
        Score(h.character, row.score);
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(shape.name);
            EXPECT_NEAR(shape.value(h), shape.perUnitT * row.t, 1e-4f);
        }
    }
}

TEST(InflationTest, RivalsScoreIsRecordedButChangesNoSize) {
    Engine engine;
    Hamster h = BuildHamster(engine);
    Score(h.character, 10);
    Score(h.rival, 30);
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        EXPECT_NEAR(shape.value(h), shape.perUnitT * 0.25f, 1e-4f);
        EXPECT_EQ(shape.controller(h)->currentScore, 30);
    }
}

TEST(InflationTest, StunEndChangesNothing) {
    Engine engine;
    Hamster h = BuildHamster(engine);
    Score(h.character, 10);
    h.eat->StunEventLocal.Raise(false);
    engine.StepFrames(5, kFrame);
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        EXPECT_EQ(shape.controller(h)->stunnedScore, 0);
        EXPECT_EQ(shape.controller(h)->runningSequenceCount(), 0u);
        EXPECT_NEAR(shape.value(h), shape.perUnitT * 0.25f, 1e-4f);
    }
}

TEST(InflationTest, DeflationShrinksLinearlyOverDeflationTime) {
    Engine engine;
    Hamster h = BuildHamster(engine);
    Score(h.character, 10);  // cheeks 50, body 0.4
    std::vector<float> start;
    for (const Shape& shape : kShapes) start.push_back(shape.value(h));
    std::vector<float> afterFirstStep;
    InFrame(engine, h, [&] {
        h.eat->StunEventLocal.Raise(true);
        // The first step belongs to the call that starts the deflation.
        for (const Shape& shape : kShapes) afterFirstStep.push_back(shape.value(h));
    });
    for (std::size_t i = 0; i < std::size(kShapes); ++i) {
        SCOPED_TRACE(kShapes[i].name);
        const float perFrame = start[i] * static_cast<float>(kFrame);  // 1.0 of 50 with 1 s of deflation
        EXPECT_NEAR(start[i] - afterFirstStep[i], perFrame, 1e-4f);
    }

    std::vector<float> previous;
    for (const Shape& shape : kShapes) previous.push_back(shape.value(h));
    int frames = 1;
    while (h.cheek->runningSequenceCount() + h.body->runningSequenceCount() > 0 && frames < 200) {
        engine.Step(kFrame);
        ++frames;
        for (std::size_t i = 0; i < std::size(kShapes); ++i) {
            const float now = kShapes[i].value(h);
            if (previous[i] > 0.0f) {
                EXPECT_NEAR(previous[i] - now, start[i] * static_cast<float>(kFrame), 1e-4f)
                    << kShapes[i].name;
            }
            previous[i] = now;
        }
    }
    EXPECT_GE(frames, 49);
    EXPECT_LE(frames, 52);
    for (std::size_t i = 0; i < std::size(kShapes); ++i) {
        SCOPED_TRACE(kShapes[i].name);
        // Zero or just below: the last step is not clamped.
        EXPECT_LE(kShapes[i].value(h), 1e-4f * start[i]);
        EXPECT_GT(kShapes[i].value(h), -start[i] * static_cast<float>(kFrame) - 1e-4f);
    }
}

// A stun leaf met by the mouth in a physics step, as in a race: the deflation it starts takes its
// first step inside that step, and that step removes the frame's share, whatever the physics step is.
TEST(InflationTest, ADeflationStartedByABiteInAPhysicsStepStepsByTheFrameTime) {
    for (const double frame : {1.0 / 60.0, 1.0 / 30.0, 0.05}) {
        SCOPED_TRACE(frame);
        Engine engine;
        Hamster h = BuildHamster(engine);
        h.eat->sceneObject().AddComponent<TriggerVolume>().SetCapsule(Vec3{0.0f}, 0.3f, 1.0f, 2);
        h.eat->sceneObject().AddComponent<SoundSource>();
        SceneObject& leafObject = engine.scenes().activeScene()->CreateObject("StunLeaf");
        leafObject.node().SetPosition(Vec3{50.0f, 0.0f, 0.0f});
        leafObject.AddComponent<TriggerVolume>().SetSphere(Vec3{0.0f}, 0.2f);
        Leaf& leaf = leafObject.AddComponent<Leaf>();
        leaf.foodType = FoodType::StunEffect;
        leaf.foodAttributes = {0, 0, 2.0f, 1.0f};
        engine.StepFrames(3, frame);
        Score(h.character, 10);  // cheeks 50, body 0.4
        std::vector<float> start;
        for (const Shape& shape : kShapes) start.push_back(shape.value(h));

        leafObject.node().SetPosition(h.eat->node().position());
        std::vector<float> inTheFrame;
        h.hook->once = [&] {
            for (const Shape& shape : kShapes) inTheFrame.push_back(shape.value(h));
        };
        engine.Step(frame);
        ASSERT_FALSE(leaf.GetComponent<TriggerVolume>()->enabled()) << "the physics step ate the leaf";
        for (std::size_t i = 0; i < std::size(kShapes); ++i) {
            SCOPED_TRACE(kShapes[i].name);
            EXPECT_NEAR(start[i] - inTheFrame[i], start[i] * static_cast<float>(frame), 1e-4f * start[i]);
        }
    }
}

// A bite during a deflation shows its size for the rest of that frame; the deflation goes on from
// its own value at the frame's end, as if the bite had not happened, and still ends at zero.
TEST(InflationTest, AScoreDuringADeflationIsOverwrittenByItsNextStep) {
    Engine engine;
    Hamster h = BuildHamster(engine);
    Score(h.character, 10);                                          // cheeks 50, body 0.4
    InFrame(engine, h, [&] { h.eat->StunEventLocal.Raise(true); });  // stunned at 10: two steps, 48
    engine.StepFrames(8, kFrame);                                    // ten steps: 40, body 0.32
    std::vector<float> atScore, deflating;
    for (const Shape& shape : kShapes) deflating.push_back(shape.value(h));
    InFrame(engine, h, [&] {
        Score(h.character, 18);  // (18 - 10) / 40 = 0.2: cheeks 40 · 0.8 = 32, body 0.256
        for (const Shape& shape : kShapes) atScore.push_back(shape.value(h));
    });
    for (std::size_t i = 0; i < std::size(kShapes); ++i) {
        SCOPED_TRACE(kShapes[i].name);
        EXPECT_NEAR(atScore[i], kShapes[i].perUnitT * 0.2f, 1e-4f) << "the bite's size, at once";
        const float perFrame = deflating[i] / 40.0f * 50.0f * static_cast<float>(kFrame);
        EXPECT_NEAR(kShapes[i].value(h), deflating[i] - perFrame, 1e-3f * deflating[i])
            << "the deflation's next step, from its own value";
    }
    engine.StepFrames(45, kFrame);
    for (std::size_t i = 0; i < std::size(kShapes); ++i)
        EXPECT_LE(kShapes[i].value(h), 1e-3f) << kShapes[i].name << " deflated all the same";
    EXPECT_EQ(h.cheek->runningSequenceCount() + h.body->runningSequenceCount(), 0u);
}

TEST(InflationTest, OvershootBelowZeroStaysUntilTheNextScore) {
    Engine engine;
    Hamster h = BuildHamster(engine);
    Score(h.character, 10);          // cheek weight 50
    h.cheek->deflationTime = 0.31f;  // 3.2 a frame, which does not divide 50
    InFrame(engine, h, [&] { ScoreManager::OnTargetScoreReached.Raise(); });
    engine.StepFrames(30, kFrame);
    const float rest = h.mesh->GetBlendShapeWeight(0);
    EXPECT_LT(rest, 0.0f);
    engine.StepFrames(5, kFrame);
    EXPECT_EQ(h.mesh->GetBlendShapeWeight(0), rest);
    Score(h.character, 12);
    EXPECT_NEAR(h.mesh->GetBlendShapeWeight(0), 200.0f * 0.3f, 1e-4f);
}

TEST(InflationTest, DeflationFromNothingSetsNothing) {
    Engine engine;
    Hamster h = BuildHamster(engine);
    ScoreManager::OnTargetScoreReached.Raise();
    engine.Step(kFrame);
    EXPECT_TRUE(h.mesh->blendShapeWeights.empty()) << "no weight may have been written";
    EXPECT_EQ(h.bubble->radius, 0.0f);
    EXPECT_EQ(h.cheek->runningSequenceCount(), 0u);
    EXPECT_EQ(h.body->runningSequenceCount(), 0u);
}

TEST(InflationTest, StunAndRaceEndRunTwoDeflationsEachOnItsOwnValue) {
    Engine engine;
    Hamster h = BuildHamster(engine);
    Score(h.character, 10);  // cheek weight 50: the stun's deflation takes 50 frames
    InFrame(engine, h, [&] { h.eat->StunEventLocal.Raise(true); });
    engine.StepFrames(9, kFrame);
    // The race end starts a second deflation from what is left (about 39), also over 1 s.
    InFrame(engine, h, [&] { ScoreManager::OnTargetScoreReached.Raise(); });
    EXPECT_EQ(h.cheek->runningSequenceCount(), 2u);

    engine.StepFrames(35, kFrame);  // 45 frames since the stun
    EXPECT_EQ(h.cheek->runningSequenceCount(), 2u);
    engine.StepFrames(10, kFrame);  // 55: the stun's deflation is done, the race end's is not
    EXPECT_EQ(h.cheek->runningSequenceCount(), 1u);
    EXPECT_GT(h.mesh->GetBlendShapeWeight(0), 0.0f);
    engine.StepFrames(10, kFrame);  // 65
    EXPECT_EQ(h.cheek->runningSequenceCount(), 0u);
    EXPECT_LE(h.mesh->GetBlendShapeWeight(0), 1e-3f);
}

TEST(InflationTest, ReactivatedShapesListenOnceAndNotWhileInactive) {
    Engine engine;
    const std::size_t scoreBase = ScoreManager::OnCharacterScoreUpdate.count();
    const std::size_t endBase = ScoreManager::OnTargetScoreReached.count();
    Hamster h = BuildHamster(engine);
    auto expectEntries = [&](std::size_t perList) {
        EXPECT_EQ(ScoreManager::OnCharacterScoreUpdate.count() - scoreBase, perList);
        EXPECT_EQ(ScoreManager::OnTargetScoreReached.count() - endBase, perList);
        EXPECT_EQ(h.eat->StunEventLocal.count(), perList);
    };
    expectEntries(2);

    h.model->SetActive(false);
    expectEntries(0);
    Score(h.character, 10);
    EXPECT_TRUE(h.mesh->blendShapeWeights.empty());
    EXPECT_EQ(h.bubble->radius, 0.0f);

    h.model->SetActive(true);
    expectEntries(2);
    Score(h.character, 10);
    EXPECT_NEAR(h.mesh->GetBlendShapeWeight(0), 50.0f, 1e-4f);
}

}  // namespace
