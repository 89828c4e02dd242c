// Sound clips and the sound source component: plain playback state that the backend's mixer plays.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/ResetOnCopy.h"

namespace munch {

// A clip's samples, which may be made on demand: their count is known from the start, and the first
// look at the samples themselves (the mixer's, once a device plays the clip) makes them, once. A clip
// nobody hears is never made. Reads like the shared pointer it wraps; copies share the samples. Any
// thread may read: one that finds another making the samples waits for them.
class ClipSamples {
public:
    using Data = std::shared_ptr<const std::vector<float>>;
    // Adds the sound into the given number of samples of silence.
    using Maker = std::function<void(std::vector<float>&)>;

    ClipSamples() = default;
    explicit ClipSamples(std::vector<float> data);
    ClipSamples(std::size_t frames, Maker make);

    // The number of samples, made or not.
    std::size_t frames() const { return state_ ? state_->frames : 0; }
    // Whether the samples exist yet; reading them below makes them.
    bool made() const { return state_ && state_->ready.load(std::memory_order_acquire); }
    // The samples, made now if need be; null for a clip without any.
    const Data& get() const {
        if (made()) return state_->data;
        return Make();
    }

    // True for a clip with samples, made or not; does not make them.
    explicit operator bool() const { return state_ != nullptr; }
    const std::vector<float>& operator*() const { return *get(); }
    const std::vector<float>* operator->() const { return get().get(); }
    operator const Data&() const { return get(); }
    bool operator==(const Data& other) const { return get() == other; }

private:
    struct State {
        std::size_t frames = 0;
        std::atomic<bool> ready{false};
        std::mutex mutex;  // held while making
        Maker make;
        Data data;
    };
    const Data& Make() const;
    std::shared_ptr<State> state_;
};

// Mono samples in [-1, 1], shared by every source that plays the clip.
struct SoundClip {
    std::string name;
    int sampleRate = 44100;
    ClipSamples samples;

    static std::shared_ptr<SoundClip> FromSamples(std::string clipName, int rate, std::vector<float> data);
    // A clip whose `frames` samples `make` fills in when they are first read.
    static std::shared_ptr<SoundClip> OnDemand(std::string clipName, int rate, std::size_t frames,
                                               ClipSamples::Maker make);
    // Seconds; 0 without samples. Never makes them.
    float length() const;
};

// Whether a backend is playing sound. Whatever waits for that (the sound bank, to make its clips in the
// background before their first play) starts when it opens. Main thread.
class AudioOutput {
public:
    static void SetOpen(bool open);
    static bool isOpen();
    // Runs `start` when an output opens, or now if one is open, unless `owner` has gone by then.
    static void WhenOpen(std::weak_ptr<const void> owner, std::function<void()> start);
};

// Mix settings of the whole program, read by the mixer.
struct AudioSettings {
    static inline bool masterMute = false;
    static inline float masterVolume = 1.0f;
};

// Plays one clip at a time. The game drives it; the mixer reads the clip, position and volume.
class SoundSource : public Component {
    MUNCH_COMPONENT(SoundSource)
public:
    std::shared_ptr<SoundClip> clip;

    // From the clip's start, also while playing. Ignored without a clip, while disabled and while
    // the object is inactive: a source that cannot be heard does not start.
    void Play();
    void Stop();
    bool isPlaying() const { return state_.playing; }
    // Seconds into the clip.
    float position() const { return static_cast<float>(state_.position); }
    // Plays that started; the mixer also uses it to notice a restart between two of its reads.
    int playCount() const { return state_.count; }

    float volume() const { return volume_; }
    void SetVolume(float v);
    bool enabled() const { return enabled_; }
    // Disabling silences the source at once; enabling does not start it again.
    void SetEnabled(bool on);
    // What the mixer applies: 0 unless playing and audible.
    float EffectiveVolume() const;

    void OnActivate() override;
    void OnDeactivate() override { Stop(); }
    void OnFrame() override;

private:
    // A copy (a clone of a template, say) starts silent and uncounted, like a new source.
    struct Playback {
        double position = 0.0;
        int count = 0;
        bool playing = false;
    };
    ResetOnCopy<Playback> state_;
    float volume_ = 1.0f;
    bool enabled_ = true;

public:
    // Last, with the flag above, to fill the tail of the playback state's word.
    bool loop = false;
    bool playOnActivate = false;
};

}  // namespace munch
