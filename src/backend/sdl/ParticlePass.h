// The particles of the playing effects: camera-facing sprites over everything in the world, one
// instanced draw for all.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backend/sdl/FrameView.h"
#include "backend/sdl/GlCommon.h"
#include "backend/sdl/Particles.h"

namespace munch {

struct FrameStats;

class ParticlePass {
public:
    ParticlePass() = default;
    ParticlePass(const ParticlePass&) = delete;
    ParticlePass& operator=(const ParticlePass&) = delete;
    ~ParticlePass();

    bool Init(std::string& error);
    // Emits the effects' particles (each effect with its world matrix) and draws them blended, depth
    // tested but not written.
    void Draw(const std::vector<std::pair<const ParticleEffect*, Mat4>>& effects, const FrameView& view,
              gl::StateCache& state, FrameStats& stats);

    // Has the driver build the program in the state particles are drawn in, with a particle of no size.
    void Warm(gl::StateCache& state);

private:
    void Submit(const FrameView& view, gl::StateCache& state, FrameStats& stats);

    GLuint program_ = 0, vao_ = 0, quad_ = 0, buffer_ = 0;
    GLint viewProjection_ = -1, right_ = -1, up_ = -1;
    std::vector<ParticleSprite> particles_;  // this frame's, the memory kept for the next
};

}  // namespace munch
