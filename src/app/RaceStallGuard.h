// Ends a race that has stopped making progress: no hamster's score has changed for a long time while
// the race runs. The level loader refuses the levels that cannot be finished; this is for whatever it
// cannot see, so that no session, headless or in a window, sits on a race for ever.
#pragma once

#include <cstdint>
#include <string>

namespace munch {

class Engine;

class RaceStallGuard {
public:
    // Game seconds without any score changing, while a race runs, after which the race is given up.
    static constexpr double kNoProgressSeconds = 120.0;

    // Call after every frame. Empty while all is well; once the race has stalled, the line to print
    // (without the program's prefix), naming the level file.
    std::string AfterFrame(Engine& engine);

private:
    const void* scoreManager_ = nullptr;  // the race being watched
    int64_t scoreSum_ = -1;
    double lastChange_ = 0.0;
};

}  // namespace munch
