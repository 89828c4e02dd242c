#include "content/SoundBank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#ifndef __EMSCRIPTEN__
#include <stop_token>
#include <thread>
#endif
#include <utility>

namespace munch {

namespace {

constexpr int kRate = SoundBank::kSampleRate;
constexpr float kRateF = static_cast<float>(kRate);
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;

using Buffer = std::vector<float>;

std::size_t Samples(double seconds) {
    return seconds <= 0.0 ? 0 : static_cast<std::size_t>(seconds * kRate + 0.5);
}
float TimeOf(std::size_t i) {
    return static_cast<float>(i) / kRateF;
}
float MidiHz(float note) {
    return 440.0f * std::pow(2.0f, (note - 69.0f) / 12.0f);
}

// A parabolic sine of a phase in cycles, within 0.1 % of the real one: plenty for synthesis, and
// several times cheaper than std::sin in the inner loops.
inline float FastSin(float phase) {
    float x = phase - static_cast<float>(static_cast<int32_t>(phase));
    if (x < 0.0f) x += 1.0f;
    x = kTwoPi * (x < 0.5f ? x : x - 1.0f);  // [-pi, pi)
    const float y = (4.0f / kPi) * x - (4.0f / (kPi * kPi)) * x * std::fabs(x);
    return 0.225f * (y * std::fabs(y) - y) + y;
}

// Per-sample factor of an exponential fade with time constant `tau` seconds.
float DecayPerSample(float tau) {
    return std::exp(-1.0f / (tau * kRateF));
}

// xorshift32: tiny, fast and the same on every platform, unlike the standard distributions.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    float Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ >> 8) * (2.0f / 16777215.0f) - 1.0f;
    }
    // In [0, 1).
    float Unit() { return 0.5f * (Next() + 1.0f) * 0.9999f; }

private:
    uint32_t state_;
};

// A state-variable filter (trapezoidal form): stays stable while its cutoff sweeps, which the
// whooshes need, and gives low, band and high pass from one state.
class Filter {
public:
    struct Out {
        float low, band, high;
    };
    void Set(float cutoffHz, float q) {
        const float hz = std::clamp(cutoffHz, 20.0f, 0.45f * kRateF);
        g_ = std::tan(kPi * hz / kRateF);
        k_ = 1.0f / std::max(q, 0.05f);
        a1_ = 1.0f / (1.0f + g_ * (g_ + k_));
        a2_ = g_ * a1_;
        a3_ = g_ * a2_;
    }
    Out Process(float x) {
        const float v3 = x - ic2_;
        const float v1 = a1_ * ic1_ + a2_ * v3;
        const float v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
        ic1_ = 2.0f * v1 - ic1_;
        ic2_ = 2.0f * v2 - ic2_;
        return {v2, v1, x - k_ * v1 - v2};
    }

private:
    float g_ = 0.0f, k_ = 1.0f, a1_ = 0.0f, a2_ = 0.0f, a3_ = 0.0f;
    float ic1_ = 0.0f, ic2_ = 0.0f;
};

// Smooths the steps of a naive square or saw so that high notes do not alias into a hiss.
float PolyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

enum class Wave { Pulse50, Pulse25, Pulse12, Triangle, Sine, Saw };

class Oscillator {
public:
    float NextHz(Wave wave, float hz) { return Next(wave, hz / kRateF); }
    // `step`: cycles per sample.
    float Next(Wave wave, float step) {
        const float dt = std::min(step, 0.49f);
        float v = 0.0f;
        switch (wave) {
            case Wave::Pulse50:
                v = Pulse(0.5f, dt);
                break;
            case Wave::Pulse25:
                v = Pulse(0.25f, dt);
                break;
            case Wave::Pulse12:
                v = Pulse(0.125f, dt);
                break;
            case Wave::Triangle:
                v = 1.0f - 4.0f * std::fabs(phase_ - 0.5f);
                break;
            case Wave::Sine:
                v = FastSin(phase_);
                break;
            case Wave::Saw:
                v = 2.0f * phase_ - 1.0f - PolyBlep(phase_, dt);
                break;
        }
        phase_ += dt;
        if (phase_ >= 1.0f) phase_ -= 1.0f;
        return v;
    }

private:
    float Pulse(float duty, float dt) const {
        float falling = phase_ - duty;
        if (falling < 0.0f) falling += 1.0f;
        // Less the pulse's mean (2 duty - 1): a narrow pulse is mostly "low", and that offset would thump
        // in and out with every note's envelope.
        return (phase_ < duty ? 2.0f - 2.0f * duty : -2.0f * duty) + PolyBlep(phase_, dt) -
               PolyBlep(falling, dt);
    }
    float phase_ = 0.0f;
};

// ---------------------------------------------------------------------------------------------------
// Tunes

struct Instrument {
    Wave wave;
    float gain;
    float attack, decay, sustain, release;  // seconds, level, seconds
    float gate;                             // share of the written length the key stays down
    float vibrato;                          // semitones of wobble on held notes
};

