// Sound sources: playback to the clip's end, looping, and the enabled and active gates.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Scene.h"

namespace munch {
namespace {

// Each test gets its own engine with one source in an open scene. The scene owns that source, so
// the raw pointer holds only while the engine and its scene live.
class AudioTest : public ::testing::Test {
protected:
    Engine engine;
    SoundSource* source = nullptr;
    // Half a second at a low rate, to keep the test's data small.
    std::shared_ptr<SoundClip> clip = SoundClip::FromSamples("chime", 1000, std::vector<float>(500, 0.1f));

    void SetUp() override {
        engine.scenes().OpenScene([&](Scene& s) {
            source = &s.CreateObject("Audio").AddComponent<SoundSource>();
            source->clip = clip;
        });
    }
};

TEST_F(AudioTest, ClipPlaysToItsEndOrLoops) {
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    source->Play();
    // 29 frames of 1/60 s give 0.4833 s, still short of the 0.5 s clip. The 30th step reaches the
    // end, which stops the source and returns its position to zero.
    engine.StepFrames(29);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->position(), 29.0f / 60, 1e-4f);
    engine.Step(1.0 / 60);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->position(), 0.0f);

    source->loop = true;
    source->Play();
    // 45 frames are 0.75 s, so the loop has wrapped once at 0.5 s and stands at 0.25 s.
    engine.StepFrames(45);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->position(), 0.25f, 1e-4f);

    source->Play();  // restarts from the beginning
    EXPECT_EQ(source->position(), 0.0f);
    EXPECT_EQ(source->playCount(), 3);
}

TEST_F(AudioTest, SilentSourceDoesNotStart) {
    source->SetEnabled(false);
    source->Play();
    EXPECT_FALSE(source->isPlaying());

    source->SetEnabled(true);
    source->Play();
    source->SetEnabled(false);  // disabling silences at once
    EXPECT_FALSE(source->isPlaying());
    source->SetEnabled(true);  // and enabling does not resume
    EXPECT_FALSE(source->isPlaying());

    source->sceneObject().SetActive(false);
    source->Play();
    EXPECT_FALSE(source->isPlaying());

    source->sceneObject().SetActive(true);
    source->clip = nullptr;
    source->Play();
    EXPECT_FALSE(source->isPlaying());
    // Of the four Play calls, only the one made while enabled, active and holding a clip is
    // counted.
    EXPECT_EQ(source->playCount(), 1);
}

TEST_F(AudioTest, VolumeStaysInRangeAndTheMixerHearsOnlyWhatPlays) {
    source->SetVolume(1.5f);
    EXPECT_EQ(source->volume(), 1.0f);
    source->SetVolume(-1.0f);
    EXPECT_EQ(source->volume(), 0.0f);
    source->SetVolume(0.5f);
    // The source has not been played yet, so it contributes nothing to the mix despite its volume
    // of 0.5.
    EXPECT_EQ(source->EffectiveVolume(), 0.0f);
    source->Play();
    EXPECT_EQ(source->EffectiveVolume(), 0.5f);
    AudioSettings::masterMute = true;
    EXPECT_EQ(source->EffectiveVolume(), 0.0f);
    // The mute is a static setting shared by every test in the process, so it has to be put back.
    AudioSettings::masterMute = false;
}

}  // namespace
}  // namespace munch
