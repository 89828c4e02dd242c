// Materials, renderers and particle effects as the game sets them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/Engine.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/ScreenProjection.h"
#include "platform/Time.h"

namespace munch {
namespace {

TEST(RenderingTest, MaterialCopyKeepsTheNameForSearchesAndLeavesTheOriginalAlone) {
    Material original("Cloth Red", Color{1, 0, 0, 1}, ShaderKind::Fur);
    original.SetInt("_StencilComp", 3);
    auto copy = original.Copy();
    EXPECT_EQ(copy->name, "Cloth Red (Instance)");
    // Copying a copy must still leave the base name somewhere in the text, since a search by part
    // of a name has to work on instances at any depth.
    EXPECT_NE(copy->Copy()->name.find("Cloth Red"), std::string::npos);
    EXPECT_EQ(copy->shader, ShaderKind::Fur);
    EXPECT_EQ(copy->GetInt("_StencilComp"), 3);

    copy->color = Color{0, 0, 1, 1};
    copy->SetInt("_StencilComp", 6);
    // This name is set on the copy alone. If both materials shared one table of values, HasInt on
    // the original would find it.
    copy->SetInt("_Other", 1);
    EXPECT_EQ(original.color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(original.GetInt("_StencilComp"), 3);
    EXPECT_FALSE(original.HasInt("_Other"));
    // The second argument is what GetInt returns for a name that was not set, so a caller can tell
    // "absent" from a stored 0.
    EXPECT_EQ(original.GetInt("_Other", -1), -1);
}

class RenderingSceneTest : public ::testing::Test {
protected:
    Engine engine;
};

TEST_F(RenderingSceneTest, ClonedRenderersShareMaterialsUntilTheGameReplacesThem) {
    auto shared = std::make_shared<Material>("Body");
    SceneObject* original = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        original = &s.CreateObject("Hamster");
        auto& mesh = original->AddComponent<SkinnedMesh>();
        mesh.mesh = "hamster_body";
        mesh.SetMaterials({shared, shared, shared});
        mesh.SetBlendShapeWeight(0, 40.0f);
    });
    SceneObject& clone = Clone(*original);
    auto* copy = clone.GetComponent<SkinnedMesh>();
    // An assertion rather than an expectation, because materials[1] is read further down and would
    // be out of range on a shorter list.
    ASSERT_EQ(copy->materials.size(), 3u);
    // Pointers are compared, not contents: both renderers hold the same Material, so a change made
    // through one would show on the other.
    EXPECT_EQ(copy->material(), shared);
    EXPECT_EQ(copy->GetBlendShapeWeight(0), 40.0f);

