// Clips whose samples are made on demand: the length is there before the samples, the samples are made
// once however many threads ask, and an opening sound output starts whatever waits for one.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Audio.h"

namespace munch {
namespace {

// A ramp 0, 1, 2, ... over the silence it is given, counting how often it ran.
ClipSamples::Maker Ramp(std::atomic<int>& runs) {
    return [&runs](std::vector<float>& samples) {
        runs.fetch_add(1, std::memory_order_relaxed);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] += static_cast<float>(i);
    };
}

TEST(SoundClipTest, LengthIsKnownBeforeTheSamplesAndTheSamplesAreMadeOnce) {
    std::atomic<int> runs{0};
    const auto clip = SoundClip::OnDemand("ramp", 1000, 2500, Ramp(runs));
    EXPECT_EQ(clip->name, "ramp");
    EXPECT_EQ(clip->sampleRate, 1000);
    EXPECT_FLOAT_EQ(clip->length(), 2.5f);
    EXPECT_EQ(clip->samples.frames(), 2500u);
    // Asking whether there are samples, or how long they last, makes nothing.
    EXPECT_TRUE(clip->samples);
    EXPECT_FALSE(clip->samples.made());
    EXPECT_EQ(runs.load(), 0);

    // Every way of reading gives the one made buffer, filled in from silence.
    const std::vector<float>& samples = *clip->samples;
    EXPECT_TRUE(clip->samples.made());
    ASSERT_EQ(samples.size(), 2500u);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[2499], 2499.0f);
    const std::shared_ptr<const std::vector<float>> held = clip->samples;
    EXPECT_EQ(held.get(), &samples);
    EXPECT_EQ(clip->samples->data(), samples.data());
    EXPECT_TRUE(clip->samples == held);
    EXPECT_FLOAT_EQ(clip->length(), 2.5f);
    EXPECT_EQ(runs.load(), 1);

    // A copy of the clip shares the samples rather than making its own.
    const SoundClip copy = *clip;
    EXPECT_EQ(copy.samples.get(), held);
    EXPECT_EQ(runs.load(), 1);
}

TEST(SoundClipTest, KindsOfClip) {
    std::atomic<int> runs{0};
    struct Case {
        const char* what;
        std::shared_ptr<SoundClip> clip;
        bool hasSamples, madeAtOnce;
        float seconds;
    };
    const Case cases[] = {
        {"no samples at all", std::make_shared<SoundClip>(), false, false, 0.0f},
        {"given samples", SoundClip::FromSamples("given", 100, std::vector<float>(50, 0.5f)), true, true,
         0.5f},
        {"made on demand", SoundClip::OnDemand("ramp", 100, 150, Ramp(runs)), true, false, 1.5f},
        {"made on demand, empty", SoundClip::OnDemand("empty", 100, 0, Ramp(runs)), true, false, 0.0f},
        // The maker fills what it is given; one that grows or shrinks it cannot change the length the
        // game plays the clip for.
        {"a maker that resizes",
         SoundClip::OnDemand("longer", 100, 40, [](std::vector<float>& s) { s.resize(400, 1.0f); }), true,
         false, 0.4f},
        {"a maker that empties",
         SoundClip::OnDemand("shorter", 100, 40, [](std::vector<float>& s) { s.clear(); }), true, false,
         0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SoundClip& clip = *c.clip;
        EXPECT_EQ(static_cast<bool>(clip.samples), c.hasSamples);
        EXPECT_EQ(clip.samples.made(), c.madeAtOnce);
        EXPECT_FLOAT_EQ(clip.length(), c.seconds);
        if (!c.hasSamples) {
            EXPECT_EQ(clip.samples.get(), nullptr);
            continue;
        }
        ASSERT_NE(clip.samples.get(), nullptr);
        EXPECT_TRUE(clip.samples.made());
        EXPECT_EQ(clip.samples->size(), clip.samples.frames());
        EXPECT_FLOAT_EQ(clip.length(), c.seconds);
    }
    EXPECT_EQ(runs.load(), 2);
}

TEST(SoundClipTest, ReadersOnSeveralThreadsShareOneMaking) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> runs{0};
        const auto clip = SoundClip::OnDemand("ramp", 22050, 20000, Ramp(runs));
        constexpr int kReaders = 4;
        std::vector<const std::vector<float>*> seen(kReaders, nullptr);
        std::vector<float> lastSample(kReaders, -1.0f);
        std::atomic<bool> go{false};
        {
            std::vector<std::jthread> readers;
            for (int r = 0; r < kReaders; ++r)
                readers.emplace_back([&, r] {
                    while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
                    const std::vector<float>& samples = *clip->samples;
                    seen[static_cast<std::size_t>(r)] = &samples;
                    lastSample[static_cast<std::size_t>(r)] = samples.back();
                });
            go.store(true, std::memory_order_release);
        }
        EXPECT_EQ(runs.load(), 1) << "round " << round;
        for (int r = 0; r < kReaders; ++r) {
            EXPECT_EQ(seen[static_cast<std::size_t>(r)], clip->samples.get().get()) << "reader " << r;
            EXPECT_EQ(lastSample[static_cast<std::size_t>(r)], 19999.0f) << "reader " << r;
        }
    }
}

TEST(AudioOutputTest, AnOpeningOutputStartsWhatWaitsForIt) {
    ASSERT_FALSE(AudioOutput::isOpen());
    int early = 0, gone = 0, late = 0;
    auto owner = std::make_shared<int>(0);
    auto shortLived = std::make_shared<int>(0);
    AudioOutput::WhenOpen(owner, [&] { ++early; });
    AudioOutput::WhenOpen(shortLived, [&] { ++gone; });
    shortLived.reset();
    EXPECT_EQ(early, 0);

    AudioOutput::SetOpen(true);
    EXPECT_TRUE(AudioOutput::isOpen());
    EXPECT_EQ(early, 1);
    // Its owner went before the output opened: nothing left to start.
    EXPECT_EQ(gone, 0);

    // Whoever comes while it is open starts at once; nothing starts twice.
    AudioOutput::WhenOpen(owner, [&] { ++late; });
    EXPECT_EQ(late, 1);
    AudioOutput::SetOpen(true);
    EXPECT_EQ(early, 1);
    EXPECT_EQ(late, 1);

    // Closed, a newcomer waits for the next opening.
    AudioOutput::SetOpen(false);
    EXPECT_FALSE(AudioOutput::isOpen());
    AudioOutput::WhenOpen(owner, [&] { ++late; });
    EXPECT_EQ(late, 1);
    AudioOutput::SetOpen(true);
    EXPECT_EQ(late, 2);
    AudioOutput::SetOpen(false);
}

}  // namespace
}  // namespace munch
