// The audio mixer: summing, volume, following the game's sources, click-free starts and stops, the
// limiter and mute; with the SDL backend, the device end to end through SDL's file-writing driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "backend/sdl/AudioMixer.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

#ifdef MUNCH_HAVE_WINDOW
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#endif

namespace munch {
namespace {

constexpr int kRate = 44100;
constexpr float kPi = 3.14159265f;

std::vector<float> Sine(float hz, float amplitude, float seconds, int rate = kRate) {
    std::vector<float> s(static_cast<std::size_t>(seconds * static_cast<float>(rate)));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * std::sin(2.0f * kPi * hz * static_cast<float>(i) / static_cast<float>(rate));
    return s;
}

std::vector<float> Constant(float value, std::size_t count) {
    return std::vector<float>(count, value);
}

// value = i / count / 2: the output tells where in the clip the mixer reads, and stays below the
// limiter's level.
std::vector<float> Ramp(std::size_t count) {
    std::vector<float> s(count);
    for (std::size_t i = 0; i < count; ++i) s[i] = 0.5f * static_cast<float>(i) / static_cast<float>(count);
    return s;
}

// Where in a Ramp clip of `count` samples the mixer was reading.
float Place(float value) {
    return 2.0f * value;
}

MixInput Input(std::uint64_t id, const std::vector<float>& clip, float gain = 1.0f, double position = 0.0,
               bool loop = false, int rate = kRate) {
    MixInput in;
    in.id = id;
    in.playCount = 1;
    in.samples = clip.data();
    in.length = static_cast<std::uint32_t>(clip.size());
    in.sampleRate = rate;
    in.loop = loop;
    in.position = position;
    in.gain = gain;
    return in;
}

// The left channel of `frames` mixed frames (checking on the way that right equals left).
std::vector<float> Render(MixCore& core, std::size_t frames) {
    std::vector<float> stereo(2 * frames);
    core.Mix(stereo.data(), frames);
    std::vector<float> left(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        left[f] = stereo[2 * f];
        EXPECT_EQ(stereo[2 * f], stereo[2 * f + 1]) << "frame " << f;
    }
    return left;
}

std::vector<float> RenderWith(const std::vector<MixInput>& inputs, std::size_t frames) {
    MixCore core(kRate);
    core.SetInputs(inputs.data(), inputs.size());
    return Render(core, frames);
}

float Peak(const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float peak = 0.0f;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

float LargestStep(const std::vector<float>& s) {
    float step = 0.0f;
    for (std::size_t i = 1; i < s.size(); ++i) step = std::max(step, std::fabs(s[i] - s[i - 1]));
    return step;
}

int ZeroCrossings(const std::vector<float>& s, std::size_t from, std::size_t to) {
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) ++crossings;
    return crossings;
}

// ---------------------------------------------------------------------------------------------------

TEST(MixCoreTest, SourcesAddAndVolumeScales) {
    const auto a = Sine(441.0f, 0.3f, 0.2f);
    const auto b = Sine(660.0f, 0.2f, 0.2f);
    const std::size_t frames = 4000;
    const auto onlyA = RenderWith({Input(1, a)}, frames);
    const auto onlyB = RenderWith({Input(2, b)}, frames);
    const auto both = RenderWith({Input(1, a), Input(2, b)}, frames);
    for (std::size_t f = 0; f < frames; ++f)
        ASSERT_NEAR(both[f], onlyA[f] + onlyB[f], 1e-5f) << "frame " << f;
    // Played at the clip's own rate, past the fade-in, the clip comes out as it is.
    EXPECT_NEAR(onlyA[1000], a[1000], 1e-5f);

    const int fade = MixCore(kRate).fadeFrames();
    const auto half = RenderWith({Input(1, a, 0.5f)}, frames);
    for (std::size_t f = static_cast<std::size_t>(fade); f < frames; ++f)
        ASSERT_NEAR(half[f], 0.5f * onlyA[f], 1e-5f) << "frame " << f;
}

TEST(MixCoreTest, SilentSourcesAndSilentMixes) {
    const auto tone = Sine(441.0f, 0.5f, 0.5f);
    // A source at volume zero (a disabled or muted one) plays silently.
    EXPECT_EQ(Peak(RenderWith({Input(1, tone, 0.0f)}, 2000)), 0.0f);
    // No inputs at all.
    EXPECT_EQ(Peak(RenderWith({}, 2000)), 0.0f);

    // A source that stops (it leaves the inputs) fades out and then is silent.
    MixCore core(kRate);
    const std::vector<MixInput> playing{Input(1, tone)};
    core.SetInputs(playing.data(), playing.size());
    EXPECT_GT(Peak(Render(core, 2000)), 0.4f);
    core.SetInputs(nullptr, 0);
    const auto after = Render(core, 2000);
    EXPECT_EQ(Peak(after, static_cast<std::size_t>(core.fadeFrames())), 0.0f);
    EXPECT_EQ(core.voiceCount(), 0u);

    // Mute fades everything out without touching the voices, and unmuting brings them back.
    core.SetInputs(playing.data(), playing.size());
    Render(core, 1000);
    core.SetMuted(true);
    const auto muted = Render(core, 2000);
    EXPECT_EQ(Peak(muted, static_cast<std::size_t>(core.fadeFrames())), 0.0f);
    EXPECT_EQ(core.voiceCount(), 1u);
    core.SetMuted(false);
    EXPECT_GT(Peak(Render(core, 2000)), 0.4f);
}

TEST(MixCoreTest, LimiterKeepsTheMixInRange) {
    // Twelve loud copies of the same tone, in phase: twelve times full scale before the limiter.
    const auto loud = Sine(220.0f, 0.95f, 1.0f);
    const auto hum = Constant(0.9f, kRate);
    std::vector<MixInput> inputs;
    for (std::uint64_t id = 1; id <= 12; ++id) inputs.push_back(Input(id, id % 2 ? loud : hum));
    const auto out = RenderWith(inputs, 20000);
    for (float s : out) ASSERT_LE(std::fabs(s), 1.0f);
    // Held at its limit, not squashed to nothing.
    EXPECT_GT(Peak(out, 10000), 0.7f);

    // A single quiet source passes untouched.
    const auto quiet = Sine(220.0f, 0.5f, 0.5f);
    const auto clean = RenderWith({Input(1, quiet)}, 8000);
    EXPECT_NEAR(Peak(clean, 1000), 0.5f, 0.01f);
}

TEST(MixCoreTest, ALoudMomentIsHeldUnderTheLimitAndTheQuietAfterItComesThroughAsItIs) {
    // A burst of bites on the music: three loud clicks at once for a fifth of a second, then the
    // music alone.
    const auto music = Sine(330.0f, 0.3f, 1.0f);
    auto burst = Sine(1200.0f, 0.9f, 0.2f);
    burst.resize(static_cast<std::size_t>(kRate), 0.0f);
    const auto out = RenderWith({Input(1, music), Input(2, burst), Input(3, burst), Input(4, burst)}, kRate);
    const std::size_t burstEnd = kRate / 5;
    EXPECT_LE(Peak(out, 0, burstEnd), MixCore::kLimit + 1e-6f);
    EXPECT_GT(Peak(out, 0, burstEnd), 0.8f);
    // Once the limiter has let go (well within half a second), the music is the clip itself again,
    // sample for sample: nothing is bent or turned down while the mix stays under the limit.
    const std::size_t quiet = burstEnd + kRate / 2;
    for (std::size_t f = quiet; f < out.size(); ++f) ASSERT_EQ(out[f], music[f]) << "frame " << f;
}

TEST(MixCoreTest, StartsStopsAndVolumeChangesAreRamps) {
    // A constant clip: any step in the output comes from the mixer, not from the sound.
    const auto hum = Constant(0.6f, kRate);
    MixCore core(kRate);
    const float ramp = 0.6f / static_cast<float>(core.fadeFrames()) + 1e-4f;
    std::vector<MixInput> inputs{Input(1, hum)};
    core.SetInputs(inputs.data(), inputs.size());
    std::vector<float> out = Render(core, 1000);
    EXPECT_LT(std::fabs(out.front()), ramp);
    EXPECT_NEAR(out.back(), 0.6f, 1e-5f);

    inputs[0].gain = 0.2f;  // volume change
    core.SetInputs(inputs.data(), inputs.size());
    auto more = Render(core, 1000);
    EXPECT_NEAR(more.back(), 0.12f, 1e-5f);
    out.insert(out.end(), more.begin(), more.end());

    inputs[0].playCount = 2;  // played again: the old sound fades out as the new one fades in
    core.SetInputs(inputs.data(), inputs.size());
    more = Render(core, 1000);
    out.insert(out.end(), more.begin(), more.end());

    core.SetInputs(nullptr, 0);  // stopped
    more = Render(core, 1000);
    EXPECT_EQ(more.back(), 0.0f);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_LT(LargestStep(out), ramp);
}

TEST(MixCoreTest, ResamplesTheClipToTheDeviceRate) {
    // A 441 Hz tone stored at 22050 Hz still sounds at 441 Hz on a 44100 Hz device, and a quarter
    // second stays a quarter second.
    const auto tone = Sine(441.0f, 0.5f, 0.25f, 22050);
    const auto out = RenderWith({Input(1, tone, 1.0f, 0.0, false, 22050)}, kRate / 2);
    // 0.2 s of a 441 Hz tone: 176.4 zero crossings.
    EXPECT_NEAR(ZeroCrossings(out, 0, kRate / 5), 176, 2);
    EXPECT_GT(Peak(out, kRate / 4 - 300, kRate / 4 - 100), 0.4f);
    EXPECT_EQ(Peak(out, kRate / 4 + 10), 0.0f);
    // The interpolation does not overshoot a smooth tone (the clip's own end is a step, so stop short).
    EXPECT_LT(Peak(out, 0, kRate / 4 - 300), 0.505f);

    // And a 48 kHz device plays it at the same pitch.
    MixCore core(48000);
    const std::vector<MixInput> inputs{Input(1, tone, 1.0f, 0.0, false, 22050)};
    core.SetInputs(inputs.data(), inputs.size());
    const auto at48 = Render(core, 12000);
    EXPECT_NEAR(ZeroCrossings(at48, 0, 48000 / 5), 176, 2);
}

TEST(MixCoreTest, FollowsTheSourcePosition) {
    const auto ramp = Ramp(kRate);  // one second
    MixCore core(kRate);
    // Joining a source half-way (the mixer opened late, say): it plays from where the game has it.
    std::vector<MixInput> inputs{Input(1, ramp, 1.0f, 0.5)};
    core.SetInputs(inputs.data(), inputs.size());
    auto out = Render(core, 2205);
    EXPECT_NEAR(Place(out.back()), 0.5f + 2205.0f / kRate, 0.002f);

    // The game a frame behind the device: normal, no jump.
    inputs[0].position = 0.5 + 2205.0 / kRate - 1.0 / 60;
    core.SetInputs(inputs.data(), inputs.size());
    out = Render(core, 441);
    EXPECT_NEAR(Place(out.back()), 0.5f + 2646.0f / kRate, 0.002f);

    // The game far from the device (a seek, a long hitch): the mixer goes where the game is.
    inputs[0].position = 0.9;
    core.SetInputs(inputs.data(), inputs.size());
    out = Render(core, 441);
    EXPECT_NEAR(Place(out.back()), 0.9f + 441.0f / kRate, 0.002f);

    // Played again from the start: starts over.
    inputs[0].playCount = 2;
    inputs[0].position = 0.0;
    core.SetInputs(inputs.data(), inputs.size());
    out = Render(core, 441);
    EXPECT_NEAR(Place(out.back()), 441.0f / kRate, 0.002f);
}

TEST(MixCoreTest, TakesUpASlowDriftWithoutAJump) {
    const auto ramp = Ramp(10 * kRate);  // ten seconds
    // The game's clock 80 ms behind the device's (or ahead of it) all along, frame after frame, for two
    // seconds; the music loops, as music does.
    for (const double lag : {0.08, -0.08}) {
        SCOPED_TRACE(lag);
        MixCore core(kRate);
        std::vector<MixInput> inputs{Input(1, ramp, 1.0f, lag < 0 ? -lag : 0.0, true)};
        core.SetInputs(inputs.data(), inputs.size());
        const std::size_t block = 441;
        std::vector<float> out;
        for (std::size_t b = 1; b <= 200; ++b) {
            const auto part = Render(core, block);
            out.insert(out.end(), part.begin(), part.end());
            inputs[0].position = std::fmod(static_cast<double>(b * block) / kRate - lag + 10.0, 10.0);
            core.SetInputs(inputs.data(), inputs.size());
        }
        // The voice played a little slower (or faster) to close the gap; it started from the clip's
        // first sample either way, the game being less than a jump ahead.
        const float nudge = static_cast<float>(lag > 0 ? -MixCore::kNudge : MixCore::kNudge);
        EXPECT_NEAR(10.0f * Place(out.back()), 2.0f * (1.0f + nudge), 5e-4f);
        // ... smoothly: the ramp never skips.
        EXPECT_LT(LargestStep(out), 1e-4f);
    }
}

TEST(MixCoreTest, LoopsWrapAndOneShotsEnd) {
    const auto ramp = Ramp(1000);
    const auto loopOut = RenderWith({Input(1, ramp, 1.0f, 0.0, true)}, 3500);
    EXPECT_NEAR(Place(loopOut[2500]), 0.5f, 0.002f);
    EXPECT_NEAR(Place(loopOut[3499]), 0.499f, 0.002f);

    // Round and round a short loop with the game a frame behind or ahead, its position wrapping after or
    // before the device's: the voice never jumps, sample for sample.
    for (const double lag : {1.0 / 60, -1.0 / 60}) {
        SCOPED_TRACE(lag);
        const auto bar = Ramp(kRate / 4);
        MixCore core(kRate);
        std::vector<MixInput> inputs{Input(1, bar, 1.0f, 0.0, true)};
        core.SetInputs(inputs.data(), inputs.size());
        std::vector<float> out;
        const std::size_t block = 735;  // a 60 Hz frame
        for (std::size_t b = 1; b <= 120; ++b) {
            const auto part = Render(core, block);
            out.insert(out.end(), part.begin(), part.end());
            inputs[0].position = std::fmod(static_cast<double>(b * block) / kRate - lag + 1.0, 0.25);
            core.SetInputs(inputs.data(), inputs.size());
        }
        for (std::size_t f = static_cast<std::size_t>(core.fadeFrames()); f < out.size(); ++f)
            ASSERT_NEAR(out[f], bar[f % bar.size()], 1e-5f) << "frame " << f;
    }

    MixCore core(kRate);
    const std::vector<MixInput> inputs{Input(1, ramp)};
    core.SetInputs(inputs.data(), inputs.size());
    const auto once = Render(core, 3000);
    EXPECT_EQ(Peak(once, 1000), 0.0f);
    // While the game still has the source playing, the finished sound does not start over.
    core.SetInputs(inputs.data(), inputs.size());
    EXPECT_EQ(Peak(Render(core, 2000)), 0.0f);
    // Played again in the same frame it ended (the game never saw it stop): it sounds again.
    std::vector<MixInput> again = inputs;
    again[0].playCount = 2;
    core.SetInputs(again.data(), again.size());
    EXPECT_GT(Peak(Render(core, 900)), 0.4f);
}

// ---------------------------------------------------------------------------------------------------

// Sources as the game holds them: the mixer hears only what plays, at the level the game sets.
class GatherTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.scenes().OpenScene([&](Scene& s) {
            playing = &Add(s, "Playing");
            disabled = &Add(s, "Disabled");
            stopped = &Add(s, "Stopped");
            SceneObject& hidden = s.CreateObject("Hidden");
            inactive = &hidden.AddComponent<SoundSource>();
            inactive->clip = clip;
            hidden.SetActive(false);
            music = &Add(s, "Music");
        });
        engine.scenes().DontDestroyOnLoad(music->sceneObject());
        playing->SetVolume(0.5f);
        playing->Play();
        disabled->Play();
        disabled->SetEnabled(false);
        music->loop = true;
        music->Play();
    }
    void TearDown() override { AudioSettings::masterMute = false; }

