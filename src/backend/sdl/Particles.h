// The particles of the particle effects, worked out from each effect's own clock rather than simulated.
#pragma once

#include <vector>

#include "platform/Math.h"

namespace munch {

class ParticleEffect;

// Play, stop, restarts and the simulation speed then need no state of the renderer's own.
struct ParticleSprite {
    Vec3 position{0.0f};
    float size = 0.0f;
    Color color{1.0f};
    // Which picture the particle shader draws (see the shader), its turn, and 0 blended or 1 added.
    float shape = 0.0f;
    float rotation = 0.0f;
    float additive = 0.0f;
};

// Appends the particles of a playing effect placed by `world` (its object's world matrix).
void EmitParticles(const ParticleEffect& effect, const Mat4& world, std::vector<ParticleSprite>& out);

}  // namespace munch
