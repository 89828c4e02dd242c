// Plays the game's sound sources on the SDL audio device; the mixing core itself is plain C++.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Audio.h"
#include "platform/Scene.h"

namespace munch {

class Engine;

// One playing source as the mixer sees it at one frame.
struct MixInput {
    std::uint64_t id = 0;  // the source; stable while it lives
    int playCount = 0;     // a change means the game started the source again
    const float* samples = nullptr;
    std::uint32_t length = 0;  // in samples
    int sampleRate = 44100;
    bool loop = false;
    double position = 0.0;  // seconds into the clip, as the game advanced it
    float gain = 0.0f;      // the source's EffectiveVolume
};

// Mixes sources into interleaved stereo floats. The game moves its sources once a frame, the device
// asks for sound every few milliseconds: each voice therefore runs on its own playhead at the device's
// rate. A slow drift between the two clocks is taken up by playing a hair faster or slower; only a real
// gap (a seek, a long hitch) makes the voice jump to the game's position, and playing the source again
// restarts it. Every start, stop, jump and change of volume is a short ramp, so
// nothing clicks; a limiter keeps a pile of sounds at kLimit at most, clear of full scale. Plain C++ so
// that it is tested without a device. Not thread-safe: one thread calls SetInputs, SetMuted and Mix.
class MixCore {
public:
    static constexpr std::size_t kMaxVoices = 64;
    // Ramps for starts, stops and volume changes: short enough to keep a bite crisp, long enough
    // not to click.
    static constexpr double kFadeSeconds = 0.005;
    // Further apart than this, the voice jumps to the game's position. A frame or two of lag between
    // the game and the device is normal and must not cause a jump.
    static constexpr double kDriftSeconds = 0.12;
    // Beyond this (more than a slow frame plus a device block), the voice leans towards the game's
    // position by kNudge of its rate: 3.5 cents, which nobody hears, and 2 ms caught up per second.
    static constexpr double kNudgeSeconds = 0.05;
    static constexpr double kNudge = 0.002;
    // The limiter holds the mix at this level, so a pile of bites on the music keeps its headroom and is
    // never cut flat at full scale; a quieter mix passes sample for sample.
    static constexpr float kLimit = 0.85f;
    static constexpr float kReleaseSeconds = 0.15f;

    explicit MixCore(int deviceRate = 44100) { Reset(deviceRate); }

    void Reset(int deviceRate) {
        rate_ = std::max(deviceRate, 1);
        fadeFrames_ = std::max(1, static_cast<int>(kFadeSeconds * rate_ + 0.5));
        voiceCount_ = 0;
        envelope_ = 0.0f;
        master_ = masterTarget_ = 1.0f;
        release_ = 1.0f - std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(rate_)));
    }
    int deviceRate() const { return rate_; }
    int fadeFrames() const { return fadeFrames_; }
    std::size_t voiceCount() const { return voiceCount_; }

    // What plays now. A voice whose input is gone fades out; it reads its samples for fadeFrames()
    // more frames, so they must stay valid that long.
    void SetInputs(const MixInput* inputs, std::size_t count) {
        for (std::size_t v = 0; v < voiceCount_; ++v) voices_[v].seen = false;
        for (std::size_t n = 0; n < count; ++n) {
            const MixInput& in = inputs[n];
            if (!in.samples || in.length == 0 || in.sampleRate <= 0) continue;
            Voice* voice = Find(in.id);
            if (voice && (voice->playCount != in.playCount || voice->samples != in.samples)) {
                Retire(*voice);
                voice = nullptr;
            }
            const double target = in.position * in.sampleRate;
            const double drift = voice && !voice->finished ? Drift(*voice, target) : 0.0;
            if (std::fabs(drift) > kDriftSeconds * in.sampleRate) {
                Retire(*voice);
                voice = Start(in, target);
            } else if (voice) {
                const double band = kNudgeSeconds * in.sampleRate;
                voice->step = voice->baseStep * (drift > band    ? 1.0 - kNudge
                                                 : drift < -band ? 1.0 + kNudge
                                                                 : 1.0);
            } else {
                // A new sound starts from its very first sample: the game's position is at most a frame
                // along, and the attack is the part of a bite that matters.
                voice = Start(in, target < kDriftSeconds * in.sampleRate ? 0.0 : target);
            }
            if (!voice) continue;
            voice->seen = true;
            voice->target = Gain(in.gain);
            voice->loop = in.loop;
        }
        for (std::size_t v = 0; v < voiceCount_; ++v)
            if (!voices_[v].seen) Retire(voices_[v]);
    }

    // Fades the whole output to silence or back, leaving every voice running.
    void SetMuted(bool muted) { masterTarget_ = muted ? 0.0f : 1.0f; }

    // Writes `frames` interleaved stereo frames.
    void Mix(float* out, std::size_t frames) {
        std::fill(out, out + 2 * frames, 0.0f);
        // The mono mix goes into the left channels first and is spread to both at the end.
        const float step = 1.0f / static_cast<float>(fadeFrames_);
        for (std::size_t v = 0; v < voiceCount_; ++v) {
            Voice& voice = voices_[v];
            for (std::size_t f = 0; f < frames && !voice.finished; ++f) {
                if (voice.gain < voice.target)
                    voice.gain = std::min(voice.target, voice.gain + step);
                else if (voice.gain > voice.target)
                    voice.gain = std::max(voice.target, voice.gain - step);
                if (voice.dying && voice.gain <= 0.0f) break;
                out[2 * f] += voice.gain * Read(voice);
                voice.playhead += voice.step;
                if (voice.playhead >= voice.length) {
                    if (voice.loop)
                        voice.playhead = std::fmod(voice.playhead, static_cast<double>(voice.length));
                    else
                        voice.finished = true;
                }
            }
            // A voice that ended keeps no ramp pending: the next ramp starts from silence.
            if (voice.finished) voice.gain = 0.0f;
        }
        std::size_t kept = 0;
        for (std::size_t v = 0; v < voiceCount_; ++v) {
            const Voice& voice = voices_[v];
            if (voice.dying && (voice.gain <= 0.0f || voice.finished)) continue;
            voices_[kept++] = voice;
        }
        voiceCount_ = kept;

        for (std::size_t f = 0; f < frames; ++f) {
            if (master_ < masterTarget_)
                master_ = std::min(masterTarget_, master_ + step);
            else if (master_ > masterTarget_)
                master_ = std::max(masterTarget_, master_ - step);
            const float y = Limit(out[2 * f] * master_);
            out[2 * f] = y;
            out[2 * f + 1] = y;
        }
    }

