// The synthesised sound bank: every named clip exists and is sane, the tunes loop without a seam, the
// bank is the same on every build, and the templates' groups are the named clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "content/SoundBank.h"
#include "platform/Audio.h"

namespace munch {
namespace {

// Made once for the whole suite: building a bank costs a few tens of milliseconds, and the tests only
// read it.
const SoundBank& Bank() {
    static const SoundBank bank = [] {
        SoundBank b = SoundBank::Synthesize();
        b.SynthesizeAll();
        return b;
    }();
    return bank;
}

const std::vector<float>& SamplesOf(const std::string& name) {
    return *Bank().Get(name)->samples;
}

float Rms(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return to > from ? static_cast<float>(std::sqrt(sum / static_cast<double>(to - from))) : 0.0f;
}

int ZeroCrossings(const std::vector<float>& s, std::size_t from, std::size_t to) {
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) ++crossings;
    return crossings;
}

TEST(SoundBankTest, EveryNamedClipIsAudibleAndInRange) {
    const std::vector<std::string> expected = {
        "music_menu", "music_race", "music_winner", "music_loser", "booster",     "eat_0",      "eat_1",
        "eat_2",      "eat_3",      "eat_boost_0",  "eat_boost_1", "eat_boost_2", "eat_stun_0", "eat_stun_1",
        "boost",      "stun_0",     "stun_1",       "click",       "coin",        "tick",       "go"};
    for (const std::string& name : expected) EXPECT_TRUE(SoundBank::Has(name)) << name;
    EXPECT_EQ(SoundBank::Names().size(), expected.size());

    for (const std::string& name : SoundBank::Names()) {
        SCOPED_TRACE(name);
        const auto& clip = Bank().Get(name);
        ASSERT_TRUE(clip);
        ASSERT_TRUE(clip->samples);
        EXPECT_EQ(clip->name, name);
        EXPECT_EQ(clip->sampleRate, SoundBank::kSampleRate);
        const std::vector<float>& s = *clip->samples;
        ASSERT_GT(s.size(), 500u);
        float peak = 0.0f;
        double mean = 0.0;
        for (float v : s) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
            mean += v;
        }
        EXPECT_LE(peak, 0.8f + 1e-4f);
        EXPECT_GT(peak, 0.3f);
        EXPECT_GT(Rms(s, 0, s.size()), 0.03f);
        // No offset riding under the sound, which would thump whenever the clip starts or stops.
        EXPECT_LT(std::fabs(mean / static_cast<double>(s.size())), 0.01);
        // Every clip starts and ends at silence: nothing clicks when it starts, stops or loops.
        EXPECT_LT(std::fabs(s.front()), 1e-3f);
        EXPECT_LT(std::fabs(s.back()), 1e-3f);
    }
}

TEST(SoundBankTest, TunesLoopWithoutASeam) {
    for (const char* name : {"music_menu", "music_race", "music_winner", "music_loser"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SoundBank::IsLoop(name));
        const std::vector<float>& s = SamplesOf(name);
        // Across the loop point (end, then start again) the wave moves no faster than inside the
        // tune: no step, no click.
        float largest = 0.0f;
        for (std::size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::fabs(s[i] - s[i - 1]));
        EXPECT_LT(std::fabs(s.front() - s.back()), largest);
        // The last notes have died away by the loop point rather than being cut short: quiet over the
        // last 5 ms, which the clip's closing fade alone would not make so.
        const std::size_t tail = SoundBank::kSampleRate / 200;
        float lastMoments = 0.0f;
        for (std::size_t i = s.size() - tail; i < s.size(); ++i)
            lastMoments = std::max(lastMoments, std::fabs(s[i]));
        EXPECT_LT(lastMoments, 0.03f);
        // And the first notes start from silence.
        for (std::size_t i = 0; i < 8; ++i) EXPECT_LT(std::fabs(s[i]), 0.05f) << "sample " << i;
        // Long enough to be a tune, short enough for a phone's memory.
        const float seconds = Bank().Get(name)->length();
        EXPECT_GT(seconds, 5.0f);
        EXPECT_LT(seconds, 20.0f);
        // Music all the way through: no bar of silence.
        const std::size_t bar = s.size() / 8;
        for (std::size_t b = 0; b < 8; ++b) EXPECT_GT(Rms(s, b * bar, (b + 1) * bar), 0.03f) << "bar " << b;
    }
    for (const char* name : {"booster", "eat_0", "click", "go"})
        EXPECT_FALSE(SoundBank::IsLoop(name)) << name;
}

TEST(SoundBankTest, BoosterRisesAndEffectsDiffer) {
    // Rising in pitch: the wave crosses zero ever more often as the roar climbs.
    const std::vector<float>& booster = SamplesOf("booster");
    const std::size_t second = SoundBank::kSampleRate;
    EXPECT_GT(Bank().Get("booster")->length(), 3.0f);
    const int early = ZeroCrossings(booster, second / 4, second);
    const int late = ZeroCrossings(booster, 3 * second, 3 * second + 3 * second / 4);
    EXPECT_GT(late, early * 3 / 2);

    // The variants are different sounds, not copies.
    const std::vector<std::string> variants = {"eat_0",       "eat_1",      "eat_2",  "eat_3", "eat_boost_0",
                                               "eat_boost_1", "eat_stun_0", "stun_0", "stun_1"};
    for (std::size_t a = 0; a < variants.size(); ++a)
        for (std::size_t b = a + 1; b < variants.size(); ++b)
            EXPECT_NE(SamplesOf(variants[a]), SamplesOf(variants[b])) << variants[a] << " vs " << variants[b];

    // Effects are short; a bite is over before the next one can start.
    for (const char* bite :
         {"eat_0", "eat_1", "eat_2", "eat_3", "eat_boost_0", "eat_stun_0", "click", "tick"})
        EXPECT_LT(Bank().Get(bite)->length(), 0.3f) << bite;
}

