#include "platform/Engine.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include "platform/Analytics.h"
#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/Haptics.h"
#include "platform/Input.h"
#include "platform/MainThread.h"
#include "platform/Physics.h"
#include "platform/Prefs.h"
#include "platform/Rendering.h"
#include "platform/Tween.h"
#include "platform/UI.h"

namespace munch {

CloneContext* CloneContext::current = nullptr;

Engine::Engine(EngineConfig config) : config_(std::move(config)), random_(config_.seed) {
    detail::CheckMainThread("Engine::Engine");
    if (instance_) throw std::logic_error("only one Engine may exist at a time");
    instance_ = this;
    Time::current_ = &time_;
    time_.fixedDeltaTime = config_.fixedDeltaTime;
    live_.reserve(1024);
    for (auto* bits : {&pendingBits_, &wantedBits_}) bits->reserve(1024 / 64);
    prefs_ = std::make_unique<PreferenceStore>(config_.dataDir, config_.storeCopy
                                                                    ? PreferenceStore::Access::ReadOnlyCopy
                                                                    : PreferenceStore::Access::Writer);
    // Only the data directory's writer appends to its files.
    analytics_ = std::make_unique<Analytics>(prefs_->isCopy() ? std::filesystem::path() : config_.dataDir);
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
    instance_ = nullptr;
    Time::current_ = nullptr;
}

void Engine::NotifySuspended() {
    prefs_->Flush();
}

void Engine::NoEngine() {
    throw std::logic_error("no Engine exists");
}

void Engine::SetLiveBit(std::vector<uint64_t>& bits, std::size_t slot, bool on) {
    const uint64_t bit = uint64_t{1} << (slot & 63);
    if (on)
        bits[slot >> 6] |= bit;
    else
        bits[slot >> 6] &= ~bit;
}

void Engine::ClearLiveBits(std::size_t slot) {
    for (auto* bits : {&pendingBits_, &wantedBits_}) SetLiveBit(*bits, slot, false);
}

void Engine::RegisterLive(Component* c) {
    const std::size_t slot = live_.size();
    c->liveSlot_ = static_cast<int32_t>(slot);
    live_.push_back(c);
    if ((slot & 63) == 0)
        for (auto* bits : {&pendingBits_, &wantedBits_}) bits->push_back(0);
    SetLiveBit(pendingBits_, slot, !c->firstFrameDone_);
    if (!c->firstFrameDone_) anyPending_ = true;
    SetLiveBit(wantedBits_, slot, c->hasFrameCall() && !c->frameIdle_);
    ++liveCount_;
}

void Engine::UnregisterLive(Component* c) {
    if (liveCount_ > 0) --liveCount_;
    const int32_t slot = c->liveSlot_;
    c->liveSlot_ = -1;
    if (slot >= 0 && static_cast<std::size_t>(slot) < live_.size() &&
        live_[static_cast<std::size_t>(slot)] == c) {
        live_[static_cast<std::size_t>(slot)] = nullptr;
        ClearLiveBits(static_cast<std::size_t>(slot));
        liveHasHoles_ = true;
    }
}

void Engine::SetFrameWanted(int32_t slot, bool wanted) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= live_.size()) return;
    Component* c = live_[static_cast<std::size_t>(slot)];
    if (!c) return;
    SetLiveBit(wantedBits_, static_cast<std::size_t>(slot), wanted && c->hasFrameCall());
}

std::size_t Engine::liveComponentCount() const {
    return liveCount_;
}