// Attack, decay to the sustain level, and after the key is up a linear release: every note ends at
// exactly zero, so notes never click and the loop's last bar dies out before the loop point.
float Envelope(const Instrument& inst, float t, float gateEnd) {
    const float held = std::min(t, gateEnd);
    float level;
    if (held < inst.attack)
        level = held / inst.attack;
    else if (held < inst.attack + inst.decay)
        level = 1.0f - (1.0f - inst.sustain) * (held - inst.attack) / inst.decay;
    else
        level = inst.sustain;
    if (t > gateEnd) level *= std::max(0.0f, 1.0f - (t - gateEnd) / inst.release);
    return level;
}

void AddNote(Buffer& out, const Instrument& inst, float note, std::size_t start, float seconds) {
    if (start >= out.size()) return;
    // A note near the end of the buffer lets go early rather than being cut: a tune's last note has
    // died away by the loop point, so the loop is seamless.
    const float room = TimeOf(out.size() - start);
    const float gateEnd = std::max(0.0f, std::min(seconds * inst.gate, room - inst.release));
    const std::size_t end = std::min(out.size(), start + Samples(gateEnd + inst.release));
    const float step = MidiHz(note) / kRateF;
    // ln 2 / 12: a fraction of a semitone as a frequency factor, to first order.
    constexpr float kSemitone = 0.05776f;
    // The envelope is piecewise linear and the vibrato slow, so both are worked out once a block and
    // interpolated; only the oscillator runs per sample.
    constexpr std::size_t kBlock = 16;
    Oscillator osc;
    for (std::size_t from = start; from < end; from += kBlock) {
        const std::size_t to = std::min(end, from + kBlock);
        const float t0 = TimeOf(from - start), t1 = TimeOf(to - start);
        float level = inst.gain * Envelope(inst, t0, gateEnd);
        const float levelStep =
            (inst.gain * Envelope(inst, t1, gateEnd) - level) / static_cast<float>(to - from);
        // Vibrato creeps in on long notes only, like a singer's.
        const float depth = inst.vibrato * std::clamp((t0 - 0.12f) * 4.0f, 0.0f, 1.0f);
        const float bend = depth > 0.0f ? 1.0f + kSemitone * depth * FastSin(5.5f * t0) : 1.0f;
        const float blockStep = step * bend;
        for (std::size_t i = from; i < to; ++i) {
            out[i] += level * osc.Next(inst.wave, blockStep);
            level += levelStep;
        }
    }
}

// A melody line: whitespace-separated steps, "|" between bars for the reader. A step is a note
// ("C5", "F#4", "Bb3"), "-" to hold the previous note one more step, or "." for a rest.
struct Step {
    float note;  // < 0 for a rest
    int steps;   // length in steps
};

float ParseNote(std::string_view token) {
    static constexpr int kOffsets[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (token.empty() || token[0] < 'A' || token[0] > 'G') return -1.0f;
    int semitone = kOffsets[token[0] - 'A'];
    std::size_t i = 1;
    if (i < token.size() && token[i] == '#') semitone += 1, ++i;
    if (i < token.size() && token[i] == 'b') semitone -= 1, ++i;
    const int octave = i < token.size() ? token[i] - '0' : 4;
    return static_cast<float>((octave + 1) * 12 + semitone);
}

std::vector<Step> ParseLine(std::string_view line) {
    std::vector<Step> steps;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '|' || line[i] == '\n')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '|' && line[j] != '\n') ++j;
        if (j == i) break;
        const std::string_view token = line.substr(i, j - i);
        if (token == "-") {
            if (!steps.empty()) steps.back().steps += 1;
        } else if (token == ".") {
            steps.push_back({-1.0f, 1});
        } else {
            steps.push_back({ParseNote(token), 1});
        }
        i = j;
    }
    return steps;
}

constexpr int kRestOffset = -1000;

// A bass beat: whitespace-separated semitones above the chord's root, "-" to hold, "." for a rest.
// Gives (offset or kRestOffset, length in steps).
std::vector<std::pair<int, int>> ParseOffsets(std::string_view line) {
    std::vector<std::pair<int, int>> hits;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j == i) break;
        const std::string_view token = line.substr(i, j - i);
        if (token == "-") {
            if (!hits.empty()) hits.back().second += 1;
        } else if (token == ".") {
            hits.push_back({kRestOffset, 1});
        } else {
            int value = 0;
            for (char c : token) value = value * 10 + (c - '0');
            hits.push_back({value, 1});
        }
        i = j;
    }
    return hits;
}

struct Chord {
    int root;  // pitch class, C = 0
    bool minor;
};

std::vector<Chord> ParseChords(std::string_view line) {
    std::vector<Chord> chords;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        const int root = static_cast<int>(ParseNote(line.substr(i, 1))) % 12;
        ++i;
        int shift = 0;
        if (i < line.size() && line[i] == '#') shift = 1, ++i;
        if (i < line.size() && line[i] == 'b') shift = -1, ++i;
        const bool minor = i < line.size() && line[i] == 'm';
        if (minor) ++i;
        chords.push_back({(root + shift + 12) % 12, minor});
    }
    return chords;
}

enum class Drum { Kick, Snare, Hat, OpenHat };