TEST(SoundBankTest, SameBankOnEveryBuild) {
    const SoundBank other;
    for (const std::string& name : SoundBank::Names())
        EXPECT_EQ(*other.Get(name)->samples, SamplesOf(name)) << name;
    // Asking again gives the very same clip, not a new synthesis.
    EXPECT_EQ(other.Get("music_race"), other.Get("music_race"));
    // A copy shares what has been made.
    const SoundBank copy = other;
    EXPECT_EQ(copy.Get("coin"), other.Get("coin"));
    EXPECT_GT(other.bytes(), 0u);
    EXPECT_EQ(copy.bytes(), other.bytes());
}

TEST(SoundBankTest, UnknownNamesAreShortSilence) {
    const auto& clip = Bank().Get("no_such_sound");
    ASSERT_TRUE(clip);
    ASSERT_TRUE(clip->samples);
    EXPECT_FALSE(SoundBank::Has("no_such_sound"));
    EXPECT_GT(clip->length(), 0.0f);
    EXPECT_LT(clip->length(), 0.1f);
    for (float s : *clip->samples) ASSERT_EQ(s, 0.0f);
}

TEST(SoundBankTest, TemplateGroupsAreTheNamedClips) {
    const SoundBank bank = SoundBank::Synthesize();
    ASSERT_EQ(bank.crunches.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(bank.crunches[i], bank.Get("eat_" + std::to_string(i)));
    ASSERT_EQ(bank.boostBites.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bank.boostBites[i], bank.Get("eat_boost_" + std::to_string(i)));
    ASSERT_EQ(bank.stunBites.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(bank.stunBites[i], bank.Get("eat_stun_" + std::to_string(i)));
    EXPECT_EQ(bank.boostWhoosh, bank.Get("boost"));
    ASSERT_EQ(bank.stunBonks.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(bank.stunBonks[i], bank.Get("stun_" + std::to_string(i)));
}

TEST(SoundBankTest, NothingIsMadeBeforeItIsHeard) {
    // What the content builds at start-up: every clip with its length, and not one sample yet.
    const SoundBank bank = SoundBank::Synthesize();
    EXPECT_EQ(bank.bytes(), 0u);
    // The lengths the game times its sounds by, in samples: the same whether or not a clip is made.
    const struct {
        const char* name;
        std::size_t samples;
    } lengths[] = {
        {"music_menu", 330750}, {"music_race", 271385}, {"music_winner", 151200}, {"music_loser", 220500},
        {"booster", 99225},     {"eat_0", 3087},        {"eat_1", 3749},          {"eat_2", 3308},
        {"eat_3", 4189},        {"eat_boost_0", 4851},  {"eat_boost_1", 4851},    {"eat_boost_2", 4851},
        {"eat_stun_0", 5292},   {"eat_stun_1", 5292},   {"boost", 17640},         {"stun_0", 8820},
        {"stun_1", 16538},      {"click", 992},         {"coin", 13230},          {"tick", 3528},
        {"go", 12128},
    };
    ASSERT_EQ(std::size(lengths), SoundBank::Names().size());
    for (const auto& [name, samples] : lengths) {
        SCOPED_TRACE(name);
        const auto& clip = bank.Get(name);
        EXPECT_FALSE(clip->samples.made());
        const float seconds = static_cast<float>(static_cast<double>(samples) / SoundBank::kSampleRate);
        EXPECT_EQ(clip->length(), seconds);
        // Reading the samples makes that clip and no other, and the made clip is the bank's usual one.
        const std::size_t before = bank.bytes();
        ASSERT_EQ(clip->samples->size(), samples);
        EXPECT_EQ(bank.bytes() - before, samples * sizeof(float));
        EXPECT_EQ(clip->length(), seconds);
        EXPECT_EQ(*clip->samples, SamplesOf(name));
    }
}

TEST(SoundBankTest, MakingInTheBackgroundGivesTheSameClips) {
    const SoundBank bank;
    bank.SynthesizeInBackground();
    bank.SynthesizeInBackground();  // still the one thread
    // The frame loop reads from the other end of the bank's order: it finds clips made, waits for the
    // one being made, or makes one itself.
    const std::vector<std::string>& names = SoundBank::Names();
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        EXPECT_EQ(*bank.Get(*name)->samples, SamplesOf(*name)) << *name;
    EXPECT_EQ(bank.bytes(), Bank().bytes());
}

TEST(SoundBankTest, ABankCanGoWhileItsThreadIsMakingClips) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::shared_ptr<SoundClip> tune, last;
        {
            const SoundBank bank;
            tune = bank.Get("music_race");
            last = bank.Get("music_loser");
            bank.SynthesizeInBackground();
        }
        // The thread has stopped; the clips the game still holds are whole, or are made when read.
        EXPECT_EQ(*tune->samples, SamplesOf("music_race"));
        EXPECT_EQ(*last->samples, SamplesOf("music_loser"));
    }
}

TEST(SoundBankTest, AnOpeningOutputStartsTheBanks) {
    ASSERT_FALSE(AudioOutput::isOpen());
    const SoundBank waiting;
    AudioOutput::SetOpen(true);
    const SoundBank later;
    for (const SoundBank* bank : {&waiting, &later})
        for (const std::string& name : SoundBank::Names())
            EXPECT_EQ(*bank->Get(name)->samples, SamplesOf(name)) << name;
    AudioOutput::SetOpen(false);
}

}  // namespace
}  // namespace munch