void Engine::CompactLive() {
    if (!liveHasHoles_) return;
    // Slots only move down, so each word of bits is complete before it is written, and every word it
    // is written over has been read.
    std::size_t kept = 0;
    uint64_t pending = 0, wanted = 0;
    for (std::size_t i = 0; i < live_.size(); ++i) {
        Component* c = live_[i];
        if (!c) continue;
        c->liveSlot_ = static_cast<int32_t>(kept);
        live_[kept] = c;
        const std::size_t from = i >> 6;
        const unsigned shift = static_cast<unsigned>(i & 63);
        const unsigned to = static_cast<unsigned>(kept & 63);
        pending |= ((pendingBits_[from] >> shift) & 1) << to;
        wanted |= ((wantedBits_[from] >> shift) & 1) << to;
        ++kept;
        if ((kept & 63) == 0) {
            const std::size_t w = (kept >> 6) - 1;
            pendingBits_[w] = pending;
            wantedBits_[w] = wanted;
            pending = wanted = 0;
        }
    }
    live_.resize(kept);
    if (kept & 63) {
        const std::size_t w = kept >> 6;
        pendingBits_[w] = pending;
        wantedBits_[w] = wanted;
    }
    const std::size_t words = (kept + 63) / 64;
    for (auto* bits : {&pendingBits_, &wantedBits_}) bits->resize(words);
    liveHasHoles_ = false;
}

namespace {
// The bits of word `w` for slots from `from` on and below `end`.
uint64_t SlotMask(std::size_t w, std::size_t from, std::size_t end) {
    uint64_t mask = ~uint64_t{0};
    if (from > w * 64) mask <<= (from - w * 64);
    if (end < w * 64 + 64) mask &= (uint64_t{1} << (end - w * 64)) - 1;
    return mask;
}
}  // namespace

void Engine::RunFrameCalls() {
    // First-frame calls for everything live now; components that become live during these calls
    // get theirs next frame, before their first frame call. A component without an OnFrame of its own
    // leaves the list once it has had its first frame. The bits are read afresh after every call,
    // since a call may change those of the slots not visited yet. Only RegisterLive sets a bit here,
    // always past the end of the list as it is now, so once this pass is over no slot it visited waits.
    if (anyPending_) {
        anyPending_ = false;
        // A call that throws leaves the slots not visited yet waiting, to be looked at again next frame.
        struct Pass {
            bool& anyPending;
            bool finished = false;
            ~Pass() {
                if (!finished) anyPending = true;
            }
        } pass{anyPending_};
        const std::size_t firstCount = live_.size();
        for (std::size_t i = 0; i < firstCount;) {
            const std::size_t w = i >> 6;
            const uint64_t bits = pendingBits_[w] & SlotMask(w, i, firstCount);
            if (!bits) {
                i = (w + 1) * 64;
                continue;
            }
            i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            Component* c = live_[i];
            SetLiveBit(pendingBits_, i, false);
            c->firstFrameDone_ = true;
            const bool stays = c->hasFrameCall();
            c->OnFirstFrame();
            // Only compared, never followed: the call may have deactivated it, or even destroyed it.
            if (!stays && live_[i] == c) {
                live_[i] = nullptr;
                ClearLiveBits(i);
                c->liveSlot_ = -1;
                liveHasHoles_ = true;
            }
            ++i;
        }
        pass.finished = true;
    }
    // Frame calls for those that have had their first frame and have something to do. The bits are
    // read again after every call, since a call may change those of the slots not visited yet.
    const std::size_t frameCount = live_.size();
    const std::size_t words = (frameCount + 63) / 64;
    for (std::size_t w = 0; w < words; ++w) {
        const uint64_t range = SlotMask(w, w * 64, frameCount);
        uint64_t bits = wantedBits_[w] & ~pendingBits_[w] & range;
        while (bits) {
            const unsigned b = static_cast<unsigned>(__builtin_ctzll(bits));
            live_[w * 64 + b]->OnFrame();
            const uint64_t later = range & ~((uint64_t{2} << b) - 1);
            bits = wantedBits_[w] & ~pendingBits_[w] & later;
        }
    }
    CompactLive();
}

void Engine::Step(double dt) {
    detail::CheckMainThread("Engine::Step");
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
        physics_->Step(static_cast<float>(step));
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
