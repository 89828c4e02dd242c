#include "platform/Engine.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Analytics.h"
#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/Haptics.h"
#include "platform/Input.h"
#include "platform/Physics.h"
#include "platform/Prefs.h"
#include "platform/Tween.h"
#include "platform/UI.h"

namespace munch {

namespace {
Engine* gEngine = nullptr;
}

CloneContext* CloneContext::current = nullptr;

Engine::Engine(EngineConfig config) : config_(std::move(config)), random_(config_.seed) {
    if (gEngine) throw std::logic_error("only one Engine may exist at a time");
    gEngine = this;
    time_.fixedDeltaTime = config_.fixedDeltaTime;
    live_.reserve(1024);
    prefs_ = std::make_unique<PreferenceStore>(config_.dataDir);
    analytics_ = std::make_unique<Analytics>(config_.dataDir);
    haptics_ = std::make_unique<Haptics>();
    input_ = std::make_unique<InputState>();
    ui_ = std::make_unique<UiSystem>();
    tweens_ = std::make_unique<TweenSystem>();
    physics_ = std::make_unique<PhysicsWorld>();
    animation_ = std::make_unique<AnimationSystem>();
    scenes_ = std::make_unique<SceneManager>();
}

Engine::~Engine() {
    // Scenes first: their components unsubscribe and unregister from the subsystems below.
    scenes_->UnloadAll();
    scenes_.reset();
    scheduler_.Clear();
    tweens_->Clear();
    physics_->Clear();
    animation_->Clear();
    prefs_->Flush();
    gEngine = nullptr;
}

Engine& Engine::Get() {
    if (!gEngine) throw std::logic_error("no Engine exists");
    return *gEngine;
}

bool Engine::Exists() { return gEngine != nullptr; }

void Engine::RegisterLive(Component* c) { live_.push_back(c); }

void Engine::UnregisterLive(Component* c) {
    auto it = std::find(live_.begin(), live_.end(), c);
    if (it != live_.end()) {
        *it = nullptr;
        liveHasHoles_ = true;
    }
}

std::size_t Engine::liveComponentCount() const {
    return static_cast<std::size_t>(std::count_if(live_.begin(), live_.end(), [](Component* c) { return c; }));
}

void Engine::CompactLive() {
    if (!liveHasHoles_) return;
    live_.erase(std::remove(live_.begin(), live_.end(), nullptr), live_.end());
    liveHasHoles_ = false;
}

void Engine::RunFrameCalls() {
    // First-frame calls for everything live now; components that become live during these calls
    // get theirs next frame, before their first frame call.
    const std::size_t firstCount = live_.size();
    for (std::size_t i = 0; i < firstCount; ++i) {
        Component* c = live_[i];
        if (c && !c->firstFrameDone_) {
            c->firstFrameDone_ = true;
            c->OnFirstFrame();
        }
    }
    const std::size_t frameCount = live_.size();
    for (std::size_t i = 0; i < frameCount; ++i) {
        Component* c = live_[i];
        if (c && c->firstFrameDone_) c->OnFrame();
    }
    CompactLive();
}

void Engine::Step(double dt) {
    if (dt < 0.0) dt = 0.0;
    TimeState& t = time_;
    t.frameCount += 1;
    t.unscaledDeltaTime = static_cast<float>(dt);
    t.realTime += dt;
    const double clipped = std::min(dt, static_cast<double>(t.maximumDeltaTime));
    t.deltaTime = static_cast<float>(clipped * t.timeScale);
    t.gameTime += static_cast<double>(t.deltaTime);

    // 1. Scene load.
    if (scenes_->hasPendingLoad()) {
        scenes_->ApplyPendingLoad();
        if (sceneLoadedHook_ && scenes_->activeScene()) sceneLoadedHook_(*scenes_->activeScene());
    }
    // 2. Input.
    input_->BeginFrame();
    ui_->ProcessInput(*input_);
    // 3. Physics steps up to the game time.
    const double step = t.fixedDeltaTime;
    while (step > 0.0 && t.physicsTime + step <= t.gameTime + 1e-9) {
        t.physicsTime += step;
        t.inPhysicsStep = true;
        physics_->Step(static_cast<float>(step));
        t.inPhysicsStep = false;
        scheduler_.RunPhysicsStep();
    }
    // 4. First-frame and frame calls.
    RunFrameCalls();
    // 5. Timed waits.
    scheduler_.RunTimersAndNextFrame();
    // 6. Animation.
    animation_->Advance(t.deltaTime);
    // 7. Tweens.
    tweens_->Advance(t.deltaTime);
    // 8. Render.
    if (renderHook_) renderHook_();
    // 9. End of frame.
    scheduler_.RunEndOfFrame();
    scenes_->FlushDestroyed();
    CompactLive();
    prefs_->FlushIfDirty();
}

void Engine::StepFrames(int frames, double dt) {
    for (int i = 0; i < frames; ++i) Step(dt);
}

void Engine::StepSeconds(double seconds, double dt) {
    const double end = time_.realTime + seconds - 1e-9;
    while (time_.realTime < end) Step(dt);
}

}  // namespace munch
