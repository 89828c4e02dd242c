// Sound clips and the sound source component: plain playback state that the backend's mixer plays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/ResetOnCopy.h"

namespace munch {

// Mono samples in [-1, 1], shared by every source that plays the clip.
struct SoundClip {
    std::string name;
    int sampleRate = 44100;
    std::shared_ptr<const std::vector<float>> samples;

    static std::shared_ptr<SoundClip> FromSamples(std::string clipName, int rate, std::vector<float> data);
    // Seconds; 0 without samples.
    float length() const;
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
    bool loop = false;
    bool playOnActivate = false;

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
};

}  // namespace munch