    // Without an index, SetMaterial replaces slot 0, the one material() reads. The other slots go
    // on sharing, which is why materials[1] is checked as well.
    copy->SetMaterial(copy->material()->Copy());
    EXPECT_EQ(original->GetComponent<SkinnedMesh>()->material(), shared);
    EXPECT_EQ(copy->materials[1], shared);
}

TEST(RenderingTest, BlendShapeWeightsGrowOnDemand) {
    SkinnedMesh mesh;
    EXPECT_EQ(mesh.GetBlendShapeWeight(2), 0.0f);
    mesh.SetBlendShapeWeight(2, 75.0f);
    // Setting index 2 on an empty list makes it three long, and the skipped entries 0 and 1 are
    // filled with zero.
    EXPECT_EQ(mesh.blendShapeWeights, (std::vector<float>{0.0f, 0.0f, 75.0f}));
    // A negative index is ignored on writing and reads as 0, so the list stays at three entries.
    mesh.SetBlendShapeWeight(-1, 5.0f);
    EXPECT_EQ(mesh.GetBlendShapeWeight(-1), 0.0f);
    EXPECT_EQ(mesh.blendShapeWeights.size(), 3u);

    MeshRenderer empty;
    EXPECT_EQ(empty.material(), nullptr);
    // Slots 0 and 1 are created empty to reach index 2, so material() still returns null although
    // the list is no longer empty.
    empty.SetMaterial(2, std::make_shared<Material>("Leaf"));
    EXPECT_EQ(empty.materials.size(), 3u);
    EXPECT_EQ(empty.material(), nullptr);
}

TEST_F(RenderingSceneTest, ParticleEffectEndsAfterItsDurationOverItsSpeed) {
    struct Case {
        float duration, speed;
        bool loop;
        // The effect lasts duration / speed seconds. At 60 frames a second, 1.0 s at speed 0.5
        // takes 2 s or 120 frames, so frame 119 is the last one on which it still plays.
        int lastPlayingFrame;  // -1: still playing well past the end
    };
    const Case cases[] = {
        {0.5f, 1.0f, false, 29},
        {1.0f, 2.0f, false, 29},
        {1.0f, 0.5f, false, 119},
        {0.5f, 1.0f, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.duration << " s at speed " << c.speed << (c.loop ? " looping" : ""));
        ParticleEffect* fx = nullptr;
        engine.scenes().OpenScene([&](Scene& s) {
            fx = &s.CreateObject("Fx").AddComponent<ParticleEffect>();
            fx->duration = c.duration;
            fx->SetSimulationSpeed(c.speed);
            fx->SetLoop(c.loop);
        });
        fx->Play();
        // 300 frames are 5 s, ten times the duration of the looping case.
        const int frames = c.lastPlayingFrame < 0 ? 300 : c.lastPlayingFrame;
        engine.StepFrames(frames);
        EXPECT_TRUE(fx->isPlaying());
        // One frame more must end an effect that does not loop. Together with the check before it,
        // this pins the end to a single frame, neither earlier nor later.
        engine.Step(1.0 / 60);
        EXPECT_EQ(fx->isPlaying(), c.lastPlayingFrame < 0);
    }
}

TEST_F(RenderingSceneTest, ALoopsTimeKeepsItsPastSpeedAndItStopsOnceItNoLongerLoops) {
    ParticleEffect* fx = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        fx = &s.CreateObject("Fx").AddComponent<ParticleEffect>();
        fx->duration = 0.5f;
        fx->SetLoop(true);
        fx->playOnActivate = true;
    });
    // The step is rounded to float first, as the frame time is. Over 60 frames that rounding adds
    // about 5e-8 s, more than the 1e-9 tolerance below, so a plain 1.0 / 60 would fail.
    const double step = static_cast<double>(static_cast<float>(1.0 / 60));
    engine.StepFrames(60);
    // One second is twice the duration, yet the time is not wrapped back at the end of each loop.
    EXPECT_NEAR(fx->elapsedSeconds(), 60 * step, 1e-9);
    // Twice as fast from here on; the first second stays counted at speed 1.
    fx->SetSimulationSpeed(2.0f);
    engine.StepFrames(30);
    // 30 frames at speed 2 add one second, giving about 2 s in all. Applying the new speed to the
    // whole time would give 3 s instead.
    EXPECT_NEAR(fx->elapsedSeconds(), 60 * step + 2 * 30 * step, 1e-9);
    EXPECT_TRUE(fx->isPlaying());
    // Well past its duration: no longer looping, it ends on its next frame, and a new play loops again.
    fx->SetLoop(false);
    // SetLoop itself does not stop the effect; the end is noticed on the following frame.
    EXPECT_TRUE(fx->isPlaying());
    engine.Step(1.0 / 60);
    EXPECT_FALSE(fx->isPlaying());
    // Ending also puts the time back to zero, so it does not stay at the duration.
    EXPECT_EQ(fx->elapsed(), 0.0f);
    fx->SetLoop(true);
    fx->Play();
    engine.StepFrames(120);
    EXPECT_TRUE(fx->isPlaying());
    // The speed of 2 outlives the stop, while the time counts from the new Play: 120 frames give
    // about 4 s.
    EXPECT_NEAR(fx->elapsedSeconds(), 120 * 2 * step, 1e-9);
    // A copy of a playing loop starts stopped and at the beginning.
    fx->playOnActivate = false;
    // Clone activates the copy before returning, so with playOnActivate still set the copy would
    // already be playing here.
    ParticleEffect& copy = Clone(*fx);
    EXPECT_FALSE(copy.isPlaying());
    EXPECT_EQ(copy.elapsed(), 0.0f);
    EXPECT_TRUE(copy.loop());
}