void AddDrum(Buffer& out, Drum drum, std::size_t start, float gain, uint32_t seed) {
    Noise noise(seed);
    Filter filter;
    float length = 0.0f;
    switch (drum) {
        case Drum::Kick:
            length = 0.2f;
            break;
        case Drum::Snare:
            length = 0.16f;
            filter.Set(1900.0f, 0.8f);
            break;
        case Drum::Hat:
            length = 0.05f;
            filter.Set(7000.0f, 0.7f);
            break;
        case Drum::OpenHat:
            length = 0.18f;
            filter.Set(6500.0f, 0.7f);
            break;
    }
    if (start >= out.size()) return;
    // The tail fade below then ends within the buffer, as the notes' releases do.
    length = std::min(length, TimeOf(out.size() - start));
    const std::size_t end = std::min(out.size(), start + Samples(length));
    // Two exponential fades per drum: the body's and a faster one (the kick's pitch and beater click,
    // the snare's tone).
    float slowTau = 0.07f, fastTau = 0.025f;
    if (drum == Drum::Snare) slowTau = 0.045f, fastTau = 0.03f;
    if (drum == Drum::Hat) slowTau = 0.011f;
    if (drum == Drum::OpenHat) slowTau = 0.05f;
    const float slowStep = DecayPerSample(slowTau), fastStep = DecayPerSample(fastTau);
    const float clickStep = DecayPerSample(0.002f);
    float slow = 1.0f, fast = 1.0f, click = 1.0f;
    float phase = 0.0f;
    for (std::size_t i = start; i < end; ++i) {
        const float t = TimeOf(i - start);
        // A fade over the last fifth keeps the tail from stopping on a step.
        const float tail = std::min(1.0f, (length - t) / (0.2f * length));
        float v = 0.0f;
        switch (drum) {
            case Drum::Kick: {
                // A thump whose pitch falls fast, with a click of noise for the beater.
                phase += (48.0f + 120.0f * fast) / kRateF;
                v = FastSin(phase) * slow + 0.25f * noise.Next() * click;
                break;
            }
            case Drum::Snare: {
                const Filter::Out f = filter.Process(noise.Next());
                phase += 185.0f / kRateF;
                v = (0.8f * f.band + 0.4f * f.high) * slow + 0.45f * FastSin(phase) * fast;
                break;
            }
            case Drum::Hat:
            case Drum::OpenHat:
                v = filter.Process(noise.Next()).high * slow;
                break;
        }
        slow *= slowStep;
        fast *= fastStep;
        click *= clickStep;
        const float attack = std::min(1.0f, t / 0.0005f);
        out[i] += gain * attack * tail * v;
    }
}

struct TuneRecipe {
    float bpm;
    const char* chords;  // one a bar; the tune is that many bars long
    Instrument lead;
    const char* melody;  // 8 steps a bar
    Instrument harmony;
    const char* counter;  // 8 steps a bar, or empty
    Instrument bass;
    int bassBase;          // midi note of the bass's C
    const char* bassBeat;  // 8 steps a bar: semitones above the chord's root, "-" or "."
    Instrument arp;
    int arpBase;   // midi note of the arpeggio's C
    int arpSteps;  // arpeggio steps a bar, 0 for none
    // 16 steps a bar each, repeated for as long as the tune lasts.
    const char* kick;
    const char* snare;
    const char* hat;
    float drumGain;
};

void AddLine(Buffer& out, const Instrument& inst, std::string_view line, double stepSeconds) {
    std::size_t at = 0;  // in steps
    for (const Step& step : ParseLine(line)) {
        if (step.note >= 0.0f)
            AddNote(out, inst, step.note, Samples(static_cast<double>(at) * stepSeconds),
                    static_cast<float>(step.steps * stepSeconds));
        at += static_cast<std::size_t>(step.steps);
    }
}

void AddDrumLine(Buffer& out, Drum drum, std::string_view pattern, int bars, double stepSeconds, float gain,
                 uint32_t seed) {
    if (pattern.empty()) return;
    const std::size_t steps = static_cast<std::size_t>(bars) * 16;
    for (std::size_t s = 0; s < steps; ++s) {
        const char c = pattern[s % pattern.size()];
        if (c == '.') continue;
        // An accent on capitals; the open hat is 'o'.
        const Drum kind = c == 'o' ? Drum::OpenHat : drum;
        const float accent = (c >= 'A' && c <= 'Z') ? 1.0f : 0.7f;
        AddDrum(out, kind, Samples(static_cast<double>(s) * stepSeconds), gain * accent,
                seed + static_cast<uint32_t>(s) * 7919u);
    }
}

double BarSeconds(const TuneRecipe& r) {
    const double beat = 60.0 / static_cast<double>(r.bpm);
    return 4.0 * beat;
}

// One bar a chord.
std::size_t TuneSamples(const TuneRecipe& r) {
    const int bars = static_cast<int>(ParseChords(r.chords).size());
    return Samples(bars * BarSeconds(r));
}

