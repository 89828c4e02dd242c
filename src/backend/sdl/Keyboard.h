// The keyboard keys the game listens to, as SDL names them.
#pragma once

#include <SDL2/SDL.h>

#include "platform/Input.h"

namespace munch {

// The arrows and A/D lean, Enter and Space confirm, Escape and the phone's Back key (SDL's AC_BACK)
// go back, F11 toggles fullscreen. Key::Other for every other key.
Key KeyboardKey(SDL_Keycode key);

}  // namespace munch
