/*
 * Holds clip samples, work waiting for an audio output, and the playback clock of a sound source.
 * No sound is produced here: Play marks a source as playing, OnFrame advances its position by the
 * frame time, and EffectiveVolume gives the gain to apply. On-demand samples are made under a
 * mutex at the first read, while the clip length needs only the frame count, so running a source
 * does not make them. Work given to WhenOpen runs at once or is held until SetOpen(true).
 */
#include "platform/Audio.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/SceneObject.h"
#include "platform/Time.h"

namespace munch {

ClipSamples::ClipSamples(std::vector<float> data) : state_(std::make_shared<State>()) {
    // Read before the move below, which takes the vector's contents.
    state_->frames = data.size();
    state_->data = std::make_shared<const std::vector<float>>(std::move(data));
    state_->ready.store(true, std::memory_order_release);
}

ClipSamples::ClipSamples(std::size_t frames, Maker make) : state_(std::make_shared<State>()) {
    state_->frames = frames;
    state_->make = std::move(make);
}

const ClipSamples::Data& ClipSamples::Make() const {
    // Static because the result is a reference, which must outlive this call.
    static const Data none;
    if (!state_) return none;
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A thread that waited for the mutex finds the samples ready and skips the maker. Relaxed
    // suffices, since the mutex already orders the two threads.
    if (!state_->ready.load(std::memory_order_relaxed)) {
        std::vector<float> data(state_->frames, 0.0f);
        if (state_->make) state_->make(data);
        // The maker fills the samples it was given; it does not change how many there are.
        data.resize(state_->frames, 0.0f);
        state_->data = std::make_shared<const std::vector<float>>(std::move(data));
        // Releases whatever the maker captured, as it is not needed again.
        state_->make = nullptr;
        // Must come last: a reader that sees true takes the data without the lock. If the maker
        // throws, this stays false and the next read tries again.
        state_->ready.store(true, std::memory_order_release);
    }
    return state_->data;
}

std::shared_ptr<SoundClip> SoundClip::FromSamples(std::string clipName, int rate, std::vector<float> data) {
    auto clip = std::make_shared<SoundClip>();
    clip->name = std::move(clipName);
    clip->sampleRate = std::max(rate, 1);
    clip->samples = ClipSamples(std::move(data));
    return clip;
}

std::shared_ptr<SoundClip> SoundClip::OnDemand(std::string clipName, int rate, std::size_t frames,
                                               ClipSamples::Maker make) {
    auto clip = std::make_shared<SoundClip>();
    clip->name = std::move(clipName);
    clip->sampleRate = std::max(rate, 1);
    clip->samples = ClipSamples(frames, std::move(make));
    return clip;
}

float SoundClip::length() const {
    if (!samples || sampleRate <= 0) return 0.0f;
    // For example, 22050 frames at a rate of 44100 give 0.5 seconds.
    return static_cast<float>(static_cast<double>(samples.frames()) / static_cast<double>(sampleRate));
}

namespace {
struct OutputWaiter {
    std::weak_ptr<const void> owner;
    std::function<void()> start;
};
struct OutputState {
    bool open = false;
    std::vector<OutputWaiter> waiting;
};
OutputState& Output() {
    static OutputState state;
    return state;
}
}  // namespace

void AudioOutput::SetOpen(bool open) {
    OutputState& output = Output();
    output.open = open;
    if (!open) return;
    // Taken out first: a start may itself wait for the next output.
    std::vector<OutputWaiter> waiting = std::move(output.waiting);
    output.waiting.clear();
    // Each owner is checked just before its start, since an earlier start may have released it.
    for (OutputWaiter& waiter : waiting)
        if (!waiter.owner.expired()) waiter.start();
}

bool AudioOutput::isOpen() {
    return Output().open;
}

void AudioOutput::WhenOpen(std::weak_ptr<const void> owner, std::function<void()> start) {
    OutputState& output = Output();
    if (output.open) {
        if (!owner.expired()) start();
        return;
    }
    // Banks come and go (every test makes its own); the ones gone need not wait.
    std::erase_if(output.waiting, [](const OutputWaiter& w) { return w.owner.expired(); });
    output.waiting.push_back({std::move(owner), std::move(start)});
}

void SoundSource::Play() {
    // Wakes the frame calls that OnFrame switched off; if the play is then ignored, the next
    // OnFrame idles the source again.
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
    // NaN is handled apart because clamp would pass it through.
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
        // Keeps the overshoot: at 2.3 in a 2 second clip, play continues from 0.3.
        state_.position = std::fmod(state_.position, length);
    } else if (state_.position >= length - 1e-5) {
        // The small tolerance absorbs rounding in the summed frame times, which could otherwise
        // cost one more frame.
        Stop();
    }
}

}  // namespace munch
