// In a browser the page, not the game, owns the thread: a loop that runs frames as fast as it can hands
// control back to the page now and then, so the page stays alive and its console shows the lines printed
// so far. The frames themselves, and their order, are the same as anywhere else. Elsewhere this is nothing.
#pragma once

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace munch {

class BrowserTurns {
public:
#ifdef __EMSCRIPTEN__
    void AfterFrame() {
        const double now = emscripten_get_now();
        if (now - since_ < kTurnMilliseconds) return;
        emscripten_sleep(0);
        since_ = emscripten_get_now();
    }

private:
    static constexpr double kTurnMilliseconds = 25.0;
    double since_ = emscripten_get_now();
#else
    void AfterFrame() {}
#endif
};

}  // namespace munch
