#include "backend/sdl/AudioMixer.h"

#include <SDL.h>

#include "platform/Engine.h"

namespace munch {

namespace {
// About 12 ms a callback at 44100 Hz: low enough that a bite lands with its animation, roomy enough
// for a phone's scheduler.
constexpr Uint16 kCallbackFrames = 512;
// A hold longer than this (a hidden window, not one slow frame) stops the device, after the fade.
constexpr int kHeldFramesBeforePause = 8;
}  // namespace

AudioMixer::AudioMixer() {
    for (Snapshot& slot : slots_) slot.inputs.reserve(MixCore::kMaxVoices);
}

AudioMixer::~AudioMixer() {
    Close();
}

bool AudioMixer::Open(std::string& error) {
    if (device_) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no audio: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = &AudioMixer::DeviceCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts format and channels for us; the rate and the block size we take as the device likes
    // them, since the core resamples anyway.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        error = std::string("no audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    deviceRate_ = have.freq;
    core_.Reset(have.freq);
    // A clip that left the snapshot may still be read by the callback running now and, fading out, by
    // the callbacks that follow; a few more callbacks of margin cost nothing.
    const std::uint32_t block = have.samples > 0 ? have.samples : kCallbackFrames;
    blockFrames_ = static_cast<int>(block);
    retainCallbacks_ = static_cast<std::uint32_t>(core_.fadeFrames()) / block + 4;
    for (Snapshot& slot : slots_) slot.inputs.clear();
    back_ = 0;
    middle_.store(1, std::memory_order_relaxed);
    front_ = 2;
    heldFrames_ = 0;
    heldPaused_ = false;
    device_ = device;
    SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
    // The sound bank makes its clips in the background now, ahead of their first plays.
    AudioOutput::SetOpen(true);
    return true;
}

void AudioMixer::Close() {
    if (!device_) return;
    // Returns once the callback has finished; nothing reads the snapshots after this.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    AudioOutput::SetOpen(false);
    for (Snapshot& slot : slots_) slot.inputs.clear();
    retained_.clear();
    clips_.clear();
}

void AudioMixer::SetPaused(bool paused) {
    paused_ = paused;
    if (device_) SDL_PauseAudioDevice(device_, paused_ || heldPaused_ ? 1 : 0);
}

void AudioMixer::Update(Engine& engine) {
    Submit(engine.scenes(), engine.time().unscaledDeltaTime <= 0.0f);
}

void AudioMixer::Submit(SceneManager& scenes, bool held) {
    if (!device_) return;
    heldFrames_ = held ? heldFrames_ + 1 : 0;
    const bool pause = heldFrames_ > kHeldFramesBeforePause;
    if (pause != heldPaused_) {
        heldPaused_ = pause;
        SDL_PauseAudioDevice(device_, paused_ || heldPaused_ ? 1 : 0);
    }

    Snapshot& slot = slots_[back_];
    GatherMixInputs(scenes, scratch_, slot.inputs, clips_);
    // Held, the output fades out rather than drifting ahead of sources that stand still; when the game
    // moves again the voices find their sources' places under the fade back in.
    slot.muted = forceMute_ || AudioSettings::masterMute || held;

    ++round_;
    for (const auto& data : clips_) {
        Retained& kept = retained_[data->data()];
        kept.data = data;
        kept.round = round_;
        kept.absent = false;
    }
    // The snapshot's clips are all retained now; publish it.
    back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex;

    // Counted after publishing: a clip missing from this snapshot is read at most by the callback
    // running now and, fading out, by the next few.
    const std::uint32_t now = callbacksDone();
    for (auto it = retained_.begin(); it != retained_.end();) {
        Retained& kept = it->second;
        if (kept.round != round_ && !kept.absent) {
            kept.absent = true;
            kept.absentSince = now;
        }
        if (kept.absent && now - kept.absentSince > retainCallbacks_)
            it = retained_.erase(it);
        else
            ++it;
    }
}

void AudioMixer::DeviceCallback(void* self, std::uint8_t* stream, int bytes) {
    auto& mixer = *static_cast<AudioMixer*>(self);
    if (mixer.middle_.load(std::memory_order_acquire) & kFresh) {
        mixer.front_ = mixer.middle_.exchange(mixer.front_, std::memory_order_acq_rel) & kIndex;
        const Snapshot& snapshot = mixer.slots_[mixer.front_];
        mixer.core_.SetInputs(snapshot.inputs.data(), snapshot.inputs.size());
        mixer.core_.SetMuted(snapshot.muted);
    }
    const std::size_t frames = bytes > 0 ? static_cast<std::size_t>(bytes) / (2 * sizeof(float)) : 0;
    mixer.core_.Mix(reinterpret_cast<float*>(stream), frames);
    mixer.callbacksDone_.fetch_add(1, std::memory_order_release);
}

}  // namespace munch