// Into TuneSamples(r) samples.
void RenderTune(Buffer& out, const TuneRecipe& r, uint32_t seed) {
    const std::vector<Chord> chords = ParseChords(r.chords);
    const int bars = static_cast<int>(chords.size());
    const double bar = BarSeconds(r);

    AddLine(out, r.lead, r.melody, bar / 8.0);
    if (r.counter && *r.counter) AddLine(out, r.harmony, r.counter, bar / 8.0);

    const std::vector<std::pair<int, int>> beat8 = ParseOffsets(r.bassBeat);
    for (int b = 0; b < bars; ++b) {
        const Chord& chord = chords[static_cast<std::size_t>(b)];
        // Roots from G# up sit an octave lower, so the bass stays in one comfortable range.
        const int root = r.bassBase + chord.root - (chord.root >= 8 ? 12 : 0);
        std::size_t at = 0;
        const double barStart = b * bar;
        for (const auto& [offset, length] : beat8) {
            if (offset != kRestOffset)
                AddNote(out, r.bass, static_cast<float>(root + offset),
                        Samples(barStart + static_cast<double>(at) * bar / 8.0),
                        static_cast<float>(length * bar / 8.0));
            at += static_cast<std::size_t>(length);
        }

        if (r.arpSteps > 0) {
            const int third = chord.minor ? 3 : 4;
            const int tones[4] = {0, third, 7, 12};
            const int base = r.arpBase + chord.root;
            const double step = bar / r.arpSteps;
            for (int s = 0; s < r.arpSteps; ++s)
                AddNote(out, r.arp, static_cast<float>(base + tones[s % 4]), Samples(barStart + s * step),
                        static_cast<float>(step));
        }
    }

    const double sixteenth = bar / 16.0;
    AddDrumLine(out, Drum::Kick, r.kick, bars, sixteenth, r.drumGain, seed);
    AddDrumLine(out, Drum::Snare, r.snare, bars, sixteenth, r.drumGain * 0.8f, seed + 1u);
    AddDrumLine(out, Drum::Hat, r.hat, bars, sixteenth, r.drumGain * 0.45f, seed + 2u);
}

// Soft voices for the menu: it plays for as long as the player browses.
const TuneRecipe kMenuTune{
    128.0f,
    "C Am F G C Am F G",
    {Wave::Pulse25, 0.30f, 0.01f, 0.15f, 0.6f, 0.08f, 0.85f, 0.12f},
    "E5 - D5 C5 D5 - E5 G5 | A5 - - G5 E5 - - . | F5 - E5 D5 C5 - D5 F5 | E5 - - D5 D5 - - . |"
    "E5 - D5 C5 D5 - E5 G5 | A5 - C6 - B5 A5 G5 E5 | F5 - A5 - G5 F5 E5 D5 | D5 - - - B4 - . .",
    {},
    "",
    {Wave::Triangle, 0.38f, 0.005f, 0.1f, 0.8f, 0.05f, 0.9f, 0.0f},
    36,
    "0 - 12 - 7 - 12 -",
    {Wave::Pulse12, 0.07f, 0.003f, 0.08f, 0.25f, 0.03f, 0.5f, 0.0f},
    60,
    8,
    "K.......k.......",
    "....s.......s...",
    "..h...h...h...h.",
    0.3f,
};

// Driving: pumping octave bass, four on the floor, a fill every second bar.
const TuneRecipe kRaceTune{
    156.0f,
    "G D Em C G D C D",
    {Wave::Pulse50, 0.26f, 0.005f, 0.08f, 0.7f, 0.05f, 0.8f, 0.1f},
    "D5 G5 B5 G5 D6 - B5 G5 | A5 - F#5 A5 D6 - A5 F#5 | G5 - E5 G5 B5 - G5 E5 | E5 G5 C6 - B5 - A5 - |"
    "D5 G5 B5 G5 D6 - E6 D6 | D6 - A5 - F#5 - A5 - | G5 - E5 G5 C6 - E6 - | D6 - C6 - B5 - A5 .",
    {},
    "",
    {Wave::Triangle, 0.4f, 0.004f, 0.06f, 0.8f, 0.03f, 0.7f, 0.0f},
    36,
    "0 12 0 12 0 12 0 12",
    {Wave::Pulse12, 0.06f, 0.002f, 0.05f, 0.2f, 0.02f, 0.5f, 0.0f},
    60,
    16,
    "K...k...K...k...",
    "....S.......S.......S.......S.s.",
    "h.H.h.H.h.H.h.H.",
    0.5f,
};

// A fanfare with a second voice a third below.
const TuneRecipe kWinnerTune{
    140.0f,
    "C F G C",
    {Wave::Pulse50, 0.28f, 0.006f, 0.1f, 0.7f, 0.06f, 0.85f, 0.15f},
    "C5 E5 G5 C6 - - G5 C6 | A5 - F5 A5 C6 - A5 - | B5 - G5 B5 D6 - B5 D6 | E6 - D6 - C6 - - .",
    {Wave::Pulse25, 0.14f, 0.006f, 0.1f, 0.7f, 0.06f, 0.85f, 0.1f},
    "G4 C5 E5 G5 - - E5 G5 | F5 - C5 F5 A5 - F5 - | G5 - D5 G5 B5 - G5 B5 | C6 - B5 - G5 - - .",
    {Wave::Triangle, 0.38f, 0.005f, 0.1f, 0.8f, 0.05f, 0.85f, 0.0f},
    36,
    "0 - 7 - 12 - 7 -",
    {},
    60,
    0,
    "K.......k.k.....",
    "....S.......s.s.",
    "h.h.h.h.h.h.h.h.",
    0.45f,
};

