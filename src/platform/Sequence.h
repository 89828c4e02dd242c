// Timed sequences: C++20 coroutines owned by a component, resumed by the frame loop.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "platform/BlockPool.h"

namespace munch {

class Component;

// Book-keeping of one running sequence, shared between its owner and the scheduler's queues.
struct SequenceState {
    std::coroutine_handle<> handle;
    Component* owner = nullptr;
    bool running = false;   // inside resume() right now
    bool finished = false;  // ran to its end or was stopped; its frame is gone
    bool stopped = false;   // stopped while running: the frame goes once it suspends
    std::exception_ptr error;
};

namespace detail {
// The memory of sequences: coroutine frames, their shared state and the components' lists of them come
// from free lists by size (multiples of 16 bytes, up to 1 KB), which keep what they once handed out, so
// that starting a sequence in a running race (a bite's boost, the tap hint's timer) allocates nothing
// once sequences of that size have run before. Bigger blocks go to operator new directly.
void* SequenceAllocate(std::size_t bytes);
void SequenceFree(void* p, std::size_t bytes) noexcept;
// False in sanitizer builds, where every block comes from operator new so misuse is caught.
bool SequenceMemoryIsPooled();

template <class T>
using SequenceAllocator = FunctionAllocator<T, &SequenceAllocate, &SequenceFree>;
}  // namespace detail

// The return type of a sequence coroutine: `Sequence Foo() { co_await WaitForSeconds{1}; }`.
// Nothing runs until the component starts it with StartSequence.
class [[nodiscard]] Sequence {
public:
    struct promise_type {
        static void* operator new(std::size_t bytes) { return detail::SequenceAllocate(bytes); }
        static void operator delete(void* p, std::size_t bytes) noexcept { detail::SequenceFree(p, bytes); }

        std::shared_ptr<SequenceState> state =
            std::allocate_shared<SequenceState>(detail::SequenceAllocator<SequenceState>{});
        Sequence get_return_object() {
            state->handle = std::coroutine_handle<promise_type>::from_promise(*this);
            return Sequence(state);
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { state->error = std::current_exception(); }
    };

    Sequence(Sequence&& o) noexcept : state_(std::move(o.state_)) {}
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence();

    std::shared_ptr<SequenceState> Release() { return std::move(state_); }

private:
    explicit Sequence(std::shared_ptr<SequenceState> s) : state_(std::move(s)) {}
    std::shared_ptr<SequenceState> state_;
};

// What a sequence can wait for.
enum class WakeKind { GameSeconds, RealSeconds, NextFrame, EndOfFrame, PhysicsStep };

namespace detail {
void EnqueueWait(std::coroutine_handle<Sequence::promise_type> h, WakeKind kind, double seconds);
}

template <WakeKind Kind>
struct WaitAwaiter {
    double seconds = 0.0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Sequence::promise_type> h) const {
        detail::EnqueueWait(h, Kind, seconds);
    }
    void await_resume() const noexcept {}
};

// Waits scaled game seconds; resumes in the first later frame at or past the deadline.
inline WaitAwaiter<WakeKind::GameSeconds> WaitForSeconds(double s) {
    return {s};
}
// Waits real seconds, unaffected by time scale.
inline WaitAwaiter<WakeKind::RealSeconds> WaitForRealSeconds(double s) {
    return {s};
}
// Resumes in the next frame, after the frame's OnFrame calls.
inline WaitAwaiter<WakeKind::NextFrame> NextFrame() {
    return {};
}
// Resumes at the end of this frame (after rendering); from inside an end-of-frame resume, the next one.
inline WaitAwaiter<WakeKind::EndOfFrame> WaitForEndOfFrame() {
    return {};
}
// Resumes right after the next physics step.
inline WaitAwaiter<WakeKind::PhysicsStep> WaitForPhysicsStep() {
    return {};
}

// Queues of waiting sequences; the frame loop drains them at its fixed points.
class Scheduler {
public:
    Scheduler();
    void Enqueue(const std::shared_ptr<SequenceState>& s, WakeKind kind, double seconds);
    // Game and real time deadlines, and next-frame waits, of sequences that did not start waiting in
    // this very frame.
    void RunTimersAndNextFrame();
    void RunEndOfFrame();
    void RunPhysicsStep();
    // Resumes one sequence and cleans up after it if it finished or was stopped meanwhile.
    static void Resume(const std::shared_ptr<SequenceState>& s);
    std::size_t waitingCount() const;
    void Clear();

private:
    struct Entry {
        std::shared_ptr<SequenceState> state;
        double deadline;
        int64_t frame;
    };
    // Resumes `s`; an exception it throws is kept in `first` unless one is kept already.
    static void ResumeKeepingError(const std::shared_ptr<SequenceState>& s, std::exception_ptr& first);
    // Resumes every sequence of the queue that is still running, then rethrows the first exception.
    void RunAll(std::vector<Entry>& queue);

    std::vector<Entry> gameTimers_, realTimers_, nextFrame_, endOfFrame_, physics_;
    std::vector<Entry> scratch_;
};

}  // namespace munch
