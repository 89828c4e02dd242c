/*
 * Builds the four programs that draw meshes and gives them the frame's camera, light and fog. They
 * are two forms of one vertex source, plain and deforming, each linked with a matte and a glossy
 * fragment shader. Build has to succeed with the context current; after that BeginFrame runs
 * before a frame's mesh draws, and Program picks the variant for a draw. A uniform added to the
 * shared vertex source has to be looked up in BuildMeshProgram and set in BeginFrame as well.
 */
#include "backend/sdl/ShaderLibrary.h"

#include <algorithm>

namespace munch {

namespace {

// Every mesh goes through one vertex shader: the material's look is a per-instance number, so all the
// instances of a mesh are one draw whatever they wear. It is compiled twice: with DEFORM for the
// instances whose shape changes (the cheeks' blend shape, the body's bubble and what follows it), and
// without for the rest (stems, leaves, the ground, platforms), which then fetch and work out less.
const char* kMeshVertex = R"(
precision highp float;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;   // rgb, and how much the material tints it
layout(location = 3) in vec4 a_extra;   // material slot, gloss * 255
#ifdef DEFORM
layout(location = 4) in vec3 a_blend;   // blend shape 0 at full weight
#endif
layout(location = 5) in vec4 i_row0;    // the model matrix, by rows (its last row is 0 0 0 1)
layout(location = 6) in vec4 i_row1;
layout(location = 7) in vec4 i_row2;
#ifdef DEFORM
layout(location = 8) in vec4 i_normal0;  // the normal matrix by columns; w: the bubble centre, mesh units
layout(location = 9) in vec4 i_normal1;
layout(location = 10) in vec4 i_normal2;
#else
layout(location = 8) in vec3 i_normal0;
layout(location = 9) in vec3 i_normal1;
layout(location = 10) in vec3 i_normal2;
#endif
layout(location = 11) in vec4 i_c0;
layout(location = 12) in vec4 i_c1;
layout(location = 13) in vec4 i_c2;
layout(location = 14) in vec4 i_deform;  // blend weight 0..1, bubble radius, bubble falloff, look
uniform mat4 u_viewProjection;
uniform vec3 u_cameraPosition;
uniform vec3 u_toLight;
uniform vec3 u_lightColor;
uniform vec3 u_skyLight;
uniform vec3 u_groundLight;
uniform vec3 u_rimColor;
uniform vec3 u_fogColor;
uniform vec2 u_fog;           // start, 1 / (end - start)
uniform float u_doubleSided;  // 1: the back of a face is lit like its front
out vec4 v_color;     // lit and fogged, premultiplied by nothing yet; a: opacity
out vec4 v_specular;  // the highlight's colour at full strength (fog and gloss in it); w: its exponent
out vec3 v_normal;
out vec3 v_toEye;
// Diffuse, ambient, rim and fog are worked out per vertex (the meshes are finely divided); only the
// highlight, which is sharp, is left to the fragment shader, and only for the meshes with gloss.
void main() {
    vec3 n = a_normal;
#ifdef DEFORM
    vec3 p = a_position + a_blend * i_deform.x;
    if (i_deform.y != 0.0 && i_deform.z > 0.0) {
        // The bubble: points near its centre are pushed out along their direction from it, fading to
        // nothing at the falloff distance; the body keeps its feet on the ground while it swells.
        vec3 d = p - vec3(i_normal0.w, i_normal1.w, i_normal2.w);
        float dist = length(d);
        float w = clamp(1.0 - (dist * dist) / (i_deform.z * i_deform.z), 0.0, 1.0);
        if (dist > 1e-4) {
            vec3 dir = d / dist;
            p += dir * (i_deform.y * w);
            n = normalize(n + dir * (i_deform.y * w * 1.5));
        }
        p.y = max(p.y, min(a_position.y, 0.0));
    }
    vec4 local = vec4(p, 1.0);
#else
    vec4 local = vec4(a_position, 1.0);
#endif
    vec3 world = vec3(dot(i_row0, local), dot(i_row1, local), dot(i_row2, local));
    gl_Position = u_viewProjection * vec4(world, 1.0);

    int slot = int(a_extra.x + 0.5);
    vec4 material = slot == 0 ? i_c0 : (slot == 1 ? i_c1 : i_c2);
    vec3 base = a_color.rgb * mix(vec3(1.0), material.rgb, a_color.a);
    float gloss = a_extra.y / 255.0;
    // Looks: 0 standard, 1 unlit, 2 fur, 3 leaf, 4 glow, 5 UI (unlit), as ShaderKind numbers them.
    int look = int(i_deform.w + 0.5);
    bool fur = look == 2, leaf = look == 3;
    float lit = look == 1 || look == 5 ? 0.0 : 1.0;
    float glow = look == 4 ? 1.0 : 0.0;

    vec3 toEye = u_cameraPosition - world;
    float dist = length(toEye);
    vec3 V = toEye / max(dist, 1e-4);
    vec3 N = normalize(mat3(i_normal0.xyz, i_normal1.xyz, i_normal2.xyz) * n);
    float ndv = dot(N, V);
    if (u_doubleSided > 0.5 && ndv < 0.0) {
        N = -N;
        ndv = -ndv;
    }
    float ndl = dot(N, u_toLight);
    // Wrapped diffuse keeps the shadow side soft; fur wraps furthest and is softened again.
    float wrap = fur ? 0.6 : (leaf ? 0.45 : 0.3);
    float diffuse = clamp((ndl + wrap) / (1.0 + wrap), 0.0, 1.0);
    if (fur) diffuse = diffuse * diffuse * (3.0 - 2.0 * diffuse);
    vec3 ambient = mix(u_groundLight, u_skyLight, N.y * 0.5 + 0.5);
    vec3 color = base * (ambient + u_lightColor * (diffuse * 0.8));
    if (leaf) color += base * u_lightColor * (max(-ndl, 0.0) * 0.35);
    // Rim light lifts silhouettes off the background, strongest on fur.
    float edge = 1.0 - max(ndv, 0.0);
    float fresnel = edge * edge * edge;
    float rim = fur ? 0.6 : (leaf ? 0.06 : 0.25);
    color += (fresnel * rim) * u_rimColor * (0.4 + 0.6 * base);
    vec3 glowColor = base * 0.9 + vec3(fresnel * 0.35);
    color = mix(base, mix(color, glowColor, glow), lit);
    float alpha = i_c0.a * mix(1.0, 0.35 + 0.5 * fresnel, glow);
    float fog = clamp((dist - u_fog.x) * u_fog.y, 0.0, 1.0);
    fog *= fog;
    v_color = vec4(mix(color, u_fogColor, fog), alpha);
    vec3 shine = mix(u_lightColor * 0.8, vec3(1.0), glow) * (gloss * lit * (1.0 - fog));
    v_specular = vec4(shine, mix(12.0, 90.0, gloss));
    v_normal = N;
    v_toEye = toEye;
}
)";

// Meshes without gloss anywhere: everything was done per vertex.
const char* kMeshMatteFragment = R"(#version 300 es
precision mediump float;
in vec4 v_color;
out vec4 o_color;
void main() {
    o_color = vec4(v_color.rgb * v_color.a, v_color.a);
}
)";

