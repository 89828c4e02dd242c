// Skips the running test where frames cannot be drawn offscreen: a build without the window backend
// (the cross build for Arm), or a machine without OpenGL ES through EGL.
#pragma once

#include <gtest/gtest.h>

#include <string>

#ifdef MUNCH_HAVE_WINDOW
#include "backend/Backend.h"
#include "backend/sdl/Offscreen.h"
#include "content/GameAssets.h"
// The frames are drawn from the game's own meshes and sprites.
#define MUNCH_SKIP_WITHOUT_OFFSCREEN()                                       \
    do {                                                                     \
        ::munch::ProvideAssets(&::munch::GameAssets());                      \
        std::string offscreenWhy;                                            \
        if (!::munch::OffscreenAvailable(offscreenWhy))                      \
            GTEST_SKIP() << "no offscreen OpenGL ES here: " << offscreenWhy; \
    } while (false)
#else
#define MUNCH_SKIP_WITHOUT_OFFSCREEN() GTEST_SKIP() << "this build has no window backend"
#endif
