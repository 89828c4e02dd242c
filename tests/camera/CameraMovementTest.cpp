#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camera/CameraMovement.h"
#include "hamsters/Character.h"
#include "platform/Engine.h"
#include "platform/Math.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "race/EventManager.h"
#include "race/GameManager.h"
#include "race/ScoreManager.h"
#include "screens/CutoutMaskUI_Manager.h"

using namespace munch;

namespace {

// A power of two, so that the default durations are whole numbers of frames without rounding.
constexpr double kFrame = 0.125;
constexpr float kTol = 1e-4f;

// A hamster that does nothing of its own in the race: only what the camera calls on it shows. Winner()
// plays the booster effect, which is how these tests see who was told they won.
class FakeHamster : public Character {
    MUNCH_COMPONENT(FakeHamster)
public:
    void OnCreate() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
};

// Notes each end of the admiration phase, and how many boosters had been lit by then.
class AdmirationWatch : public Component {
    MUNCH_COMPONENT(AdmirationWatch)
public:
    std::vector<Ref<ParticleEffect>> boosters;
    std::vector<double> endTimes;
    std::vector<std::vector<int>> boosterPlaysAtEnd;

    void OnActivate() override { EventManager::OnAdmirationModeEnd.Subscribe(this, &AdmirationWatch::OnEnd); }
    void OnDeactivate() override {
        EventManager::OnAdmirationModeEnd.Unsubscribe(this, &AdmirationWatch::OnEnd);
    }
    void OnEnd() {
        endTimes.push_back(Time::time());
        std::vector<int> plays;
        for (const auto& b : boosters) plays.push_back(b->playCount());
        boosterPlaysAtEnd.push_back(plays);
    }
};

struct Stage {
    CameraMovement* camera = nullptr;
    Node* rig = nullptr;
    std::vector<FakeHamster*> hamsters;
    std::vector<Node*> lanes;  // the hamsters' parents during the race
    AdmirationWatch* watch = nullptr;

    Node& cameraNode() const { return camera->node(); }
    Node& body(std::size_t i) const { return *hamsters[i]->GetHamsterTransform(); }
};

// A camera on a rig at the origin (so its local and world placement agree until it moves), the node it
// backs away from, and one hamster per position, each on a lane node of its own.
Stage BuildStage(Engine& engine, const Vec3& cameraPos, const Vec3& followPos,
                 const std::vector<Vec3>& hamsterPos, const Vec3& cameraEuler = Vec3(0.0f)) {
    Stage st;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& follow = s.CreateObject("Follow");
        follow.node().SetPosition(followPos);
        SceneObject& rig = s.CreateObject("Rig");
        st.rig = &rig.node();
        SceneObject& cam = rig.CreateChild("Camera");
        cam.node().SetLocalPosition(cameraPos);
        cam.node().SetLocalEulerAngles(cameraEuler);
        st.camera = &cam.AddComponent<CameraMovement>();
        st.camera->targetToFollow = &follow.node();
        st.watch = &s.CreateObject("Watch").AddComponent<AdmirationWatch>();
        for (std::size_t i = 0; i < hamsterPos.size(); ++i) {
            SceneObject& lane = s.CreateObject("Lane" + std::to_string(i));
            SceneObject& root = lane.CreateChild("Hamster" + std::to_string(i));
            auto& hamster = root.AddComponent<FakeHamster>();
            SceneObject& body = root.CreateChild("Body");
            body.node().SetPosition(hamsterPos[i]);
            hamster.charTransform = &body.node();
            auto& booster = body.CreateChild("Booster").AddComponent<ParticleEffect>();
            hamster.boosterFX = &booster;
            st.watch->boosters.emplace_back(&booster);
            st.hamsters.push_back(&hamster);
            st.lanes.push_back(&lane.node());
        }
    });
    return st;
}

void EndRace(const Stage& st, const std::vector<std::size_t>& order) {
    std::vector<Character*> ranking;
    for (std::size_t i : order) ranking.push_back(st.hamsters[i]);
    ScoreManager::OnGameEndEvent.Raise(ranking);
}

// Angle between two rotations in radians, whichever sign the quaternions carry.
float AngleBetween(const Quat& a, const Quat& b) {
    return 2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)))));
}