// Slow and soft, a wobbly voice over a gentle minor turn; nothing that punishes a retry.
const TuneRecipe kLoserTune{
    96.0f,
    "Am F C E",
    {Wave::Triangle, 0.34f, 0.02f, 0.2f, 0.7f, 0.12f, 0.85f, 0.22f},
    "E5 - - D5 C5 - B4 - | A4 - - - C5 - - . | G4 - - A4 G4 - E4 - | G#4 - - - B4 - - .",
    {},
    "",
    {Wave::Triangle, 0.36f, 0.01f, 0.2f, 0.7f, 0.1f, 0.85f, 0.0f},
    36,
    "0 - - 7 12 - 7 -",
    {Wave::Pulse12, 0.05f, 0.004f, 0.12f, 0.2f, 0.05f, 0.5f, 0.0f},
    60,
    8,
    "k...............",
    "",
    "....h.......h...",
    0.25f,
};

// ---------------------------------------------------------------------------------------------------
// Effects

// Teeth through a crisp leaf: a few short bursts of band-passed noise, the first with a soft thud.
void AddCrunch(Buffer& out, uint32_t seed, float centreHz, int bursts, float gain) {
    Noise noise(seed);
    Filter filter;
    filter.Set(centreHz, 1.1f);
    float at = 0.0f;
    float loudness = 1.0f;
    std::vector<std::pair<float, float>> hits;  // start, loudness
    for (int b = 0; b < bursts; ++b) {
        hits.push_back({at, loudness});
        at += 0.022f + 0.024f * noise.Unit();
        loudness *= 0.7f + 0.2f * noise.Unit();
    }
    std::vector<float> fades(hits.size(), 1.0f);
    const float burstStep = DecayPerSample(0.011f), thudStep = DecayPerSample(0.018f);
    float thudFade = 1.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        float envelope = 0.0f;
        for (std::size_t h = 0; h < hits.size(); ++h) {
            const auto& [start, level] = hits[h];
            if (t < start) continue;
            envelope += level * std::min(1.0f, (t - start) / 0.0008f) * fades[h];
            fades[h] *= burstStep;
        }
        const Filter::Out f = filter.Process(noise.Next());
        // A thud sliding down from 130 Hz.
        const float thud = t < 0.06f ? FastSin(130.0f * t - 400.0f * t * t) * thudFade : 0.0f;
        thudFade *= thudStep;
        out[i] +=
            gain * (envelope * (0.75f * f.band + 0.35f * f.high) + 0.35f * thud * std::min(1.0f, t / 0.001f));
    }
}

// A tone gliding between two pitches (exponentially, as ears hear pitch) with a quick attack and an
// exponential fade.
void AddGlide(Buffer& out, Wave wave, float startHz, float endHz, float start, float length, float gain,
              float decay) {
    Oscillator osc;
    const std::size_t from = Samples(start);
    const std::size_t to = std::min(out.size(), from + Samples(length));
    const float glideStep = std::pow(endHz / startHz, 1.0f / (length * kRateF));
    const float fadeStep = std::exp(-decay / kRateF);
    float hz = startHz, fade = 1.0f;
    for (std::size_t i = from; i < to; ++i) {
        const float t = TimeOf(i - from);
        const float attack = std::min(1.0f, t / 0.003f);
        const float release = std::min(1.0f, (length - t) / 0.01f);
        out[i] += gain * attack * release * fade * osc.NextHz(wave, hz);
        hz *= glideStep;
        fade *= fadeStep;
    }
}

// Band-passed noise whose band sweeps from one frequency to another: air rushing past.
void AddSwish(Buffer& out, uint32_t seed, float fromHz, float toHz, float start, float length, float gain) {
    Noise noise(seed);
    Filter filter;
    const std::size_t from = Samples(start);
    const std::size_t to = std::min(out.size(), from + Samples(length));
    for (std::size_t i = from; i < to; ++i) {
        const float t = TimeOf(i - from);
        if ((i - from) % 32 == 0) filter.Set(fromHz * std::pow(toHz / fromHz, t / length), 2.0f);
        out[i] += gain * FastSin(0.5f * t / length) * filter.Process(noise.Next()).band;
    }
}

// The effects below fill the samples they are given; their lengths are in the recipes.

void BoostBite(Buffer& out, int variant) {
    AddCrunch(out, 0x5150u + static_cast<uint32_t>(variant) * 131u, 2800.0f, 3, 0.8f);
    const float note = 84.0f + 2.0f * static_cast<float>(variant);  // C6, D6, E6
    AddGlide(out, Wave::Sine, MidiHz(note), MidiHz(note + 12.0f), 0.02f, 0.16f, 0.55f, 12.0f);
}

void StunBite(Buffer& out, int variant) {
    AddCrunch(out, 0x0badu + static_cast<uint32_t>(variant) * 71u,
              900.0f - 150.0f * static_cast<float>(variant), 3, 0.9f);
    // Two detuned buzzes sliding down: sour.
    AddGlide(out, Wave::Pulse25, 220.0f, 150.0f, 0.01f, 0.22f, 0.16f, 6.0f);
    AddGlide(out, Wave::Pulse25, 233.0f, 156.0f, 0.01f, 0.22f, 0.16f, 6.0f);
}

