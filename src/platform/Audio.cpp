#include "platform/Audio.h"

#include <algorithm>
#include <cmath>

#include "platform/SceneObject.h"
#include "platform/Time.h"

namespace munch {

std::shared_ptr<SoundClip> SoundClip::FromSamples(std::string clipName, int rate, std::vector<float> data) {
    auto clip = std::make_shared<SoundClip>();
    clip->name = std::move(clipName);
    clip->sampleRate = std::max(rate, 1);
    clip->samples = std::make_shared<const std::vector<float>>(std::move(data));
    return clip;
}

float SoundClip::length() const {
    if (!samples || sampleRate <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(samples->size()) / static_cast<double>(sampleRate));
}

void SoundSource::Play() {
    SetFrameIdle(false);
    if (!clip || !enabled_ || !sceneObject().activeInHierarchy()) return;
    state_.position = 0.0;
    state_.playing = true;
    state_.count += 1;
}

void SoundSource::Stop() {
    state_.playing = false;
    state_.position = 0.0;
}

void SoundSource::SetVolume(float v) {
    volume_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

void SoundSource::SetEnabled(bool on) {
    enabled_ = on;
    if (!on) Stop();
}

float SoundSource::EffectiveVolume() const {
    if (!state_.playing || !enabled_ || AudioSettings::masterMute) return 0.0f;
    return volume_ * std::clamp(AudioSettings::masterVolume, 0.0f, 1.0f);
}

void SoundSource::OnActivate() {
    if (playOnActivate) Play();
}

void SoundSource::OnFrame() {
    if (!state_.playing) {
        SetFrameIdle(true);  // until the next Play
        return;
    }
    const double length = clip ? static_cast<double>(clip->length()) : 0.0;
    state_.position += static_cast<double>(Time::deltaTime());
    if (length <= 0.0) {
        // Nothing to hear: a looping empty clip would spin forever at position 0.
        Stop();
    } else if (loop) {
        state_.position = std::fmod(state_.position, length);
    } else if (state_.position >= length - 1e-5) {
        Stop();
    }
}

}  // namespace munch