void ExpectNear(const Vec3& actual, const Vec3& expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

void ExpectFacing(const Node& camera, const Vec3& target) {
    ExpectNear(camera.forward(), glm::normalize(target - camera.position()), 1e-3f);
}

TEST(CameraMovementTest, GlideReachesTheLocalRacePoseInTheGlideTime) {
    Engine engine;
    Stage st = BuildStage(engine, Vec3(0.0f, 9.0f, -20.0f), Vec3(0.0f), {});
    st.rig->SetPosition(Vec3(10.0f, 0.0f, 0.0f));
    st.camera->origPos = Vec3(1.0f, 2.0f, 3.0f);
    st.camera->origRot = Vec3(20.0f, 40.0f, 0.0f);

    GameManager::OnGameStart.Raise();
    engine.StepFrames(3, kFrame);
    EXPECT_GT(glm::length(st.cameraNode().localPosition() - st.camera->origPos), 0.01f) << "still gliding";
    engine.Step(kFrame);
    ExpectNear(st.cameraNode().localPosition(), st.camera->origPos);
    ExpectNear(st.cameraNode().position(), Vec3(11.0f, 2.0f, 3.0f));
    EXPECT_LT(AngleBetween(st.cameraNode().localRotation(), EulerToQuat(st.camera->origRot)), 1e-3f);
}

TEST(CameraMovementTest, AdmirationLeavesBothParentsAndBacksAwayFromTheFollowTarget) {
    Engine engine;
    const Vec3 winnerPos(4.0f, 0.0f, 2.0f);
    Stage st = BuildStage(engine, Vec3(0.0f, 5.0f, -10.0f), Vec3(0.0f), {winnerPos});

    EndRace(st, {0});
    EXPECT_EQ(st.cameraNode().parent(), nullptr);
    EXPECT_EQ(st.body(0).parent(), nullptr);
    ExpectNear(st.body(0).position(), winnerPos);
    // Neither former parent may carry the shot along any more.
    st.rig->SetPosition(Vec3(100.0f, 0.0f, 0.0f));
    st.lanes[0]->SetPosition(Vec3(0.0f, -50.0f, 0.0f));

    engine.StepFrames(8, kFrame);  // the default admiration time, 1 s
    const Vec3 backedAway(0.0f, 6.25f, -12.5f);
    ExpectNear(st.cameraNode().position(), backedAway);
    ExpectFacing(st.cameraNode(), winnerPos);
    ExpectNear(st.body(0).position(), winnerPos);
}

TEST(CameraMovementTest, DollyEndsAtTheZoomDistanceAlongTheView) {
    struct Row {
        Vec3 camera;
        float shift;  // along the view after backing away; negative is back
    };
    // The follow target and the winner both at the origin: backing away adds a quarter of the distance.
    const Row rows[] = {
        {Vec3(0.0f, 0.0f, -16.0f), 12.5f},  // 20 away: forward 12.5
        {Vec3(0.0f, 0.0f, -4.0f), -2.5f},   // 5 away: back 2.5
        {Vec3(0.0f, 8.0f, -12.0f), std::sqrt(10.0f * 10.0f + 15.0f * 15.0f) - 7.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.camera.y * 1000.0f + row.camera.z);
        Engine engine;
        Stage st = BuildStage(engine, row.camera, Vec3(0.0f), {Vec3(0.0f)});
        EndRace(st, {0});
        engine.StepFrames(8, kFrame);
        const Vec3 backedAway = 1.25f * row.camera;
        ASSERT_TRUE(glm::length(st.cameraNode().position() - backedAway) < kTol);
        engine.StepFrames(8, kFrame);  // well past the dolly
        const Vec3 expected = backedAway + glm::normalize(-backedAway) * row.shift;
        ExpectNear(st.cameraNode().position(), expected);
        EXPECT_NEAR(glm::length(st.cameraNode().position()), st.camera->OnWinZoomDistance, kTol);
    }
}

TEST(CameraMovementTest, DefaultTimingsOfMoveAndDolly) {
    Engine engine;
    Stage st = BuildStage(engine, Vec3(0.0f, 0.0f, -16.0f), Vec3(0.0f), {Vec3(0.0f)});
    const Vec3 backedAway(0.0f, 0.0f, -20.0f);
    const double start = Time::time();
    EndRace(st, {0});
    double arrived = -1.0;
    while (st.watch->endTimes.empty() && Time::time() - start < 5.0) {
        engine.Step(kFrame);
        if (arrived < 0.0 && glm::length(st.cameraNode().position() - backedAway) < kTol)
            arrived = Time::time();
    }
    ASSERT_EQ(st.watch->endTimes.size(), 1u);
    EXPECT_DOUBLE_EQ(arrived - start, 1.0);
    EXPECT_DOUBLE_EQ(st.watch->endTimes[0] - arrived, 0.5);
}

TEST(CameraMovementTest, DollyEndTellsWinnerThenAnnouncesOnce) {
    Engine engine;
    Stage st = BuildStage(engine, Vec3(0.0f, 5.0f, -10.0f), Vec3(0.0f),
                          {Vec3(-2.0f, 0.0f, 0.0f), Vec3(0.0f), Vec3(2.0f, 0.0f, 0.0f)});
    EndRace(st, {1, 0, 2});

    engine.StepFrames(11, kFrame);  // 1.375 s: the dolly is still running
    EXPECT_TRUE(st.watch->endTimes.empty());
    EXPECT_EQ(st.watch->boosters[1]->playCount(), 0);

    engine.Step(kFrame);
    ASSERT_EQ(st.watch->endTimes.size(), 1u);
    // Only the winner, and before the announcement. Loser() has no effect to see.
    EXPECT_EQ(st.watch->boosterPlaysAtEnd[0], (std::vector<int>{0, 1, 0}));

    engine.StepFrames(24, kFrame);
    EXPECT_EQ(st.watch->endTimes.size(), 1u);
    EXPECT_EQ(st.watch->boosters[1]->playCount(), 1);
}

TEST(CameraMovementTest, RankingViewSnapsAndKeepsFacingTheWinner) {
    Engine engine;
    Stage st = BuildStage(engine, Vec3(0.0f, 5.0f, -10.0f), Vec3(0.0f), {Vec3(1.0f, 0.0f, 0.0f)});
    EndRace(st, {0});
    engine.StepFrames(16, kFrame);

    CutoutMaskUI_Manager::OnGameEndBoosterEnd.Raise();
    ExpectNear(st.cameraNode().position(), st.camera->rankingCamPos);
    engine.Step(kFrame);
    ExpectNear(st.cameraNode().position(), st.camera->rankingCamPos);
    ExpectFacing(st.cameraNode(), st.body(0).position());

    // The winner keeps moving (the booster, then the tower); the camera turns after it every frame.
    st.body(0).SetPosition(Vec3(-3.0f, 12.0f, 4.0f));
    engine.Step(kFrame);
    ExpectFacing(st.cameraNode(), Vec3(-3.0f, 12.0f, 4.0f));
}

TEST(CameraMovementTest, LookingFromTheWinnersOwnPositionKeepsTheRotation) {
    const Vec3 tilt(10.0f, 30.0f, 0.0f);
    {
        SCOPED_TRACE("the backed-away point is the winner's position");
        Engine engine;
        const Vec3 p(3.0f, 1.0f, -10.0f);
        Stage st = BuildStage(engine, p, p, {p}, tilt);
        const Quat before = st.cameraNode().rotation();
        EndRace(st, {0});
        engine.StepFrames(8, kFrame);
        ASSERT_TRUE(IsFinite(st.cameraNode().rotation()));
        EXPECT_LT(AngleBetween(st.cameraNode().rotation(), before), 1e-3f);
        ExpectNear(st.cameraNode().position(), p);
    }
    {
        SCOPED_TRACE("the ranking view is the winner's position");
        Engine engine;
        Stage st = BuildStage(engine, Vec3(0.0f, 5.0f, -10.0f), Vec3(0.0f), {Vec3(0.0f)}, tilt);
        EndRace(st, {0});
        engine.StepFrames(16, kFrame);
        st.camera->rankingCamPos = st.body(0).position();
        const Quat before = st.cameraNode().rotation();
        CutoutMaskUI_Manager::OnGameEndBoosterEnd.Raise();
        engine.StepFrames(2, kFrame);
        ASSERT_TRUE(IsFinite(st.cameraNode().rotation()));
        EXPECT_LT(AngleBetween(st.cameraNode().rotation(), before), 1e-3f);
    }
}

}  // namespace