TEST_F(RenderingSceneTest, ParticleEffectRestartsOnPlayStopsWhenHiddenAndClonesStartFresh) {
    ParticleEffect* fx = nullptr;
    engine.scenes().OpenScene([&](Scene& s) { fx = &s.CreateObject("Fx").AddComponent<ParticleEffect>(); });
    fx->Play();
    engine.StepFrames(30);
    // Play on an effect that is already playing starts it over and counts as another play.
    fx->Play();
    EXPECT_EQ(fx->elapsed(), 0.0f);
    EXPECT_EQ(fx->playCount(), 2);

    ParticleEffect& copy = Clone(*fx);
    EXPECT_FALSE(copy.isPlaying());
    EXPECT_EQ(copy.playCount(), 0);

    // Deactivating the object stops the effect at once, with no frame in between.
    fx->sceneObject().SetActive(false);
    EXPECT_FALSE(fx->isPlaying());
}

// A class of effect with a frame call of its own keeps it while it plays a loop.
class CountingEffect : public ParticleEffect {
    MUNCH_COMPONENT(CountingEffect)
public:
    int frames = 0;
    void OnFrame() override {
        ++frames;
        // The base call is what advances the effect's time. Without it the counter would still
        // rise, but elapsed() would stay at 0.
        ParticleEffect::OnFrame();
    }
};

TEST_F(RenderingSceneTest, AnEffectClassWithItsOwnFrameCallIsCalledEveryFrameWhileItsLoopPlays) {
    CountingEffect* fx = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        fx = &s.CreateObject("Fx").AddComponent<CountingEffect>();
        fx->SetLoop(true);
        fx->playOnActivate = true;
    });
    engine.StepFrames(10);
    EXPECT_EQ(fx->frames, 10);
    EXPECT_FLOAT_EQ(fx->elapsed(), 10 * (1.0f / 60));
    // Play restarts the effect's time but leaves this class's own counter alone, so frames goes on
    // from 10 to 15.
    fx->Play();
    engine.StepFrames(5);
    EXPECT_EQ(fx->frames, 15);
    EXPECT_TRUE(fx->isPlaying());
}

// No game time passed adds no effect time, whatever the speed; time that passed counts at the speed.
TEST_F(RenderingSceneTest, AnEffectAtAnInfiniteSpeedReadsNoNaN) {
    ParticleEffect* fx = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        fx = &s.CreateObject("Fx").AddComponent<ParticleEffect>();
        fx->SetLoop(true);
    });
    fx->SetSimulationSpeed(std::numeric_limits<float>::infinity());
    fx->Play();
    EXPECT_EQ(fx->elapsed(), 0.0f);
    // With the time scale at 0 a step passes no game time, and 0 times infinity would be NaN if it
    // were simply multiplied.
    Time::SetTimeScale(0.0f);
    engine.Step(1.0 / 60);
    EXPECT_EQ(fx->elapsed(), 0.0f);
    Time::SetTimeScale(1.0f);
    engine.Step(1.0 / 60);
    EXPECT_EQ(fx->elapsed(), std::numeric_limits<float>::infinity());
}