void BoostSparkle(Buffer& out) {
    // E major glints climbing, each ringing out.
    const float notes[5] = {88.0f, 92.0f, 95.0f, 100.0f, 104.0f};
    for (int n = 0; n < 5; ++n) {
        const float start = 0.06f * static_cast<float>(n);
        AddGlide(out, Wave::Sine, MidiHz(notes[n]), MidiHz(notes[n]), start, 0.8f - start, 0.35f, 9.0f);
        AddGlide(out, Wave::Sine, 2.0f * MidiHz(notes[n]) * 1.003f, 2.0f * MidiHz(notes[n]), start, 0.4f,
                 0.08f, 14.0f);
    }
    AddSwish(out, 0x77u, 500.0f, 5000.0f, 0.0f, 0.45f, 0.5f);
    // A fluttering shimmer on top.
    Noise noise(0x5eedu);
    Filter filter;
    filter.Set(7000.0f, 0.7f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        const float flutter = 0.5f + 0.5f * FastSin(17.0f * t);
        out[i] += 0.12f * FastSin(0.5f * t / 0.8f) * flutter * filter.Process(noise.Next()).high;
    }
}

void AddBonk(Buffer& out, float hz, float gain) {
    Noise noise(0xb0e4u);
    Filter filter;
    filter.Set(1500.0f, 1.0f);
    float phase = 0.0f, partial = 0.0f;
    float drop = 1.0f, body = 1.0f, ring = 1.0f, knock = 1.0f;
    const float dropStep = DecayPerSample(0.02f), bodyStep = DecayPerSample(0.09f);
    const float ringStep = DecayPerSample(0.025f), knockStep = DecayPerSample(0.002f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        // A hollow knock: the pitch drops to half at once, an inharmonic overtone dies fast.
        const float f = hz * (0.5f + 0.5f * drop);
        phase += f / kRateF;
        partial += 2.76f * f / kRateF;
        float v = FastSin(phase) * body + 0.35f * FastSin(partial) * ring;
        if (t < 0.01f) v += 0.4f * filter.Process(noise.Next()).band * knock;
        out[i] += gain * std::min(1.0f, t / 0.0008f) * v;
        drop *= dropStep;
        body *= bodyStep;
        ring *= ringStep;
        knock *= knockStep;
    }
}

// The plain bonk.
void Bonk(Buffer& out) {
    AddBonk(out, 380.0f, 1.0f);
}

void DizzyBonk(Buffer& out) {
    AddBonk(out, 330.0f, 1.0f);
    // Dizzy: a wobbling tone that sinks.
    Oscillator osc;
    const std::size_t from = Samples(0.06);
    for (std::size_t i = from; i < out.size(); ++i) {
        const float t = TimeOf(i - from);
        const float length = 0.66f;
        const float hz = 700.0f * std::exp2(-t / length + 0.125f * FastSin(9.0f * t));
        const float envelope = std::min(1.0f, t / 0.02f) * std::min(1.0f, (length - t) / 0.15f);
        out[i] += 0.3f * std::max(0.0f, envelope) * osc.NextHz(Wave::Triangle, hz);
    }
}

void Click(Buffer& out) {
    Noise noise(0xc11cu);
    Filter filter;
    filter.Set(4000.0f, 0.7f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        const float tock = FastSin(1500.0f * t) * std::exp(-t / 0.006f);
        const float snap = filter.Process(noise.Next()).high * std::exp(-t / 0.0015f);
        out[i] = std::min(1.0f, t / 0.0003f) * (tock + 0.5f * snap);
    }
}

void Coin(Buffer& out) {
    // B5 then a ringing E6: the jingle everyone knows as "you got something".
    AddGlide(out, Wave::Pulse25, MidiHz(83.0f), MidiHz(83.0f), 0.0f, 0.08f, 0.5f, 0.0f);
    AddGlide(out, Wave::Pulse25, MidiHz(88.0f), MidiHz(88.0f), 0.075f, 0.525f, 0.5f, 6.0f);
    AddGlide(out, Wave::Sine, MidiHz(100.0f), MidiHz(100.0f), 0.075f, 0.4f, 0.12f, 9.0f);
}

constexpr float kTickSeconds = 0.16f;
constexpr float kGoSeconds = 0.55f;

// Into Samples(seconds) samples.
void Beep(Buffer& out, float note, float seconds, bool chord) {
    const Instrument tone{Wave::Pulse50, 0.45f, 0.002f, 0.05f, 0.7f, 0.04f, 0.8f, 0.0f};
    const Instrument body{Wave::Sine, 0.3f, 0.002f, 0.05f, 0.7f, 0.04f, 0.8f, 0.0f};
    const float held = seconds - tone.release;
    AddNote(out, tone, note, 0, held / tone.gate);
    AddNote(out, body, note - 12.0f, 0, held / tone.gate);
    if (chord) {
        AddNote(out, {Wave::Pulse25, 0.25f, 0.002f, 0.05f, 0.7f, 0.04f, 0.8f, 0.0f}, note - 5.0f, 0,
                held / tone.gate);
        AddNote(out, {Wave::Pulse25, 0.2f, 0.002f, 0.05f, 0.7f, 0.04f, 0.8f, 0.0f}, note - 8.0f, 0,
                held / tone.gate);
    }
}

// The winner's rocket: a rumble and a roar whose band and whine climb for four seconds, with flame
// crackle, then a fade as the hamster disappears into the sky.
constexpr float kBoosterSeconds = 4.5f;