    SoundSource& Add(Scene& s, const char* name) {
        auto& source = s.CreateObject(name).AddComponent<SoundSource>();
        source.clip = clip;
        return source;
    }

    void Gather() { GatherMixInputs(engine.scenes(), scratch, inputs, clips); }

    static std::uint64_t Id(const SoundSource* s) {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(s));
    }

    Engine engine;
    std::shared_ptr<SoundClip> clip = SoundClip::FromSamples("hum", 1000, std::vector<float>(2000, 0.25f));
    SoundSource* playing = nullptr;
    SoundSource* disabled = nullptr;
    SoundSource* stopped = nullptr;
    SoundSource* inactive = nullptr;
    SoundSource* music = nullptr;
    std::vector<SoundSource*> scratch;
    std::vector<MixInput> inputs;
    std::vector<std::shared_ptr<const std::vector<float>>> clips;
};

TEST_F(GatherTest, OnlyPlayingSourcesAreHeardMusicFirst) {
    engine.StepFrames(6);
    Gather();
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].id, Id(music));
    EXPECT_TRUE(inputs[0].loop);
    EXPECT_EQ(inputs[1].id, Id(playing));
    EXPECT_FLOAT_EQ(inputs[1].gain, 0.5f);
    EXPECT_NEAR(inputs[1].position, 0.1, 1e-4);
    EXPECT_EQ(inputs[1].playCount, 1);
    EXPECT_EQ(inputs[1].sampleRate, 1000);
    EXPECT_EQ(inputs[1].samples, clip->samples->data());
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[1], clip->samples);

    // Mixed: the playing source at its volume over the music.
    MixCore core(kRate);
    core.SetInputs(inputs.data(), inputs.size());
    std::vector<float> out(2 * 2000);
    core.Mix(out.data(), 2000);
    EXPECT_NEAR(out[2 * 1999], 0.25f * 1.5f, 1e-4f);
}

