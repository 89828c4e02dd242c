// The window's keys: which SDL keys stand for which of the game's keys. The phone's Back arrives as
// SDL's AC_BACK and means the same as Escape.
#include <gtest/gtest.h>

#include "platform/Input.h"

#ifdef MUNCH_HAVE_WINDOW
#include <SDL2/SDL.h>

#include "backend/sdl/Keyboard.h"
#endif

namespace munch {
namespace {

#ifdef MUNCH_HAVE_WINDOW

TEST(KeyboardTest, KeysStandForTheirActions) {
    const struct {
        SDL_Keycode key;
        Key is;
    } cases[] = {
        {SDLK_LEFT, Key::Left},       {SDLK_a, Key::A},
        {SDLK_RIGHT, Key::Right},     {SDLK_d, Key::D},
        {SDLK_RETURN, Key::Enter},    {SDLK_KP_ENTER, Key::Enter},
        {SDLK_SPACE, Key::Space},     {SDLK_ESCAPE, Key::Back},
        {SDLK_AC_BACK, Key::Back},    {SDLK_F11, Key::F11},
        {SDLK_BACKSPACE, Key::Other}, {SDLK_q, Key::Other},
        {SDLK_UNKNOWN, Key::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyboardKey(c.key), c.is) << SDL_GetKeyName(c.key);
}

#endif

}  // namespace
}  // namespace munch