TEST_F(RenderingSceneTest, CameraProjectsWhatIsAheadOntoTheScreen) {
    Camera* cam = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& o = s.CreateObject("Camera");
        // An unturned camera looks along +z, so from z = -10 the point {0, 2, 0} lies 10 units
        // straight ahead and lands in the middle of the screen.
        o.node().SetPosition({0, 2, -10});
        cam = &o.AddComponent<Camera>();
    });
    const Vec2 screen{1080, 1920};
    const Vec3 ahead = cam->WorldToScreenPoint({0, 2, 0}, screen);
    EXPECT_NEAR(ahead.x, 540, 1e-2f);
    EXPECT_NEAR(ahead.y, 960, 1e-2f);
    EXPECT_NEAR(ahead.z, 10, 1e-4f);
    const Vec3 rightUp = cam->WorldToScreenPoint({1, 3, 0}, screen);
    EXPECT_GT(rightUp.x, 540);
    EXPECT_GT(rightUp.y, 960);
    // The sign of z tells whether a point is in front of the camera or behind it; x and y alone do
    // not.
    EXPECT_LT(cam->WorldToScreenPoint({0, 2, -20}, screen).z, 0);

    // Turned to look along +x, the camera sees +z on its left.
    cam->node().SetLocalEulerAngles({0, 90, 0});
    // From the camera at {0, 2, -10} this point is 10 ahead along +x and 1 towards +z, hence left
    // of the centre at 540.
    EXPECT_LT(cam->WorldToScreenPoint({10, 2, -9}, screen).x, 540);
}

// A camera fitted to a shape keeps its whole horizontal view on narrower screens: a point at the edge
// of the view on the reference shape stays at the edge of a taller screen, and nothing changes on a
// wider one.
TEST_F(RenderingSceneTest, CameraFittedToAShapeKeepsItsWidthOnTallerScreens) {
    Camera* cam = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& o = s.CreateObject("Camera");
        cam = &o.AddComponent<Camera>();
        cam->fieldOfView = 55.0f;
        cam->fitAspect = 9.0f / 16.0f;
    });
    const Vec2 reference{1080, 1920};
    // On the right edge of the reference view, 10 units ahead.
    const float edge = 10.0f * std::tan(glm::radians(55.0f) * 0.5f) * 9.0f / 16.0f;
    // The tangent of 27.5 degrees is about 0.52, so the view reaches about 5.2 units up at this
    // depth and, times 9/16, about 2.93 units to the side.
    const Vec3 point{edge, 0.0f, 10.0f};
    EXPECT_NEAR(cam->WorldToScreenPoint(point, reference).x, 1080.0f, 0.05f);
    // These shapes have width over height of about 0.46, 0.45 and 0.4, all below the fitted
    // 0.5625, so the vertical field has to widen. For the first it grows from 55 to about 65
    // degrees.
    for (const Vec2 screen : {Vec2(1080, 2340), Vec2(1440, 3200), Vec2(720, 1800)}) {
        SCOPED_TRACE(testing::Message() << screen.x << "x" << screen.y);
        EXPECT_NEAR(cam->WorldToScreenPoint(point, screen).x, screen.x, 0.05f) << "still at the edge";
        EXPECT_GT(cam->VerticalFieldOfView(screen.x / screen.y), 55.0f);
        // The screen projection tests and tools use works with the same widened field.
        const ScreenPoint projected = ProjectToScreen(*cam, point, screen);
        EXPECT_NEAR(projected.position.x, screen.x, 0.05f);
        const Vec3 above{0.0f, 3.0f, 10.0f};
        EXPECT_NEAR(ProjectToScreen(*cam, above, screen).position.y, cam->WorldToScreenPoint(above, screen).y,
                    0.05f);
    }
    // Width over height is 0.75 and about 1.78 here, both above 0.5625, so the field is expected
    // back exactly as set.
    for (const Vec2 screen : {Vec2(1536, 2048), Vec2(960, 540)})
        EXPECT_EQ(cam->VerticalFieldOfView(screen.x / screen.y), 55.0f)
            << "wider screens see more at the sides";
    // A fitAspect of 0 turns the fitting off, even for a screen narrow enough to have been widened
    // above.
    cam->fitAspect = 0.0f;
    EXPECT_EQ(cam->VerticalFieldOfView(1080.0f / 2340.0f), 55.0f) << "unfitted";
}

}  // namespace
}  // namespace munch
