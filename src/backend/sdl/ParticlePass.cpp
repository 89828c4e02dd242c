/*
 * Turns the playing effects into a flat list of sprites, uploads it and draws a quad for each
 * sprite. Init builds the program and records the vertex layout, and has to succeed before
 * anything is drawn. Draw fills particles_ through EmitParticles and hands over to Submit, which
 * sets the state, uploads the list and issues the draw. Warm goes through the same Submit with a
 * stand-alone sprite, so the driver meets the program in exactly the state real frames use.
 */
#include "backend/sdl/ParticlePass.h"

#include "backend/sdl/Renderer.h"

namespace munch {

namespace {

// The corner is turned first, then laid along the camera's right and up axes and scaled by the
// size. With a rotation of a quarter turn, corner (1, 0) becomes (0, 1) and points up the screen.
// v_local keeps the unturned corner, so the picture drawn from it turns with the quad.
const char* kParticleVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_place;  // position, size
layout(location = 2) in vec4 i_color;
layout(location = 3) in vec4 i_look;   // shape, rotation, additive
uniform mat4 u_viewProjection;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_local;
out vec4 v_color;
flat out vec2 v_look;
void main() {
    float c = cos(i_look.y), s = sin(i_look.y);
    vec2 corner = vec2(c * a_corner.x - s * a_corner.y, s * a_corner.x + c * a_corner.y);
    vec3 p = i_place.xyz + (u_right * corner.x + u_up * corner.y) * i_place.w;
    v_local = a_corner;
    v_color = i_color;
    v_look = vec2(i_look.x, i_look.z);
    gl_Position = u_viewProjection * vec4(p, 1.0);
}
)";

// The shape numbers must match the constants in Particles.cpp; the last branch takes 5. The
// additive share only lowers the alpha written: with a = 0.6 and additive 0.5 the output alpha is
// 0.3, so 70% of what lies behind remains while the full colour is added.
const char* kParticleFragment = R"(#version 300 es
precision highp float;
in vec2 v_local;
in vec4 v_color;
flat in vec2 v_look;
out vec4 o_color;
void main() {
    int shape = int(v_look.x + 0.5);
    float r = length(v_local);
    float a = 0.0;
    vec3 color = v_color.rgb;
    if (shape == 0) {
        a = pow(clamp(1.0 - r, 0.0, 1.0), 2.0);
    } else if (shape == 1) {
        vec2 q = abs(v_local) - vec2(0.6);
        a = 1.0 - smoothstep(-0.1, 0.1, max(q.x, q.y));
    } else if (shape == 2) {
        float rays = exp(-abs(v_local.x) * 10.0) * (1.0 - abs(v_local.y)) + exp(-abs(v_local.y) * 10.0) * (1.0 - abs(v_local.x));
        a = clamp(rays + pow(clamp(1.0 - r * 2.0, 0.0, 1.0), 2.0), 0.0, 1.0);
        color = mix(color, vec3(1.0), 0.4 * (1.0 - r));
    } else if (shape == 3) {
        float angle = atan(v_local.y, v_local.x) + 1.5708;
        float wave = abs(fract(angle * 5.0 / 6.28318) * 2.0 - 1.0);
        float edge = mix(0.45, 0.95, pow(1.0 - wave, 1.6));
        a = 1.0 - smoothstep(edge - 0.08, edge, r);
        color = mix(color, vec3(1.0), 0.35 * (1.0 - r / edge));
    } else if (shape == 4) {
        vec2 q = abs(v_local) - vec2(0.85, 0.45);
        a = 1.0 - smoothstep(-0.06, 0.06, max(q.x, q.y));
    } else {
        a = pow(clamp(1.0 - r, 0.0, 1.0), 1.5);
        color *= 1.0 + 0.4 * (1.0 - r);
    }
    a *= v_color.a;
    // Premultiplied: an added particle brings light and covers nothing.
    o_color = vec4(color * a, a * (1.0 - v_look.y));
}
)";

}  // namespace

ParticlePass::~ParticlePass() {
    gl::DeletePass(program_, vao_, {quad_, buffer_});
}

// A program that fails to build returns before the vertex array and buffers are made, leaving
// their names at 0.
bool ParticlePass::Init(std::string& error) {
    program_ = gl::BuildProgram(kParticleVertex, kParticleFragment, error);
    if (!program_) return false;
    viewProjection_ = gl::Uniform(program_, "u_viewProjection");
    right_ = gl::Uniform(program_, "u_right");
    up_ = gl::Uniform(program_, "u_up");
    // The attribute calls below act on whatever vertex array and array buffer are bound, so they
    // count on this call leaving vao_ and buffer_ bound.
    gl::MakeInstancedQuad(vao_, quad_, buffer_);
    const auto stride = static_cast<GLsizei>(sizeof(ParticleSprite));
    // The field order of ParticleSprite is the vertex layout: for i = 1 the offset is 16 bytes,
    // past position and size, where color begins. Reordering the fields means changing the shader
    // inputs too.
    for (GLuint i = 0; i < 3; ++i) {
        glEnableVertexAttribArray(1 + i);
        glVertexAttribPointer(1 + i, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(i * 4 * sizeof(float)));
        // Advances once per sprite instead of once per vertex, so the corners of a quad share the
        // same values.
        glVertexAttribDivisor(1 + i, 1);
    }
    glBindVertexArray(0);
    return true;
}

void ParticlePass::Draw(const std::vector<std::pair<const ParticleEffect*, Mat4>>& effects,
                        const FrameView& view, gl::StateCache& state, FrameStats& stats) {
    particles_.clear();
    // Sprites are drawn in the order they are emitted; nothing sorts them by depth.
    for (const auto& [fx, world] : effects) EmitParticles(*fx, world, particles_);
    Submit(view, state, stats);
}

void ParticlePass::Submit(const FrameView& view, gl::StateCache& state, FrameStats& stats) {
    // Returns before touching the state or the stats, so a frame without particles costs no draw
    // call.
    if (particles_.empty()) return;
    state.DepthTest(true);
    // Walls and meshes still hide particles through the depth test, but a sprite's transparent
    // edge must not cut holes in the sprites drawn after it.
    state.DepthWrite(false);
    state.Blend(true);
    // Matches the premultiplied output of the fragment shader. The factors are set past the state
    // cache.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    state.Program(program_);
    glUniformMatrix4fv(viewProjection_, 1, GL_FALSE, &view.viewProjection[0][0]);
    glUniform3fv(right_, 1, &view.right[0]);
    glUniform3fv(up_, 1, &view.up[0]);
    state.VertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    const auto bytes = static_cast<GLsizeiptr>(particles_.size() * sizeof(ParticleSprite));
    gl::StreamUpload(GL_ARRAY_BUFFER, bytes, bytes, particles_.data());
    stats.uploadBytes += static_cast<int>(bytes);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(particles_.size()));
    ++stats.drawCalls;
    stats.particles = static_cast<int>(particles_.size());
}

// The default sprite has size 0, so its corners meet in one point and no pixel is covered, yet the
// list is not empty and Submit goes all the way to the draw. The next Draw clears it.
void ParticlePass::Warm(gl::StateCache& state) {
    particles_.assign(1, ParticleSprite{});
    FrameStats ignored;
    Submit(FrameView{}, state, ignored);
}

}  // namespace munch
