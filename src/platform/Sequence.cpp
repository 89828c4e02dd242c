#include "platform/Sequence.h"

#include <atomic>
#include <new>

#include "platform/Component.h"
#include "platform/Engine.h"

namespace munch {

Sequence::~Sequence() {
    if (state_ && state_->handle) {
        state_->handle.destroy();
        state_->handle = nullptr;
        state_->finished = true;
    }
}

namespace detail {

namespace {
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 64;  // up to 1 KB
constexpr std::size_t kBlocksPerChunk = 16;

struct FreeBlock {
    FreeBlock* next;
};

// Never destroyed: frames may be freed by static destructors that run after any pool would have been.
// Guarded by a spin lock, although sequences belong to the game thread, so that a test or tool that
// makes one elsewhere stays correct.
struct SequencePool {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    FreeBlock* free[kClasses] = {};
};
SequencePool& Pool() {
    static SequencePool* pool = new SequencePool;
    return *pool;
}
struct PoolLock {
    SequencePool& pool;
    explicit PoolLock(SequencePool& p) : pool(p) {
        while (pool.busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~PoolLock() { pool.busy.clear(std::memory_order_release); }
};
std::size_t ClassOf(std::size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every block comes from operator new, so a frame used after its end is caught.
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

bool SequenceMemoryIsPooled() { return kPooled; }

void* SequenceAllocate(std::size_t bytes) {
    const std::size_t c = ClassOf(bytes);
    if (!kPooled || c >= kClasses) return ::operator new(bytes);
    SequencePool& pool = Pool();
    PoolLock lock(pool);
    if (!pool.free[c]) {
        // A chunk at a time, threaded onto the list; chunks are kept for the life of the program.
        const std::size_t size = (c + 1) * kGrain;
        auto* chunk = static_cast<unsigned char*>(::operator new(size * kBlocksPerChunk));
        for (std::size_t i = kBlocksPerChunk; i-- > 0;) {
            auto* block = reinterpret_cast<FreeBlock*>(chunk + i * size);
            block->next = pool.free[c];
            pool.free[c] = block;
        }
    }
    FreeBlock* block = pool.free[c];
    pool.free[c] = block->next;
    return block;
}

void SequenceFree(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    const std::size_t c = ClassOf(bytes);
    if (!kPooled || c >= kClasses) {
        ::operator delete(p);
        return;
    }
    SequencePool& pool = Pool();
    PoolLock lock(pool);
    auto* block = static_cast<FreeBlock*>(p);
    block->next = pool.free[c];
    pool.free[c] = block;
}

void EnqueueWait(std::coroutine_handle<Sequence::promise_type> h, WakeKind kind, double seconds) {
    Engine::Get().scheduler().Enqueue(h.promise().state, kind, seconds);
}
}  // namespace detail

Scheduler::Scheduler() {
    for (auto* q : {&gameTimers_, &realTimers_, &nextFrame_, &endOfFrame_, &physics_, &scratch_}) q->reserve(256);
}

void Scheduler::Enqueue(const std::shared_ptr<SequenceState>& s, WakeKind kind, double seconds) {
    const TimeState& t = Engine::Get().time();
    switch (kind) {
        case WakeKind::GameSeconds:
            gameTimers_.push_back({s, t.gameTime + seconds, t.frameCount});
            break;
        case WakeKind::RealSeconds:
            realTimers_.push_back({s, t.realTime + seconds, t.frameCount});
            break;
        case WakeKind::NextFrame:
            nextFrame_.push_back({s, 0.0, t.frameCount});
            break;
        case WakeKind::EndOfFrame:
            endOfFrame_.push_back({s, 0.0, t.frameCount});
            break;
        case WakeKind::PhysicsStep:
            physics_.push_back({s, 0.0, t.frameCount});
            break;
    }
}

void Scheduler::Resume(const std::shared_ptr<SequenceState>& s) {
    if (s->finished || !s->handle) return;
    Component* owner = s->owner;
    s->running = true;
    s->handle.resume();
    s->running = false;
    if (s->handle.done() || s->stopped) {
        s->finished = true;
        s->handle.destroy();
        s->handle = nullptr;
        if (owner) owner->ReleaseSequence(s.get());
    }
    if (s->error) {
        auto e = s->error;
        s->error = nullptr;
        std::rethrow_exception(e);
    }
}

namespace {
// Slack for deadlines reached by summing frame steps (60 steps of 1/60 s are not exactly 1 s).
constexpr double kTimeSlack = 1e-7;
}

void Scheduler::RunTimersAndNextFrame() {
    const TimeState& t = Engine::Get().time();
    auto drain = [&](std::vector<Entry>& queue, auto due) {
        if (queue.empty()) return;
        scratch_.clear();
        scratch_.swap(queue);
        // Waits enqueued while resuming land in `queue` and are looked at next time.
        for (std::size_t i = 0; i < scratch_.size(); ++i) {
            Entry& e = scratch_[i];
            if (e.state->finished) continue;
            if (e.frame < t.frameCount && due(e)) {
                Resume(e.state);
            } else {
                queue.push_back(std::move(e));
            }
        }
        scratch_.clear();
    };
    drain(gameTimers_, [&](const Entry& e) { return t.gameTime + kTimeSlack >= e.deadline; });
    drain(realTimers_, [&](const Entry& e) { return t.realTime + kTimeSlack >= e.deadline; });
    drain(nextFrame_, [](const Entry&) { return true; });
}

void Scheduler::RunEndOfFrame() {
    if (endOfFrame_.empty()) return;
    scratch_.clear();
    scratch_.swap(endOfFrame_);
    for (auto& e : scratch_)
        if (!e.state->finished) Resume(e.state);
    scratch_.clear();
}

void Scheduler::RunPhysicsStep() {
    if (physics_.empty()) return;
    scratch_.clear();
    scratch_.swap(physics_);
    for (auto& e : scratch_)
        if (!e.state->finished) Resume(e.state);
    scratch_.clear();
}

std::size_t Scheduler::waitingCount() const {
    return gameTimers_.size() + realTimers_.size() + nextFrame_.size() + endOfFrame_.size() + physics_.size();
}

void Scheduler::Clear() {
    for (auto* q : {&gameTimers_, &realTimers_, &nextFrame_, &endOfFrame_, &physics_}) q->clear();
}

}  // namespace munch
