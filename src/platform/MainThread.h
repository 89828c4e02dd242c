// The engine is single-threaded by contract: scenes, components, events, handles and the engine's
// block pools belong to the thread that first uses them (the program's main thread), and nothing in
// them takes a lock. Builds with MUNCH_THREAD_CHECKS (Debug and RelWithDebInfo: the test builds) stop
// at once when another thread calls in; Release builds compile the check away. The threads the game
// does run (the audio device, the sound bank's clip maker) touch none of this: the mixer gets a
// snapshot of the sources through its own triple buffer, the clip maker only fills sample arrays.
#pragma once

#include <thread>

namespace munch::detail {

// The main thread: the first to ask.
inline std::thread::id MainThread() {
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

// Reports `where` as called from the wrong thread and aborts.
[[noreturn]] void OffMainThread(const char* where) noexcept;

inline void CheckMainThread([[maybe_unused]] const char* where) noexcept {
#if defined(MUNCH_THREAD_CHECKS)
    if (std::this_thread::get_id() != MainThread()) [[unlikely]]
        OffMainThread(where);
#endif
}

}  // namespace munch::detail