// Meshes with gloss: the highlight per pixel, from the interpolated normal and the exact view direction.
const char* kMeshGlossyFragment = R"(#version 300 es
precision mediump float;
in vec4 v_color;
in vec4 v_specular;
in vec3 v_normal;
in highp vec3 v_toEye;
uniform highp vec3 u_toLight;  // highp: the vertex shader declares it too
out vec4 o_color;
void main() {
    vec3 N = normalize(v_normal);
    vec3 H = normalize(u_toLight + normalize(v_toEye));
    vec3 color = v_color.rgb + v_specular.rgb * pow(max(dot(N, H), 0.0), v_specular.w);
    o_color = vec4(color * v_color.a, v_color.a);
}
)";

// Links one variant and stores its uniform locations in out. On failure it returns false with
// out.program at 0, and the locations keep the values they had. The fragment source has to arrive
// complete, with its own version line.
bool BuildMeshProgram(MeshProgram& out, bool deform, const char* fragment, std::string& error) {
    // GLSL ES wants the version directive before anything else, and kMeshVertex opens with a line
    // break and has no version line of its own. So the version goes first, then the DEFORM switch,
    // then the shared text; the define has to precede the first #ifdef, which already picks the
    // vertex inputs.
    const std::string vertex =
        std::string("#version 300 es\n") + (deform ? "#define DEFORM 1\n" : "") + kMeshVertex;
    out.program = gl::BuildProgram(vertex.c_str(), fragment, error);
    if (!out.program) return false;
    // The names have to match the uniform declarations in the shader source letter for letter,
    // since the C++ compiler cannot check them.
    auto at = [&out](const char* name) { return gl::Uniform(out.program, name); };
    out.viewProjection = at("u_viewProjection");
    out.toLight = at("u_toLight");
    out.lightColor = at("u_lightColor");
    out.skyLight = at("u_skyLight");
    out.groundLight = at("u_groundLight");
    out.rimColor = at("u_rimColor");
    out.cameraPosition = at("u_cameraPosition");
    out.fogColor = at("u_fogColor");
    out.fog = at("u_fog");
    out.doubleSided = at("u_doubleSided");
    return true;
}

}  // namespace

