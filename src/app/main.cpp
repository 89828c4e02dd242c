// Entry point of munch-lanes.
#include "app/App.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// In a browser the return from main is reached after the page has run the frames in its own turns, no
// longer under the call that started main: the page hears the status here (web/page.js).
EM_JS(void, munch_game_ended, (int status), {
    if (Module.munchGameEnded) Module.munchGameEnded(status);
});
#endif

int main(int argc, char** argv) {
    const int status = munch::RunGuarded([&] { return munch::RunApp(argc, argv); });
#ifdef __EMSCRIPTEN__
    munch_game_ended(status);
#endif
    return status;
}
