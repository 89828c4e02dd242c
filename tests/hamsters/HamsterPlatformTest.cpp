/*
 * Checks how a Platform drives its canvas: revealing the progress slider, sliding the canvas along
 * z and announcing the level. The fixture wires the platform's references by hand in a scene of a
 * real Engine. The tests then call a Platform method and, where the canvas moves, step game time
 * and compare its local position.
 */
#include <gtest/gtest.h>

#include "hamsters/HamsterPlatform.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "platform/UI.h"

using namespace munch;

namespace {

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& object = s.CreateObject("Platform");
            platform = &object.AddComponent<Platform>();
            SceneObject& canvasObject = object.CreateChild("Canvas");
            canvas = &canvasObject.node();
            // Non-zero x and y let the exact position checks catch a slide that moves more than z.
            canvas->SetLocalPosition(Vec3{0.3f, 1.2f, 0.0f});
            platform->worldCanvas = canvas;
            platform->levelText = &canvasObject.CreateChild("Text").AddComponent<Text>();
            SceneObject& sliderObject = canvasObject.CreateChild("Slider");
            platform->progressSlider = &sliderObject.AddComponent<Slider>();
            // Hidden at first, so finding it active later shows that UpdateSlider turned it on.
            sliderObject.SetActive(false);
        });
    }
    Engine engine;
    Platform* platform = nullptr;
    Node* canvas = nullptr;
};

TEST_F(PlatformTest, TheFirstSliderUpdateAlsoShowsTheSlider) {
    platform->UpdateSlider(0.5f);
    EXPECT_FLOAT_EQ(platform->progressSlider->value(), 0.5f);
    EXPECT_TRUE(platform->progressSlider->sceneObject().activeSelf());
    platform->UpdateSlider(0.75f);
    EXPECT_FLOAT_EQ(platform->progressSlider->value(), 0.75f);
}

TEST_F(PlatformTest, ShowCanvasSlidesOnlyTheDepthInOneSecond) {
    platform->ShowCanvas();
    engine.StepSeconds(0.5);
    EXPECT_LT(canvas->localPosition().z, 0.0f);
    EXPECT_GT(canvas->localPosition().z, -1.15f);
    engine.StepSeconds(0.5);
    EXPECT_EQ(canvas->localPosition(), (Vec3{0.3f, 1.2f, -1.15f}));
}

TEST_F(PlatformTest, TheLevelAnnouncementCountsFromOneAndComesBackAfterFourSeconds) {
    engine.prefs().SetInt("currentLevel", 4);
    platform->ShowCurrentLevel();
    EXPECT_EQ(platform->levelText->text, "LEVEL 5");
    engine.StepSeconds(1.0);
    EXPECT_FLOAT_EQ(canvas->localPosition().z, -1.0f);
    // Now at 2.9 s, with the canvas still held at -1. The next steps reach 3.5 s, partway back,
    // and 4.0 s, exactly home.
    engine.StepSeconds(1.9);
    EXPECT_FLOAT_EQ(canvas->localPosition().z, -1.0f);
    engine.StepSeconds(0.6);
    EXPECT_GT(canvas->localPosition().z, -1.0f);
    EXPECT_LT(canvas->localPosition().z, 0.0f);
    engine.StepSeconds(0.5);
    EXPECT_EQ(canvas->localPosition(), (Vec3{0.3f, 1.2f, 0.0f}));
}

}  // namespace
