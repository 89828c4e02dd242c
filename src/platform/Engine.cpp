#include "platform/Engine.h"

#include <algorithm>
#include <cstring>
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
    liveFlags_.reserve(1024);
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

void Engine::RegisterLive(Component* c) {
    c->liveSlot_ = static_cast<int32_t>(live_.size());
    live_.push_back(c);
    uint8_t flags = 0;
    if (!c->firstFrameDone_) flags |= kPendingFirstFrame;
    if (c->HasFrameCall() && !c->frameIdle_) flags |= kFrameWanted;
    liveFlags_.push_back(flags);
    ++liveCount_;
}

void Engine::UnregisterLive(Component* c) {
    if (liveCount_ > 0) --liveCount_;
    const int32_t slot = c->liveSlot_;
    c->liveSlot_ = -1;
    if (slot >= 0 && static_cast<std::size_t>(slot) < live_.size() && live_[static_cast<std::size_t>(slot)] == c) {
        live_[static_cast<std::size_t>(slot)] = nullptr;
        liveFlags_[static_cast<std::size_t>(slot)] = 0;
        liveHasHoles_ = true;
    }
}

void Engine::SetFrameWanted(int32_t slot, bool wanted) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= liveFlags_.size()) return;
    uint8_t& flags = liveFlags_[static_cast<std::size_t>(slot)];
    Component* c = live_[static_cast<std::size_t>(slot)];
    if (!c) return;
    if (wanted && c->HasFrameCall()) {
        flags |= kFrameWanted;
    } else {
        flags &= static_cast<uint8_t>(~kFrameWanted);
    }
}

std::size_t Engine::liveComponentCount() const { return liveCount_; }

void Engine::CompactLive() {
    if (!liveHasHoles_) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < live_.size(); ++i) {
        Component* c = live_[i];
        if (!c) continue;
        c->liveSlot_ = static_cast<int32_t>(kept);
        live_[kept] = c;
        liveFlags_[kept] = liveFlags_[i];
        ++kept;
    }
    live_.resize(kept);
    liveFlags_.resize(kept);
    liveHasHoles_ = false;
}

namespace {
// Whether none of the eight flag bytes from `i` on has `flag`: most of the list is idle effects and
// components waiting for nothing, so the frame loop steps over them eight at a time. The bytes are
// read afresh each time, since a call may change the flags of those not visited yet.
bool NoFlagInWord(const std::vector<uint8_t>& flags, std::size_t i, std::size_t end, uint8_t flag) {
    if (i + 8 > end) return false;
    uint64_t word;
    std::memcpy(&word, flags.data() + i, sizeof word);
    return (word & (0x0101010101010101ull * flag)) == 0;
}
}  // namespace

void Engine::RunFrameCalls() {
    // First-frame calls for everything live now; components that become live during these calls
    // get theirs next frame, before their first frame call. A component without an OnFrame of its own
    // leaves the list once it has had its first frame.
    const std::size_t firstCount = live_.size();
    for (std::size_t i = 0; i < firstCount; ++i) {
        if (NoFlagInWord(liveFlags_, i, firstCount, kPendingFirstFrame)) {
            i += 7;
            continue;
        }
        if (!(liveFlags_[i] & kPendingFirstFrame)) continue;
        Component* c = live_[i];
        liveFlags_[i] &= static_cast<uint8_t>(~kPendingFirstFrame);
        c->firstFrameDone_ = true;
        const bool stays = c->HasFrameCall();
        c->OnFirstFrame();
        // Only compared, never followed: the call may have deactivated it, or even destroyed it.
        if (!stays && live_[i] == c) {
            live_[i] = nullptr;
            liveFlags_[i] = 0;
            c->liveSlot_ = -1;
            liveHasHoles_ = true;
        }
    }
    // Frame calls for those that have had their first frame and have something to do.
    const std::size_t frameCount = live_.size();
    for (std::size_t i = 0; i < frameCount; ++i) {
        if (NoFlagInWord(liveFlags_, i, frameCount, kFrameWanted)) {
            i += 7;
            continue;
        }
        if ((liveFlags_[i] & (kPendingFirstFrame | kFrameWanted)) == kFrameWanted) live_[i]->OnFrame();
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
