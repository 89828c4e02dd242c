/*
 * Turns SDL keycodes into the game's keys with one stateless switch. Keycodes follow the
 * keyboard's layout, so A and D are matched by letter, not by their place on the board.
 */
#include "backend/sdl/Keyboard.h"

namespace munch {

Key KeyboardKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_a:
            return Key::A;
        case SDLK_d:
            return Key::D;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key::Enter;
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Back;
        case SDLK_F11:
            return Key::F11;
        default:
            return Key::Other;
    }
}

}  // namespace munch
