#include "platform/Sequence.h"

#include <new>

#include "platform/BlockPool.h"
#include "platform/Component.h"
#include "platform/Engine.h"

namespace munch {

// Frees the frame of a sequence that was never handed over; after Release() state_ is null and
// nothing happens. The frame's promise holds a reference to the state too, but state_ keeps it
// alive past destroy().
Sequence::~Sequence() {
    if (state_ && state_->handle) {
        state_->handle.destroy();
        state_->handle = nullptr;
        state_->finished = true;
    }
}

namespace detail {

namespace {
// Never destroyed: frames may be freed by static destructors that run after any pool would have been.
// Steps of 16 bytes up to 1 KB, 16 blocks to a chunk.
BlockPool& SequencePool() {
    static BlockPool* pool = new BlockPool(16, 64, 0, 16);
    return *pool;
}
}  // namespace

bool SequenceMemoryIsPooled() {
    return BlockPool::kPooled;
}
void* SequenceAllocate(std::size_t bytes) {
    return SequencePool().Allocate(bytes);
}
void SequenceFree(void* p, std::size_t bytes) noexcept {
    SequencePool().Free(p, bytes);
}

void EnqueueWait(std::coroutine_handle<Sequence::promise_type> h, WakeKind kind, double seconds) {
    Engine::Get().scheduler().Enqueue(h.promise().state, kind, seconds);
}
}  // namespace detail

Scheduler::Scheduler() {
    for (auto* q : {&gameTimers_, &realTimers_, &nextFrame_, &endOfFrame_, &physics_, &scratch_})
        q->reserve(256);
}

void Scheduler::Enqueue(const std::shared_ptr<SequenceState>& s, WakeKind kind, double seconds) {
    // Deadlines are absolute, so a wait of 2 s begun at game time 5 is stored as 7. The frame
    // number lets RunTimersAndNextFrame hold back waits begun in the current frame.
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
    // A body that stops its own sequence is still executing in the frame, so the frame can only go
    // here, after it has suspended.
    if (s->handle.done() || s->stopped) {
        s->finished = true;
        s->handle.destroy();
        s->handle = nullptr;
        if (owner) owner->ReleaseSequence(s.get());
    }
    // Rethrown last, so that the frame is freed and the owner informed even when the body threw.
    if (s->error) {
        auto e = s->error;
        s->error = nullptr;
        std::rethrow_exception(e);
    }
}

namespace {
// Slack for deadlines reached by summing frame steps (60 steps of 1/60 s are not exactly 1 s).
constexpr double kTimeSlack = 1e-7;
}  // namespace

void Scheduler::RunTimersAndNextFrame() {
    const TimeState& t = Engine::Get().time();
    // A sequence that throws must not cost the others their turn: the rest of the queue still runs (or
    // waits on), and the first exception goes on to the frame loop once the queues are done.
    std::exception_ptr first;
    auto drain = [&](std::vector<Entry>& queue, auto due) {
        if (queue.empty()) return;
        scratch_.clear();
        scratch_.swap(queue);
        // Waits enqueued while resuming land in `queue` and are looked at next time.
        for (std::size_t i = 0; i < scratch_.size(); ++i) {
            Entry& e = scratch_[i];
            if (e.state->finished) continue;
            if (e.frame < t.frameCount && due(e)) {
                ResumeKeepingError(e.state, first);
            } else {
                queue.push_back(std::move(e));
            }
        }
        scratch_.clear();
    };
    drain(gameTimers_, [&](const Entry& e) { return t.gameTime + kTimeSlack >= e.deadline; });
    drain(realTimers_, [&](const Entry& e) { return t.realTime + kTimeSlack >= e.deadline; });
    drain(nextFrame_, [](const Entry&) { return true; });
    if (first) std::rethrow_exception(first);
}

void Scheduler::ResumeKeepingError(const std::shared_ptr<SequenceState>& s, std::exception_ptr& first) {
    try {
        Resume(s);
    } catch (...) {
        if (!first) first = std::current_exception();
    }
}

void Scheduler::RunAll(std::vector<Entry>& queue) {
    if (queue.empty()) return;
    scratch_.clear();
    scratch_.swap(queue);
    std::exception_ptr first;
    for (auto& e : scratch_)
        if (!e.state->finished) ResumeKeepingError(e.state, first);
    scratch_.clear();
    if (first) std::rethrow_exception(first);
}

void Scheduler::RunEndOfFrame() {
    RunAll(endOfFrame_);
}

void Scheduler::RunPhysicsStep() {
    RunAll(physics_);
}

std::size_t Scheduler::waitingCount() const {
    return gameTimers_.size() + realTimers_.size() + nextFrame_.size() + endOfFrame_.size() + physics_.size();
}

// Drops only the queues' references; the coroutine frames are not destroyed here.
void Scheduler::Clear() {
    for (auto* q : {&gameTimers_, &realTimers_, &nextFrame_, &endOfFrame_, &physics_}) q->clear();
}

}  // namespace munch