TEST_F(GatherTest, MasterMuteSilencesWithoutTouchingTheSources) {
    AudioSettings::masterMute = true;
    Gather();
    ASSERT_EQ(inputs.size(), 2u);
    for (const MixInput& in : inputs) EXPECT_EQ(in.gain, 0.0f);
    MixCore core(kRate);
    core.SetInputs(inputs.data(), inputs.size());
    std::vector<float> out(2 * 2000);
    core.Mix(out.data(), 2000);
    for (float s : out) ASSERT_EQ(s, 0.0f);
    // What the game set is all still there for when the mute ends.
    EXPECT_TRUE(playing->isPlaying());
    EXPECT_TRUE(playing->enabled());
    EXPECT_FLOAT_EQ(playing->volume(), 0.5f);
    AudioSettings::masterMute = false;
    Gather();
    EXPECT_FLOAT_EQ(inputs[1].gain, 0.5f);
}

#ifdef MUNCH_HAVE_WINDOW

// SDL's "disk" driver writes what the device would play into a file, as fast as it is asked for.
TEST(AudioMixerDeviceTest, PlaysTheGameSourcesThroughTheDevice) {
    if (SDL_WasInit(SDL_INIT_AUDIO)) GTEST_SKIP() << "audio already opened by another test in this program";
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("munch-mixer-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "1", 1);

    Engine engine;
    SoundSource* source = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        source = &s.CreateObject("Source").AddComponent<SoundSource>();
        source->clip = SoundClip::FromSamples("hum", 22050, std::vector<float>(22050, 0.25f));
        source->loop = true;
    });
    source->Play();

    AudioMixer mixer;
    std::string error;
    ASSERT_TRUE(mixer.Open(error)) << error;
    EXPECT_GT(mixer.deviceRate(), 0);
    // Each phase lasts some callbacks; the deadline only guards against a stuck driver.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto waitCallbacks = [&](std::uint32_t count) {
        const std::uint32_t until = mixer.callbacksDone() + count;
        while (mixer.callbacksDone() < until && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return mixer.callbacksDone();
    };
    engine.Step(1.0 / 60);
    mixer.Update(engine);
    const std::uint32_t playing = waitCallbacks(6);
    engine.Step(0.0);  // the window is hidden: the loop holds still
    mixer.Update(engine);
    const std::uint32_t held = waitCallbacks(5);
    engine.Step(1.0 / 60);  // back
    mixer.Update(engine);
    const std::uint32_t back = waitCallbacks(5);
    mixer.SetMuted(true);
    mixer.Update(engine);
    waitCallbacks(5);
    const std::size_t block =
        static_cast<std::size_t>(mixer.blockFrames()) * 2;  // one callback, both channels
    mixer.Close();
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_DISKAUDIODELAY");

    std::ifstream in(file, std::ios::binary);
    std::vector<float> samples;
    float value = 0.0f;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
    std::filesystem::remove(file);
    // The file driver writes each block after its callback returns, so the last callback may not have
    // reached the file when the device closed: count the blocks that did.
    ASSERT_GT(block, 0u);
    const auto callbacks = static_cast<std::uint32_t>(samples.size() / block);
    ASSERT_GT(callbacks, back);
    const auto peakOfCallback = [&](std::uint32_t n) {  // the n-th callback, from 1
        float peak = 0.0f;
        for (std::size_t i = (n - 1) * block; i < n * block; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        return peak;
    };
    for (float s : samples) ASSERT_LE(std::fabs(s), 1.0f);
    EXPECT_NEAR(peakOfCallback(playing), 0.25f, 1e-3f);
    EXPECT_EQ(peakOfCallback(held), 0.0f);
    EXPECT_NEAR(peakOfCallback(back), 0.25f, 1e-3f);
    // Muted at the end, without the source having been touched.
    EXPECT_EQ(peakOfCallback(callbacks), 0.0f);
    EXPECT_TRUE(source->isPlaying());
}

#endif

}  // namespace
}  // namespace munch
