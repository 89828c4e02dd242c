/*
 * Collects one Vec4 per shadow and stretches a shared quad over the ground for each of them in a
 * single instanced draw. Init builds the program and the quad; within a frame the order is Clear,
 * Add, then Draw, which leaves blending and depth writing to the caller. Warm sets those states
 * itself.
 */
#include "backend/sdl/ShadowPass.h"

#include "backend/sdl/Renderer.h"

namespace munch {

namespace {

const char* kShadowVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 i_shadow;  // x, z, radius, strength
uniform mat4 u_viewProjection;
out vec2 v_local;
flat out float v_strength;
void main() {
    v_local = a_corner;
    v_strength = i_shadow.w;
    vec3 p = vec3(i_shadow.x + a_corner.x * i_shadow.z, 0.01, i_shadow.y + a_corner.y * i_shadow.z);
    gl_Position = u_viewProjection * vec4(p, 1.0);
}
)";

const char* kShadowFragment = R"(#version 300 es
precision highp float;
in vec2 v_local;
flat in float v_strength;
out vec4 o_color;
void main() {
    float r = length(v_local);
    float a = v_strength * pow(clamp(1.0 - r, 0.0, 1.0), 1.5) * 0.42;
    o_color = vec4(vec3(0.08, 0.12, 0.06) * a, a);
}
)";

}  // namespace

ShadowPass::~ShadowPass() {
    gl::DeletePass(program_, vao_, {quad_, buffer_});
}

bool ShadowPass::Init(std::string& error) {
    program_ = gl::BuildProgram(kShadowVertex, kShadowFragment, error);
    if (!program_) return false;
    viewProjection_ = gl::Uniform(program_, "u_viewProjection");
    // The attribute setup that follows binds nothing, so this call has to leave the vertex array
    // and the instance buffer bound.
    gl::MakeInstancedQuad(vao_, quad_, buffer_);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    // A divisor of 1 moves this attribute on once per shadow, so the six corners of a quad share
    // one x, z, radius and strength.
    glVertexAttribDivisor(1, 1);
    glBindVertexArray(0);
    return true;
}

void ShadowPass::Draw(const FrameView& view, gl::StateCache& state, FrameStats& stats) {
    if (shadows_.empty()) return;
    state.Program(program_);
    glUniformMatrix4fv(viewProjection_, 1, GL_FALSE, &view.viewProjection[0][0]);
    state.VertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    const auto bytes = static_cast<GLsizeiptr>(shadows_.size() * sizeof(Vec4));
    gl::StreamUpload(GL_ARRAY_BUFFER, bytes, bytes, shadows_.data());
    stats.uploadBytes += static_cast<int>(bytes);
    // Drawn a little nearer than the ground they lie on.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(shadows_.size()));
    glDisable(GL_POLYGON_OFFSET_FILL);
    ++stats.drawCalls;
}

void ShadowPass::Warm(gl::StateCache& state) {
    Clear();
    // Draw returns at once on an empty list, so one shadow of radius 0 is needed to reach the
    // driver.
    Add(0.0f, 0.0f, 0.0f, 0.0f);
    FrameStats ignored;
    state.Blend(true);
    state.DepthWrite(false);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Draw(FrameView{}, state, ignored);
    Clear();
}

}  // namespace munch