void Booster(Buffer& out) {
    constexpr float kLength = kBoosterSeconds;
    constexpr float kRise = 4.0f;
    Noise noise(0xb00572u);
    Noise crackle(0xf1a3eu);
    Filter roar, rumble, whine, spark;
    spark.Set(3000.0f, 0.7f);
    Oscillator saw;
    float sparkLevel = 0.0f;
    float whineHz = 70.0f;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float t = TimeOf(i);
        const float rise = std::min(t / kRise, 1.0f);
        if (i % 32 == 0) {
            roar.Set(250.0f * std::pow(14.0f, rise), 1.6f);
            rumble.Set(90.0f + 160.0f * rise, 0.7f);
            whine.Set(600.0f + 2400.0f * rise, 0.8f);
            whineHz = 70.0f * std::pow(9.0f, rise);
        }
        const float white = noise.Next();
        const float air = roar.Process(white).band;
        const float low = rumble.Process(white).low;
        const float tone = whine.Process(saw.NextHz(Wave::Saw, whineHz)).low;
        // Sparse pops of flame.
        if (crackle.Unit() < 0.0025f + 0.004f * rise) sparkLevel = 0.6f + 0.4f * crackle.Unit();
        sparkLevel *= 0.985f;
        const float pop = sparkLevel * spark.Process(crackle.Next()).high;
        const float swell = std::min(1.0f, t / 0.35f) * (0.55f + 0.45f * rise);
        const float fade = t < kRise ? 1.0f : 0.5f + 0.5f * std::cos(kPi * (t - kRise) / (kLength - kRise));
        out[i] = swell * fade * (0.9f * air + 0.7f * low + 0.22f * tone + 0.35f * pop);
    }
}

// ---------------------------------------------------------------------------------------------------

// Scales the loudest sample to `peak` and fades the first and last moments, so that every clip starts
// and ends at silence: a clip that stops or loops never clicks.
void Finish(Buffer& samples, float peak) {
    float loudest = 0.0f;
    for (float s : samples) loudest = std::max(loudest, std::fabs(s));
    const float scale = loudest > 0.0f ? peak / loudest : 0.0f;
    for (float& s : samples) s *= scale;
    const std::size_t fadeIn = std::min(samples.size() / 4, Samples(0.001));
    const std::size_t fadeOut = std::min(samples.size() / 4, Samples(0.003));
    for (std::size_t i = 0; i < fadeIn; ++i) samples[i] *= static_cast<float>(i) / static_cast<float>(fadeIn);
    for (std::size_t i = 0; i < fadeOut; ++i)
        samples[samples.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fadeOut);
}

struct Recipe {
    const char* name;
    bool loop;
    float peak;
    std::size_t samples;  // the clip's length, known before it is made
    void (*fill)(Buffer&);
};

// Tunes sit under the effects; clicks are the quietest so that a flurry of menu taps stays polite.
const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = {
        {"music_menu", true, 0.6f, TuneSamples(kMenuTune),
         [](Buffer& b) { RenderTune(b, kMenuTune, 0x6d656e75u); }},
        {"music_race", true, 0.6f, TuneSamples(kRaceTune),
         [](Buffer& b) { RenderTune(b, kRaceTune, 0x72616365u); }},
        {"music_winner", true, 0.6f, TuneSamples(kWinnerTune),
         [](Buffer& b) { RenderTune(b, kWinnerTune, 0x77696e73u); }},
        {"music_loser", true, 0.55f, TuneSamples(kLoserTune),
         [](Buffer& b) { RenderTune(b, kLoserTune, 0x6c6f7365u); }},
        {"booster", false, 0.75f, Samples(kBoosterSeconds), [](Buffer& b) { Booster(b); }},
        {"eat_0", false, 0.8f, Samples(0.14f), [](Buffer& b) { AddCrunch(b, 0x1234u, 2200.0f, 3, 1.0f); }},
        {"eat_1", false, 0.8f, Samples(0.17f), [](Buffer& b) { AddCrunch(b, 0x2345u, 3100.0f, 4, 1.0f); }},
        {"eat_2", false, 0.8f, Samples(0.15f), [](Buffer& b) { AddCrunch(b, 0x3456u, 1600.0f, 3, 1.0f); }},
        {"eat_3", false, 0.8f, Samples(0.19f), [](Buffer& b) { AddCrunch(b, 0x4567u, 2600.0f, 5, 1.0f); }},
        {"eat_boost_0", false, 0.8f, Samples(0.22), [](Buffer& b) { BoostBite(b, 0); }},
        {"eat_boost_1", false, 0.8f, Samples(0.22), [](Buffer& b) { BoostBite(b, 1); }},
        {"eat_boost_2", false, 0.8f, Samples(0.22), [](Buffer& b) { BoostBite(b, 2); }},
        {"eat_stun_0", false, 0.8f, Samples(0.24), [](Buffer& b) { StunBite(b, 0); }},
        {"eat_stun_1", false, 0.8f, Samples(0.24), [](Buffer& b) { StunBite(b, 1); }},
        {"boost", false, 0.7f, Samples(0.8), [](Buffer& b) { BoostSparkle(b); }},
        {"stun_0", false, 0.75f, Samples(0.4), [](Buffer& b) { Bonk(b); }},
        {"stun_1", false, 0.75f, Samples(0.75), [](Buffer& b) { DizzyBonk(b); }},
        {"click", false, 0.5f, Samples(0.045), [](Buffer& b) { Click(b); }},
        {"coin", false, 0.65f, Samples(0.6), [](Buffer& b) { Coin(b); }},
        // A5.
        {"tick", false, 0.6f, Samples(kTickSeconds), [](Buffer& b) { Beep(b, 81.0f, kTickSeconds, false); }},
        // A6 over an A major chord.
        {"go", false, 0.7f, Samples(kGoSeconds), [](Buffer& b) { Beep(b, 93.0f, kGoSeconds, true); }},
    };
    return recipes;
}