private:
    struct Voice {
        std::uint64_t id = 0;
        int playCount = 0;
        const float* samples = nullptr;
        std::uint32_t length = 0;
        bool loop = false;
        double playhead = 0.0;  // in clip samples
        double baseStep = 1.0;  // clip samples per device frame
        double step = 1.0;      // the same, leaning towards the game's position
        float gain = 0.0f;
        float target = 0.0f;
        bool dying = false;
        bool finished = false;
        bool seen = false;
    };

    static float Gain(float g) { return std::isfinite(g) ? std::clamp(g, 0.0f, 1.0f) : 0.0f; }

    Voice* Find(std::uint64_t id) {
        for (std::size_t v = 0; v < voiceCount_; ++v)
            if (voices_[v].id == id && !voices_[v].dying) return &voices_[v];
        return nullptr;
    }

    // How far the voice's playhead is ahead of where the game has the source (negative: behind), the
    // short way round a loop.
    static double Drift(const Voice& voice, double target) {
        double d = voice.playhead - target;
        if (voice.loop) {
            const double length = voice.length;
            if (d > 0.5 * length) d -= length;
            if (d < -0.5 * length) d += length;
        }
        return d;
    }

    static void Retire(Voice& voice) {
        voice.dying = true;
        voice.target = 0.0f;
    }

    Voice* Start(const MixInput& in, double playhead) {
        if (playhead >= in.length) {
            if (!in.loop) return nullptr;
            playhead = std::fmod(playhead, static_cast<double>(in.length));
        }
        Voice* slot = nullptr;
        if (voiceCount_ < kMaxVoices) {
            slot = &voices_[voiceCount_++];
        } else {
            // Full: the quietest sound on its way out makes room.
            for (std::size_t v = 0; v < voiceCount_; ++v)
                if (voices_[v].dying && (!slot || voices_[v].gain < slot->gain)) slot = &voices_[v];
            if (!slot) return nullptr;
        }
        *slot = Voice{};
        slot->id = in.id;
        slot->playCount = in.playCount;
        slot->samples = in.samples;
        slot->length = in.length;
        slot->playhead = std::max(0.0, playhead);
        slot->baseStep = slot->step = static_cast<double>(in.sampleRate) / rate_;
        return slot;
    }

    float At(const Voice& voice, std::int32_t i) const {
        const auto length = static_cast<std::int32_t>(voice.length);
        if (voice.loop) {
            i %= length;
            if (i < 0) i += length;
            return voice.samples[i];
        }
        return i >= 0 && i < length ? voice.samples[i] : 0.0f;
    }

    // Catmull-Rom between the clip's samples: smoother than a straight line when a 22 kHz clip plays
    // on a 44 or 48 kHz device.
    float Read(const Voice& voice) const {
        const double whole = std::floor(voice.playhead);
        const auto i = static_cast<std::int32_t>(whole);
        const auto t = static_cast<float>(voice.playhead - whole);
        float a, b, c, d;
        if (i >= 1 && i + 2 < static_cast<std::int32_t>(voice.length)) {
            const float* s = voice.samples + i;
            a = s[-1], b = s[0], c = s[1], d = s[2];
        } else {
            a = At(voice, i - 1), b = At(voice, i), c = At(voice, i + 1), d = At(voice, i + 2);
        }
        return b +
               0.5f * t * (c - a + t * (2.0f * a - 5.0f * b + 4.0f * c - d + t * (3.0f * (b - c) + d - a)));
    }

    float Limit(float x) {
        if (!std::isfinite(x)) x = 0.0f;
        const float level = std::fabs(x);
        // The envelope rises with the mix at once and falls back over kReleaseSeconds, so it is never
        // below the sample it scales: the mix comes out at kLimit at most, and a loud moment (a pile of
        // bites on the music) is turned down as a whole rather than bent wave by wave.
        envelope_ = level > envelope_ ? level : envelope_ + (level - envelope_) * release_;
        if (envelope_ > kLimit) x *= kLimit / envelope_;
        // Only rounding can leave a sample a hair above the limit.
        return std::clamp(x, -kLimit, kLimit);
    }

    std::array<Voice, kMaxVoices> voices_{};
    std::size_t voiceCount_ = 0;
    int rate_ = 44100;
    int fadeFrames_ = 1;
    float envelope_ = 0.0f;
    float release_ = 1.0f;
    float master_ = 1.0f, masterTarget_ = 1.0f;
};