// Skips programs that were never built, so it also suits a library whose Build stopped half way or
// never ran. The context has to be current if there is a program to delete.
ShaderLibrary::~ShaderLibrary() {
    for (const MeshProgram* p : {&matte_, &glossy_, &matteDeform_, &glossyDeform_})
        if (p->program) glDeleteProgram(p->program);
}

// Stops at the first variant that fails, since && does not go on to the next. The variants built
// before it keep their programs until the destructor runs.
bool ShaderLibrary::Build(std::string& error) {
    return BuildMeshProgram(matte_, false, kMeshMatteFragment, error) &&
           BuildMeshProgram(glossy_, false, kMeshGlossyFragment, error) &&
           BuildMeshProgram(matteDeform_, true, kMeshMatteFragment, error) &&
           BuildMeshProgram(glossyDeform_, true, kMeshGlossyFragment, error);
}

// Uniform values belong to a program, so each of the four gets the full set even if the frame ends
// up drawing with fewer. The program is made current first, because glUniform calls act on the
// current one.
void ShaderLibrary::BeginFrame(const FrameView& view, gl::StateCache& state) {
    for (MeshProgram* program : {&matte_, &glossy_, &matteDeform_, &glossyDeform_}) {
        state.Program(program->program);
        glUniformMatrix4fv(program->viewProjection, 1, GL_FALSE, &view.viewProjection[0][0]);
        glUniform3fv(program->toLight, 1, &view.toLight[0]);
        glUniform3fv(program->lightColor, 1, &view.lightColor[0]);
        glUniform3fv(program->skyLight, 1, &view.skyLight[0]);
        glUniform3fv(program->groundLight, 1, &view.groundLight[0]);
        glUniform3fv(program->rimColor, 1, &view.rimColor[0]);
        glUniform3fv(program->cameraPosition, 1, &view.eye[0]);
        glUniform3fv(program->fogColor, 1, &view.horizon[0]);
        // With fogStart 20 and fogEnd 70 the factor is 0.02, so a vertex 45 away gets 25 * 0.02 =
        // 0.5, which the shader squares to 0.25. The floor of 0.001 keeps the division defined
        // when the two distances are equal or swapped; fog then jumps to full just past the start.
        glUniform2f(program->fog, view.fogStart, 1.0f / std::max(view.fogEnd - view.fogStart, 1e-3f));
        // Each frame starts single-sided. The uniform and lastDoubleSided have to change together:
        // a draw that trusted a stale value would skip the update and light its mesh with the
        // wrong setting.
        glUniform1f(program->doubleSided, 0.0f);
        program->lastDoubleSided = 0.0f;
    }
}

}  // namespace munch
