// The engine instance: owns every subsystem and runs the frame loop in its fixed order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Random.h"
#include "platform/Scene.h"
#include "platform/Sequence.h"
#include "platform/Time.h"

namespace munch {

class Component;
class TweenSystem;
class PhysicsWorld;
class AnimationSystem;
class InputState;
class UiSystem;
class PreferenceStore;
class Analytics;
class Haptics;

struct EngineConfig {
    // Where prefs.json and analytics.jsonl live; empty keeps both in memory only.
    std::filesystem::path dataDir;
    // Play on a copy of the stored progress that is never saved (nothing is written in dataDir).
    bool storeCopy = false;
    uint32_t seed = 1;
    float fixedDeltaTime = 0.02f;
};

class Engine {
public:
    explicit Engine(EngineConfig config = {});
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // The running instance; there is exactly one while the game or a test runs. Inline: components
    // ask for it all the time.
    static Engine& Get() {
        if (!instance_) [[unlikely]]
            NoEngine();
        return *instance_;
    }
    static bool Exists() { return instance_ != nullptr; }

    const EngineConfig& config() const { return config_; }
    TimeState& time() { return time_; }
    SceneManager& scenes() { return *scenes_; }
    Scheduler& scheduler() { return scheduler_; }
    RandomGenerator& random() { return random_; }
    TweenSystem& tweens() { return *tweens_; }
    PhysicsWorld& physics() { return *physics_; }
    AnimationSystem& animation() { return *animation_; }
    InputState& input() { return *input_; }
    UiSystem& ui() { return *ui_; }
    PreferenceStore& prefs() { return *prefs_; }
    Analytics& analytics() { return *analytics_; }
    Haptics& haptics() { return *haptics_; }

    // One frame of `dt` real seconds, in the fixed order:
    // scene load, input, physics steps, first frame and frame calls, timed waits, animation, tweens,
    // render, end-of-frame waits, deferred destruction, preference flush.
    void Step(double dt);
    void StepFrames(int frames, double dt = 1.0 / 60.0);
    void StepSeconds(double seconds, double dt = 1.0 / 60.0);

    // The window lost focus, was hidden, or the app is going to the background: the player may not come
    // back (a phone may end a backgrounded app without a word), so what the store holds is saved now.
    // The backend raises it from its events; a flush with nothing pending costs nothing.
    void NotifySuspended();

    // Called between the tweens and the end-of-frame waits.
    void SetRenderHook(std::function<void()> hook) { renderHook_ = std::move(hook); }
    // Called right after a scene load has been applied.
    void SetSceneLoadedHook(std::function<void(Scene&)> hook) { sceneLoadedHook_ = std::move(hook); }

    // The frame loop's list of live components, in activation order. Every live component gets its
    // first-frame call from it; only those with an OnFrame of their own stay in it after that.
    void RegisterLive(Component* c);
    void UnregisterLive(Component* c);
    std::size_t liveComponentCount() const;
    // A live component's frame call switched on or off (Component::SetFrameIdle).
    void SetFrameWanted(int32_t slot, bool wanted);

    // A frame-rate target the content may set; the windowed loop honours it as a cap.
    int targetFrameRate = 60;
    bool quitRequested = false;

private:
    [[noreturn]] static void NoEngine();
    void RunFrameCalls();
    void CompactLive();
    // Slot bookkeeping of the frame list.
    void SetLiveBit(std::vector<uint64_t>& bits, std::size_t slot, bool on);
    void ClearLiveBits(std::size_t slot);

    static inline Engine* instance_ = nullptr;

    EngineConfig config_;
    TimeState time_;
    RandomGenerator random_;
    Scheduler scheduler_;
    std::unique_ptr<PreferenceStore> prefs_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<Haptics> haptics_;
    std::unique_ptr<InputState> input_;
    std::unique_ptr<UiSystem> ui_;
    std::unique_ptr<TweenSystem> tweens_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<AnimationSystem> animation_;
    std::unique_ptr<SceneManager> scenes_;
    // Per slot of live_, one bit each, beside it so that the frame loop's tests touch no component
    // memory and step over 64 idle slots at once: waiting for its first frame, and wanting frame calls.
    std::vector<Component*> live_;
    std::vector<uint64_t> pendingBits_;
    std::vector<uint64_t> wantedBits_;
    std::size_t liveCount_ = 0;
    bool liveHasHoles_ = false;
    // Whether some slot may be waiting for its first frame.
    bool anyPending_ = false;
    std::function<void()> renderHook_;
    std::function<void(Scene&)> sceneLoadedHook_;
};

}  // namespace munch