// Every source that is playing a clip, in the scene that outlives loads first (the music, which a
// crowded frame must never drop) and then the loaded scene. `clips` gets each input's samples, to keep
// them alive while the device reads them.
inline void GatherMixInputs(SceneManager& scenes, std::vector<SoundSource*>& scratch,
                            std::vector<MixInput>& out,
                            std::vector<std::shared_ptr<const std::vector<float>>>& clips) {
    out.clear();
    clips.clear();
    scratch.clear();
    scenes.persistentScene().FindObjectsOfType<SoundSource>(scratch);
    if (Scene* loaded = scenes.activeScene()) loaded->FindObjectsOfType<SoundSource>(scratch);
    for (SoundSource* source : scratch) {
        if (!source->isPlaying() || !source->clip || !source->clip->samples || source->clip->samples->empty())
            continue;
        if (out.size() >= MixCore::kMaxVoices) break;
        const SoundClip& clip = *source->clip;
        MixInput in;
        in.id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(source));
        in.playCount = source->playCount();
        in.samples = clip.samples->data();
        in.length = static_cast<std::uint32_t>(clip.samples->size());
        in.sampleRate = clip.sampleRate;
        in.loop = source->loop;
        in.position = static_cast<double>(source->position());
        in.gain = source->EffectiveVolume();
        out.push_back(in);
        clips.push_back(clip.samples);
    }
}

// The SDL device around the core: stereo floats at 44100 Hz (or the rate the device insists on),
// mixed in SDL's audio thread. The frame loop hands over a snapshot of the sources each frame through
// a lock-free triple buffer, so neither side ever waits for the other. The header needs no SDL.
class AudioMixer {
public:
    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Opens the default output and starts it. False with SDL's reason; the game then runs silent.
    bool Open(std::string& error);
    void Close();
    bool isOpen() const { return device_ != 0; }
    int deviceRate() const { return deviceRate_; }
    // Frames the device asks for in each callback.
    int blockFrames() const { return blockFrames_; }

    // Silence on top of AudioSettings::masterMute, for the command line's --mute: nothing stored changes.
    void SetMuted(bool muted) { forceMute_ = muted; }
    // Holds the device (while the game is in the background, say).
    void SetPaused(bool paused);

    // Main thread, once a frame after the game has moved its sources (the render step). A frame that
    // advanced no time (the loop holding still while the window is hidden) fades the sound out and, if
    // the hold lasts, pauses the device: the sources stand still, so the sound must too.
    void Update(Engine& engine);
    // The same for the sources of these scenes, on a frame that advanced time.
    void Submit(SceneManager& scenes, bool held = false);

    // Mixing callbacks the device has completed.
    std::uint32_t callbacksDone() const { return callbacksDone_.load(std::memory_order_acquire); }

private:
    struct Snapshot {
        std::vector<MixInput> inputs;
        bool muted = false;
    };
    // Keeps a clip's samples alive until the device can no longer be reading them.
    struct Retained {
        std::shared_ptr<const std::vector<float>> data;
        std::uint32_t round = 0;        // the last Submit that had it
        std::uint32_t absentSince = 0;  // callbacks done when it first went missing
        bool absent = false;
    };
    static constexpr std::uint32_t kFresh = 4;
    static constexpr std::uint32_t kIndex = 3;

    static void DeviceCallback(void* self, std::uint8_t* stream, int bytes);

    std::uint32_t device_ = 0;
    int deviceRate_ = 0;
    int blockFrames_ = 0;
    bool forceMute_ = false;
    bool paused_ = false;      // asked for by SetPaused
    bool heldPaused_ = false;  // paused by a long hold
    int heldFrames_ = 0;
    MixCore core_;  // the device's thread only, while open

    std::array<Snapshot, 3> slots_;
    std::atomic<std::uint32_t> middle_{1};
    std::uint32_t back_ = 0;   // the main thread's slot
    std::uint32_t front_ = 2;  // the device's slot
    std::atomic<std::uint32_t> callbacksDone_{0};

    std::uint32_t retainCallbacks_ = 8;
    std::uint32_t round_ = 0;
    std::unordered_map<const float*, Retained> retained_;
    std::vector<SoundSource*> scratch_;
    std::vector<std::shared_ptr<const std::vector<float>>> clips_;
};

}  // namespace munch
