// The sky: a gradient from horizon to zenith with the sun's glow, drawn on the far plane after the
// opaque meshes so that only the pixels they leave are shaded.
#pragma once

#include <string>

#include "backend/sdl/FrameView.h"
#include "backend/sdl/GlCommon.h"

namespace munch {

struct FrameStats;

class SkyPass {
public:
    SkyPass() = default;
    SkyPass(const SkyPass&) = delete;
    SkyPass& operator=(const SkyPass&) = delete;
    ~SkyPass();

    bool Init(std::string& error);
    // Depth writing must be off and the depth test on (LEQUAL): the sky fills what stays at the far plane.
    void Draw(const FrameView& view, gl::StateCache& state, FrameStats& stats);

private:
    GLuint program_ = 0, vao_ = 0;
    GLint inverseViewProjection_ = -1, cameraPosition_ = -1, horizon_ = -1, zenith_ = -1, toLight_ = -1;
};

}  // namespace munch