// In the background the clips are made roughly in the order a session first plays them, so that each
// is ready before its first play: the menu and the countdown, the race, then its end. (A build without
// threads makes each on its first play.)
[[maybe_unused]] constexpr const char* kAheadOfTheRest[] = {
    "click", "tick",   "go",          "music_menu",  "music_race",  "eat_0",      "eat_1",
    "eat_2", "eat_3",  "eat_boost_0", "eat_boost_1", "eat_boost_2", "eat_stun_0", "eat_stun_1",
    "boost", "stun_0", "stun_1",      "coin",        "booster",
};

int FindRecipe(std::string_view name) {
    const std::vector<Recipe>& recipes = Recipes();
    for (std::size_t i = 0; i < recipes.size(); ++i)
        if (name == recipes[i].name) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Every clip exists from the start, unmade; see ClipSamples for who makes the samples when.
struct SoundBank::Cache {
    Cache() {
        for (const Recipe& r : Recipes()) {
            clips.push_back(
                SoundClip::OnDemand(r.name, kRate, r.samples, [fill = r.fill, peak = r.peak](Buffer& b) {
                    fill(b);
                    Finish(b, peak);
                }));
        }
    }

    // Main thread. The browser build has no threads: there every clip is made on its first use.
    void StartMakingInBackground() {
#ifndef __EMSCRIPTEN__
        if (maker.joinable()) return;
        std::vector<std::shared_ptr<SoundClip>> order;
        for (const char* name : kAheadOfTheRest)
            if (const int index = FindRecipe(name); index >= 0)
                order.push_back(clips[static_cast<std::size_t>(index)]);
        for (const auto& clip : clips)
            if (std::find(order.begin(), order.end(), clip) == order.end()) order.push_back(clip);
        // The thread has its own list; a clip the frame loop reads first is made there, and one the
        // thread is making is waited for (see ClipSamples).
        maker = std::jthread([order = std::move(order)](std::stop_token stop) {
            for (const auto& clip : order) {
                if (stop.stop_requested()) return;
                clip->samples.get();
            }
        });
#endif
    }

    std::vector<std::shared_ptr<SoundClip>> clips;  // in the order of Recipes()
#ifndef __EMSCRIPTEN__
    // Last: stopped (after the clip it is making) and joined before the rest goes.
    std::jthread maker;
#endif
};

SoundBank::SoundBank() : cache_(std::make_shared<Cache>()) {
    AudioOutput::WhenOpen(cache_, [cache = std::weak_ptr<Cache>(cache_)] {
        if (const auto c = cache.lock()) c->StartMakingInBackground();
    });
}

SoundBank SoundBank::Synthesize() {
    SoundBank bank;
    for (int i = 0; i < 4; ++i) bank.crunches.push_back(bank.Get("eat_" + std::to_string(i)));
    for (int i = 0; i < 3; ++i) bank.boostBites.push_back(bank.Get("eat_boost_" + std::to_string(i)));
    for (int i = 0; i < 2; ++i) bank.stunBites.push_back(bank.Get("eat_stun_" + std::to_string(i)));
    bank.boostWhoosh = bank.Get("boost");
    for (int i = 0; i < 2; ++i) bank.stunBonks.push_back(bank.Get("stun_" + std::to_string(i)));
    return bank;
}

const std::shared_ptr<SoundClip>& SoundBank::Get(const std::string& name) const {
    const int index = FindRecipe(name);
    if (index < 0) {
        static const std::shared_ptr<SoundClip> silence =
            SoundClip::FromSamples("silence", kRate, Buffer(Samples(0.05), 0.0f));
        return silence;
    }
    return cache_->clips[static_cast<std::size_t>(index)];
}

bool SoundBank::Has(const std::string& name) {
    return FindRecipe(name) >= 0;
}

bool SoundBank::IsLoop(const std::string& name) {
    const int index = FindRecipe(name);
    return index >= 0 && Recipes()[static_cast<std::size_t>(index)].loop;
}

const std::vector<std::string>& SoundBank::Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Recipe& r : Recipes()) all.emplace_back(r.name);
        return all;
    }();
    return names;
}

void SoundBank::SynthesizeAll() const {
    for (const auto& clip : cache_->clips) clip->samples.get();
}

void SoundBank::SynthesizeInBackground() const {
    cache_->StartMakingInBackground();
}

std::size_t SoundBank::bytes() const {
    std::size_t total = 0;
    for (const auto& clip : cache_->clips)
        if (clip->samples.made()) total += clip->samples.frames() * sizeof(float);
    return total;
}

}  // namespace munch
