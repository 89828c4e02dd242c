// Soft round shadows on the ground under the meshes that cast one, one instanced draw for all.
#pragma once

#include <string>
#include <vector>

#include "backend/sdl/FrameView.h"
#include "backend/sdl/GlCommon.h"

namespace munch {

struct FrameStats;

class ShadowPass {
public:
    ShadowPass() = default;
    ShadowPass(const ShadowPass&) = delete;
    ShadowPass& operator=(const ShadowPass&) = delete;
    ~ShadowPass();

    bool Init(std::string& error);
    // Forgets the last frame's shadows, keeping their memory.
    void Clear() { shadows_.clear(); }
    // A shadow centred at (x, z) on the ground, of the given radius and strength (0..1).
    void Add(float x, float z, float radius, float strength) {
        shadows_.emplace_back(x, z, radius, strength);
    }
    // Blends the shadows over the ground (premultiplied blending must be on).
    void Draw(const FrameView& view, gl::StateCache& state, FrameStats& stats);

    // Has the driver build the program in the state shadows are drawn in, with a shadow of no size.
    void Warm(gl::StateCache& state);

private:
    GLuint program_ = 0, vao_ = 0, quad_ = 0, buffer_ = 0;
    GLint viewProjection_ = -1;
    std::vector<Vec4> shadows_;  // x, z, radius, strength
};

}  // namespace munch
