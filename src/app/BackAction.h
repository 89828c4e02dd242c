// Back, the one way out of a screen: Escape at a desktop, the system Back on a phone, B on a pad. The
// backend only turns those into Key::Back; what a press means is decided here, from what the screen
// shows, so that it reads the same headless and in the window.
#pragma once

#include <cstdint>

namespace munch {

class Engine;

enum class BackOutcome : std::uint8_t {
    Nothing,       // the splash, the race and its ceremony: the game has no pause screen
    ClosedDrawer,  // an open settings drawer on the menu folds back in, as a tap on its gear would
    PressedMenu,   // the end panel's Menu button, through the same reach check as a tap
    Quit,          // the start menu with nothing open: the game asks to end
};

// What a press of Back does at this moment; a quit sets the engine's quitRequested.
BackOutcome PressBack(Engine& engine);

}  // namespace munch
