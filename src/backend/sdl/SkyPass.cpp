/*
 * Draws the sky with one triangle that covers the screen, colouring each pixel from its view
 * direction. Init must succeed before Draw, which sends the frame's camera, colours and light
 * direction and then draws three vertices without any buffer.
 */
#include "backend/sdl/SkyPass.h"

#include "backend/sdl/Renderer.h"

namespace munch {

namespace {

// Vertex numbers 0, 1 and 2 become the clip-space corners (-1, -1), (3, -1) and (-1, 3), a
// triangle that holds the whole -1..1 square.
const char* kSkyVertex = R"(#version 300 es
precision highp float;
uniform mat4 u_inverseViewProjection;
uniform vec3 u_cameraPosition;
out vec3 v_direction;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    // Points of the far plane follow the screen linearly, so the view direction can be interpolated.
    vec4 far = u_inverseViewProjection * vec4(p, 1.0, 1.0);
    v_direction = far.xyz / far.w - u_cameraPosition;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Repeated multiplication raises the cosine of the angle to the sun to the powers 6 and 48: the
// 6th gives a wide halo, the 48th a tight glow. At a cosine of 0.9 the tight one has all but gone
// (about 0.006) while the wide one is still 0.53, before their weights.
const char* kSkyFragment = R"(#version 300 es
precision mediump float;
in highp vec3 v_direction;
uniform vec3 u_horizon;
uniform vec3 u_zenith;
uniform vec3 u_toLight;
out vec4 o_color;
void main() {
    vec3 dir = normalize(v_direction);
    float up = dir.y;
    vec3 color = mix(u_horizon, u_zenith, smoothstep(0.0, 0.65, up));
    color = mix(color, u_horizon * 0.92, smoothstep(0.0, -0.3, up));
    float sun = max(dot(dir, u_toLight), 0.0);
    float sun2 = sun * sun, sun6 = sun2 * sun2 * sun2, sun12 = sun6 * sun6, sun24 = sun12 * sun12;
    color += vec3(1.0, 0.9, 0.7) * (sun24 * sun24 * 0.5 + sun6 * 0.12);
    o_color = vec4(color, 1.0);
}
)";
}  // namespace

SkyPass::~SkyPass() {
    if (program_) glDeleteProgram(program_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool SkyPass::Init(std::string& error) {
    program_ = gl::BuildProgram(kSkyVertex, kSkyFragment, error);
    if (!program_) return false;
    inverseViewProjection_ = gl::Uniform(program_, "u_inverseViewProjection");
    cameraPosition_ = gl::Uniform(program_, "u_cameraPosition");
    horizon_ = gl::Uniform(program_, "u_horizon");
    zenith_ = gl::Uniform(program_, "u_zenith");
    toLight_ = gl::Uniform(program_, "u_toLight");
    // The corners come from gl_VertexID; the vertex array holds no buffer.
    glGenVertexArrays(1, &vao_);
    return true;
}

void SkyPass::Draw(const FrameView& view, gl::StateCache& state, FrameStats& stats) {
    state.Program(program_);
    // Undoes the projection, so the shader can turn screen corners into world points.
    const Mat4 inverse = glm::inverse(view.viewProjection);
    glUniformMatrix4fv(inverseViewProjection_, 1, GL_FALSE, &inverse[0][0]);
    glUniform3fv(cameraPosition_, 1, &view.eye[0]);
    glUniform3fv(horizon_, 1, &view.horizon[0]);
    glUniform3fv(zenith_, 1, &view.zenith[0]);
    glUniform3fv(toLight_, 1, &view.toLight[0]);
    state.VertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
}

}  // namespace munch
