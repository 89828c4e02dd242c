#include "backend/sdl/Renderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>
#include <set>
#include <unordered_map>

#include "backend/sdl/GlCommon.h"
#include "backend/sdl/Particles.h"
#include "backend/sdl/UiPass.h"
#include "content/Meshes.h"
#include "platform/Engine.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/UI.h"

namespace munch {

namespace {

// ---- Shaders ----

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

// The sky is drawn after the opaque meshes, on the far plane, so only the pixels they leave are shaded.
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

// ---- Geometry on the GPU ----

// A mesh with a distant version draws that while its bounding sphere is less than this many pixels in
// radius on screen: the race's hamsters, seen from behind their lanes, are about 40; the start menu
// and the podium show them several times that.
constexpr float kDistantBelowPixels = 48.0f;

struct PackedVertex {
    float position[3];
    float normal[3];
    std::uint8_t color[4];
    std::uint8_t extra[4];
    float blend[3];
};

struct MeshInstance {
    float rows[12];     // the model matrix's first three rows
    float normals[12];  // the normal matrix's columns, each with one coordinate of the bubble centre
    float colors[12];
    float deform[4];
};

// A run of a mesh's triangles drawn with one face culling (the faces of closed pieces that are never
// seen, GL_BACK or GL_FRONT, or 0 for the open pieces) and one fragment shader: with the per-pixel
// highlight when a corner of the triangle has gloss, without when none has (the highlight adds
// nothing there, and the plainer program interpolates 4 values where the glossy one has 14).
struct IndexRange {
    GLsizei first = 0, count = 0;  // in indices
    GLenum hidden = 0;
    bool glossy = false;
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    GLenum indexType = GL_UNSIGNED_INT;  // 16 bits where the vertices allow it
    GLsizei indexSize = 4;
    bool doubleSided = false;
    bool blendShape = false;  // has a blend shape: weighted instances need the deforming shader
    float shadowRadius = 0.0f;
    float radius = 0.0f;  // of the bounding sphere about the mesh's origin
    bool glossy = false;  // some vertex has gloss: highlights are drawn per pixel
    // The coarser version drawn where the mesh is small on screen (looked up at its first need).
    GpuMesh* distant = nullptr;
    bool distantLooked = false;
    // Opaque instances draw these runs, which leave out the faces of the closed pieces that face
    // inwards (a closed piece: every edge shared by two of its faces running it in opposite
    // directions). See-through instances draw every face in the mesh's own order, from index 0.
    std::array<IndexRange, 6> ranges{};
    int rangeCount = 0;
    bool closed() const {
        for (int i = 0; i < rangeCount; ++i)
            if (ranges[static_cast<std::size_t>(i)].hidden) return true;
        return false;
    }
};

// For each triangle of a mesh, which of its faces can never be seen when the mesh is opaque: those
// facing inwards when it belongs to a closed piece (every edge shared by two faces of the piece running
// it in opposite directions), GL_BACK or GL_FRONT by the piece's winding; 0 for the triangles of open
// pieces, of pieces enclosing no volume, and for slivers.
std::vector<GLenum> HiddenFaces(const MeshData& data) {
    const std::size_t count = data.indices.size() / 3 * 3;
    std::vector<GLenum> hidden(count / 3, 0);
    if (count == 0) return hidden;
    // Edges are matched by position: flat-shaded meshes repeat a corner once per face.
    std::unordered_map<std::uint64_t, std::uint32_t> corners;
    std::vector<std::uint32_t> corner(data.vertices.size());
    for (std::size_t i = 0; i < data.vertices.size(); ++i) {
        const Vec3 q = glm::round(data.vertices[i].position * 4096.0f);
        const auto key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(static_cast<int>(q.x)) & 0x1FFFFFu)
             << 42) |
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(static_cast<int>(q.y)) & 0x1FFFFFu)
             << 21) |
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(static_cast<int>(q.z)) & 0x1FFFFFu));
        corner[i] = corners.emplace(key, static_cast<std::uint32_t>(corners.size())).first->second;
    }
    for (std::uint32_t index : data.indices)
        if (index >= corner.size()) return hidden;
    std::unordered_map<std::uint64_t, int> edges;  // directed edge -> how often, less the reverse
    // The pieces (corners joined by faces), each with its signed volume.
    std::vector<std::uint32_t> piece(corners.size());
    for (std::uint32_t i = 0; i < piece.size(); ++i) piece[i] = i;
    auto find = [&piece](std::uint32_t i) {
        while (piece[i] != i) i = piece[i] = piece[piece[i]];
        return i;
    };
    std::vector<std::pair<std::uint32_t, double>> volumes;  // first corner of the face, its volume
    auto cornerOf = [&](std::size_t t, int k) {
        return corner[data.indices[t + static_cast<std::size_t>(k)]];
    };
    auto sliver = [&](std::size_t t) {
        const std::uint32_t a = cornerOf(t, 0), b = cornerOf(t, 1), c = cornerOf(t, 2);
        return a == b || b == c || c == a;
    };
    for (std::size_t t = 0; t < count; t += 3) {
        if (sliver(t)) continue;  // a sliver adds no surface
        const std::uint32_t v[3] = {cornerOf(t, 0), cornerOf(t, 1), cornerOf(t, 2)};
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = v[k], b = v[(k + 1) % 3];
            ++edges[(static_cast<std::uint64_t>(a) << 32) | b];
            --edges[(static_cast<std::uint64_t>(b) << 32) | a];
        }
        const Vec3& p0 = data.vertices[data.indices[t]].position;
        const Vec3& p1 = data.vertices[data.indices[t + 1]].position;
        const Vec3& p2 = data.vertices[data.indices[t + 2]].position;
        volumes.emplace_back(v[0], static_cast<double>(glm::dot(p0, glm::cross(p1, p2))));
        piece[find(v[1])] = find(v[0]);
        piece[find(v[2])] = find(v[0]);
    }
    // An edge left unmatched opens the piece it belongs to.
    std::unordered_map<std::uint32_t, bool> open;
    for (const auto& [edge, balance] : edges)
        if (balance != 0) open[find(static_cast<std::uint32_t>(edge >> 32))] = true;
    std::unordered_map<std::uint32_t, double> byPiece;
    for (const auto& [first, volume] : volumes) byPiece[find(first)] += volume;
    std::size_t face = 0, front = 0, back = 0;
    for (std::size_t t = 0; t < count; t += 3, ++face) {
        if (sliver(t)) continue;
        const std::uint32_t root = find(cornerOf(t, 0));
        if (open.count(root)) continue;
        const double volume = byPiece[root];
        // The game's space is left-handed: a face turning anticlockwise about its outward normal there
        // is drawn clockwise on the screen, which GL calls a back face... of the outside of the piece.
        // So the faces to leave out are the front ones of a piece wound that way, and the back ones of
        // the other.
        if (volume > 1e-12)
            hidden[face] = GL_FRONT, ++front;
        else if (volume < -1e-12)
            hidden[face] = GL_BACK, ++back;
    }
    // Slivers (the poles of a sphere) cover nothing whichever way they face: they go with the most.
    if (front + back > 0) {
        face = 0;
        for (std::size_t t = 0; t < count; t += 3, ++face)
            if (sliver(t)) hidden[face] = front >= back ? GL_FRONT : GL_BACK;
    }
    return hidden;
}

std::uint8_t Byte(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

void SetInstanceAttributes(GLintptr base) {
    const auto stride = static_cast<GLsizei>(sizeof(MeshInstance));
    for (GLuint i = 0; i < 10; ++i) {
        const GLuint location = 5 + i;
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(
            location, 4, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<const void*>(base + static_cast<GLintptr>(i * 4 * sizeof(float))));
        glVertexAttribDivisor(location, 1);
    }
}

// ---- What one frame draws ----

// The instances of one mesh in a frame, drawn with one call.
struct Group {
    GpuMesh* mesh = nullptr;
    std::vector<MeshInstance> instances;
    float extent = 0.0f;    // the largest instance's bounding radius in world units
    bool mirrored = false;  // the instances' matrices turn the mesh inside out (negative determinant)
    bool deformed = false;  // some instance is weighted towards a blend shape or swollen by a bubble
};

struct MeshItem {
    const Renderer* renderer;
    Mat4 world;
    const BubbleDeformer* bubble;
    Mat4 bubbleToMesh;  // the deformer's object space to the mesh's (a child follows its parent's bubble)
};

struct Collected {
    std::vector<MeshItem> meshes;
    std::vector<std::pair<const ParticleEffect*, Mat4>> particles;
    std::vector<std::pair<Canvas*, Mat4>> worldCanvases;
    std::vector<Canvas*> screenCanvases;
    std::unordered_map<const Image*, Color> tints;
    const Camera* camera = nullptr;
    const LightSource* light = nullptr;

    // Empties the lists and keeps their memory for the next frame.
    void Clear() {
        meshes.clear();
        particles.clear();
        worldCanvases.clear();
        screenCanvases.clear();
        tints.clear();
        camera = nullptr;
        light = nullptr;
    }
};

void Collect(const SceneObject& object, const Mat4& parentWorld, const SceneObject* parent,
             const Mat4& parentMatrix, Collected& out) {
    if (!object.activeSelf()) return;
    const Mat4 world = parentWorld * object.node().LocalMatrix();
    for (const auto& component : object.components()) {
        Component* c = component.get();
        if (const auto* renderer = dynamic_cast<const Renderer*>(c)) {
            if (!renderer->enabled || renderer->mesh.empty()) continue;
            const MeshPlacement* placement = nullptr;
            Mat4 space = world;
            // The placed kinds by the components' cached class test: every renderer is asked each frame.
            if (const auto* decoration = detail::ComponentCast<const MeshDecoration>(renderer)) {
                // On the object's renderer, it goes where that renderer goes and only while it shows.
                if (decoration->onRenderer) {
                    const MeshRenderer* base = object.GetComponent<MeshRenderer>();
                    if (!base || !base->enabled) continue;
                    if (const auto* placed = detail::ComponentCast<const PlacedMeshRenderer>(base))
                        space = world * placed->LocalMatrix();
                }
                placement = decoration;
            } else if (const auto* placed = detail::ComponentCast<const PlacedMeshRenderer>(renderer)) {
                placement = placed;
            }
            if (placement) {
                // Drawn as a child object at the placement would be (a grandchild, for a decoration on
                // a placed renderer), and it follows the bubble of the object it sits on, as a child
                // follows its parent's (a grandchild object would not; no content puts both together).
                const Mat4 at = space * placement->LocalMatrix();
                MeshItem item{renderer, at, nullptr, Mat4(1.0f)};
                if (const auto* shared = object.GetComponent<BubbleDeformer>(); shared && shared->enabled) {
                    item.bubble = shared;
                    item.bubbleToMesh = glm::inverse(at) * world;
                }
                out.meshes.push_back(item);
                continue;
            }
            MeshItem item{renderer, world, nullptr, Mat4(1.0f)};
            if (const auto* own = object.GetComponent<BubbleDeformer>(); own && own->enabled) {
                item.bubble = own;
            } else if (parent) {
                if (const auto* shared = parent->GetComponent<BubbleDeformer>(); shared && shared->enabled) {
                    item.bubble = shared;
                    item.bubbleToMesh = glm::inverse(world) * parentMatrix;
                }
            }
            out.meshes.push_back(item);
        } else if (const auto* fx = dynamic_cast<const ParticleEffect*>(c)) {
            if (!fx->isPlaying()) continue;
            if (const auto* decoration = detail::ComponentCast<const ParticleDecoration>(fx))
                out.particles.emplace_back(fx, world * decoration->LocalMatrix());
            else
                out.particles.emplace_back(fx, world);
        } else if (auto* canvas = dynamic_cast<Canvas*>(c)) {
            if (!canvas->enabled) continue;
            if (canvas->isScreenSpace())
                out.screenCanvases.push_back(canvas);
            else
                out.worldCanvases.emplace_back(canvas, world);
        } else if (const auto* camera = dynamic_cast<const Camera*>(c)) {
            if (camera->enabled && !out.camera) out.camera = camera;
        } else if (const auto* light = dynamic_cast<const LightSource*>(c)) {
            if (light->enabled && !out.light && light->type == LightSource::Type::Directional)
                out.light = light;
        } else if (const auto* button = dynamic_cast<const Button*>(c)) {
            if (const Image* target = button->targetGraphic.Get()) out.tints[target] = button->CurrentTint();
        }
    }
    for (const auto& child : object.node().childObjects()) Collect(*child, world, &object, world, out);
}

}  // namespace

struct SceneRenderer::Impl {
    GLuint skyProgram = 0, shadowProgram = 0, particleProgram = 0;
    GLuint instanceBuffer = 0, quadBuffer = 0, shadowVao = 0, shadowBuffer = 0, particleVao = 0,
           particleBuffer = 0, skyVao = 0;
    std::unordered_map<std::string, std::unique_ptr<GpuMesh>> meshes;
    std::set<std::string> missing;
    UiPass ui;
    FrameStats stats;
    gl::StateCache state;
    GLsizeiptr instanceCapacity = 0;
    // The mesh programs: without and with per-pixel highlights, each with the plain and the deforming
    // vertex shader. Uniform locations are looked up once, when the programs are built.
    struct MeshProgram {
        GLuint program = 0;
        GLint viewProjection = -1, toLight = -1, lightColor = -1, skyLight = -1, groundLight = -1,
              rimColor = -1, cameraPosition = -1, fogColor = -1, fog = -1, doubleSided = -1;
        float lastDoubleSided = -1.0f;

        bool Build(bool deform, const char* fragment, std::string& error) {
            const std::string vertex =
                std::string("#version 300 es\n") + (deform ? "#define DEFORM 1\n" : "") + kMeshVertex;
            program = gl::BuildProgram(vertex.c_str(), fragment, error);
            if (!program) return false;
            auto at = [this](const char* name) { return gl::Uniform(program, name); };
            viewProjection = at("u_viewProjection");
            toLight = at("u_toLight");
            lightColor = at("u_lightColor");
            skyLight = at("u_skyLight");
            groundLight = at("u_groundLight");
            rimColor = at("u_rimColor");
            cameraPosition = at("u_cameraPosition");
            fogColor = at("u_fogColor");
            fog = at("u_fog");
            doubleSided = at("u_doubleSided");
            return true;
        }
    };
    MeshProgram matte, glossy, matteDeform, glossyDeform;
    MeshProgram& Program(bool glossyMesh, bool deform) {
        if (deform) return glossyMesh ? glossyDeform : matteDeform;
        return glossyMesh ? glossy : matte;
    }
    struct {
        GLint inverseViewProjection, cameraPosition, horizon, zenith, toLight;
    } skyUniforms{};
    struct {
        GLint viewProjection;
    } shadowUniforms{};
    struct {
        GLint viewProjection, right, up;
    } particleUniforms{};

    // Per-frame scratch, kept to reuse its memory.
    Collected collected;
    std::vector<Group> opaque, transparent;
    std::unordered_map<std::uintptr_t, std::size_t> opaqueIndex, transparentIndex;
    std::vector<const Group*> drawOrder;
    std::vector<MeshInstance> allInstances;
    std::vector<Vec4> shadows;
    std::vector<ParticleSprite> particles;

    ~Impl() {
        for (auto& [id, mesh] : meshes)
            if (mesh) Release(*mesh);
        for (GLuint p : {matte.program, glossy.program, matteDeform.program, glossyDeform.program, skyProgram,
                         shadowProgram, particleProgram})
            if (p) glDeleteProgram(p);
        for (GLuint b : {instanceBuffer, quadBuffer, shadowBuffer, particleBuffer})
            if (b) glDeleteBuffers(1, &b);
        for (GLuint v : {shadowVao, particleVao, skyVao})
            if (v) glDeleteVertexArrays(1, &v);
    }

    static void Release(GpuMesh& mesh) {
        if (mesh.vao) glDeleteVertexArrays(1, &mesh.vao);
        if (mesh.vbo) glDeleteBuffers(1, &mesh.vbo);
        if (mesh.ibo) glDeleteBuffers(1, &mesh.ibo);
    }

    GpuMesh* Mesh(const std::string& id) {
        if (const auto it = meshes.find(id); it != meshes.end()) return it->second.get();
        MeshData data;
        if (!BuildMesh(id, data)) {
            if (missing.insert(id).second)
                std::fprintf(stderr, "munch-lanes: no mesh named \"%s\"; not drawn\n", id.c_str());
            meshes[id] = nullptr;
            return nullptr;
        }
        auto mesh = Upload(data);
        GpuMesh* raw = mesh.get();
        meshes[id] = std::move(mesh);
        return raw;
    }

    static std::unique_ptr<GpuMesh> Upload(const MeshData& data) {
        auto mesh = std::make_unique<GpuMesh>();
        std::vector<PackedVertex> packed(data.vertices.size());
        const std::vector<Vec3>* blend = data.blendShapes.empty() ? nullptr : &data.blendShapes.front();
        for (std::size_t i = 0; i < data.vertices.size(); ++i) {
            const MeshVertex& v = data.vertices[i];
            PackedVertex& p = packed[i];
            for (int k = 0; k < 3; ++k) {
                p.position[k] = v.position[k];
                p.normal[k] = v.normal[k];
                p.blend[k] = blend ? (*blend)[i][k] : 0.0f;
            }
            p.color[0] = Byte(v.color.x);
            p.color[1] = Byte(v.color.y);
            p.color[2] = Byte(v.color.z);
            p.color[3] = Byte(v.tint);
            p.extra[0] = static_cast<std::uint8_t>(std::clamp(v.slot, 0, 2));
            p.extra[1] = Byte(v.gloss);
            if (p.extra[1] > 0) mesh->glossy = true;
            p.extra[2] = p.extra[3] = 0;
        }
        glGenVertexArrays(1, &mesh->vao);
        glGenBuffers(1, &mesh->vbo);
        glGenBuffers(1, &mesh->ibo);
        glBindVertexArray(mesh->vao);
        glBindBuffer(GL_ARRAY_BUFFER, mesh->vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size() * sizeof(PackedVertex)),
                     packed.data(), GL_STATIC_DRAW);
        const auto stride = static_cast<GLsizei>(sizeof(PackedVertex));
        gl::Attribute(0, 3, GL_FLOAT, GL_FALSE, stride, offsetof(PackedVertex, position));
        gl::Attribute(1, 3, GL_FLOAT, GL_FALSE, stride, offsetof(PackedVertex, normal));
        gl::Attribute(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, offsetof(PackedVertex, color));
        gl::Attribute(3, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, offsetof(PackedVertex, extra));
        gl::Attribute(4, 3, GL_FLOAT, GL_FALSE, stride, offsetof(PackedVertex, blend));
        // The mesh's own order first (for see-through instances, whose faces blend in it); then, when
        // its triangles differ in the faces they hide or in gloss, those again, grouped by both.
        std::vector<std::uint32_t> indices = data.indices;
        mesh->indexCount = static_cast<GLsizei>(indices.size());
        const std::vector<GLenum> hidden =
            data.doubleSided ? std::vector<GLenum>(indices.size() / 3, 0) : HiddenFaces(data);
        std::vector<bool> shiny(hidden.size(), false);
        for (std::size_t face = 0; face < shiny.size(); ++face)
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t index = data.indices[face * 3 + k];
                if (index < packed.size() && packed[index].extra[1] > 0) shiny[face] = true;
            }
        bool mixed = false;
        for (std::size_t face = 1; face < hidden.size(); ++face)
            mixed = mixed || hidden[face] != hidden[0] || shiny[face] != shiny[0];
        if (!mixed) {
            mesh->ranges[0] = IndexRange{0, mesh->indexCount, hidden.empty() ? 0 : hidden[0], mesh->glossy};
            mesh->rangeCount = 1;
        } else {
            for (const GLenum kind :
                 {static_cast<GLenum>(GL_BACK), static_cast<GLenum>(GL_FRONT), static_cast<GLenum>(0)})
                for (const bool gloss : {false, true}) {
                    IndexRange range{static_cast<GLsizei>(indices.size()), 0, kind, gloss};
                    for (std::size_t face = 0; face < hidden.size(); ++face) {
                        if (hidden[face] != kind || shiny[face] != gloss) continue;
                        for (std::size_t k = 0; k < 3; ++k) indices.push_back(data.indices[face * 3 + k]);
                        range.count += 3;
                    }
                    if (range.count > 0) mesh->ranges[static_cast<std::size_t>(mesh->rangeCount++)] = range;
                }
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->ibo);
        if (data.vertices.size() <= 0x10000) {
            const std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
            mesh->indexType = GL_UNSIGNED_SHORT;
            mesh->indexSize = 2;
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(narrow.size() * sizeof(std::uint16_t)), narrow.data(),
                         GL_STATIC_DRAW);
        } else {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)), indices.data(),
                         GL_STATIC_DRAW);
        }
        glBindVertexArray(0);
        mesh->doubleSided = data.doubleSided;
        mesh->blendShape = blend != nullptr;
        mesh->shadowRadius = data.shadowRadius;
        for (std::size_t i = 0; i < data.vertices.size(); ++i) {
            const Vec3 p = data.vertices[i].position;
            mesh->radius = std::max(mesh->radius, glm::length(p));
            if (blend && i < blend->size())
                mesh->radius = std::max(mesh->radius, glm::length(p + (*blend)[i]));
        }
        return mesh;
    }

    bool Init(std::string& error) {
        if (!matte.Build(false, kMeshMatteFragment, error) ||
            !glossy.Build(false, kMeshGlossyFragment, error) ||
            !matteDeform.Build(true, kMeshMatteFragment, error) ||
            !glossyDeform.Build(true, kMeshGlossyFragment, error))
            return false;
        skyProgram = gl::BuildProgram(kSkyVertex, kSkyFragment, error);
        if (!skyProgram) return false;
        shadowProgram = gl::BuildProgram(kShadowVertex, kShadowFragment, error);
        if (!shadowProgram) return false;
        particleProgram = gl::BuildProgram(kParticleVertex, kParticleFragment, error);
        if (!particleProgram) return false;
        if (!ui.Init(error, &state)) return false;
        auto at = [](GLuint program, const char* name) { return gl::Uniform(program, name); };
        skyUniforms = {at(skyProgram, "u_inverseViewProjection"), at(skyProgram, "u_cameraPosition"),
                       at(skyProgram, "u_horizon"), at(skyProgram, "u_zenith"), at(skyProgram, "u_toLight")};
        shadowUniforms = {at(shadowProgram, "u_viewProjection")};
        particleUniforms = {at(particleProgram, "u_viewProjection"), at(particleProgram, "u_right"),
                            at(particleProgram, "u_up")};

        glGenBuffers(1, &instanceBuffer);
        glGenVertexArrays(1, &skyVao);
        const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        glGenBuffers(1, &quadBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);

        glGenVertexArrays(1, &shadowVao);
        glGenBuffers(1, &shadowBuffer);
        glBindVertexArray(shadowVao);
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, shadowBuffer);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glVertexAttribDivisor(1, 1);

        glGenVertexArrays(1, &particleVao);
        glGenBuffers(1, &particleBuffer);
        glBindVertexArray(particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
        const auto stride = static_cast<GLsizei>(sizeof(ParticleSprite));
        for (GLuint i = 0; i < 3; ++i) {
            glEnableVertexAttribArray(1 + i);
            glVertexAttribPointer(1 + i, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(i * 4 * sizeof(float)));
            glVertexAttribDivisor(1 + i, 1);
        }
        glBindVertexArray(0);
        return true;
    }

    static void Add(std::vector<Group>& list, std::unordered_map<std::uintptr_t, std::size_t>& index,
                    GpuMesh* mesh, const MeshInstance& instance, float extent, bool mirrored, bool deformed) {
        // Mirrored instances of a closed mesh hide their other faces, so they are drawn apart.
        const bool apart = mirrored && mesh->closed();
        const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(mesh) | (apart ? 1u : 0u);
        auto it = index.find(key);
        if (it == index.end()) {
            it = index.emplace(key, list.size()).first;
            list.push_back(Group{mesh, {}, 0.0f, apart, false});
        }
        Group& group = list[it->second];
        group.instances.push_back(instance);
        group.extent = std::max(group.extent, extent);
        group.deformed = group.deformed || deformed;
    }

    // The model matrix's rows and the normal matrix (inverse transpose) for the vertex shader.
    static void Place(MeshInstance& instance, const Mat4& world) {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column) instance.rows[row * 4 + column] = world[column][row];
        const glm::mat3 linear(world);
        const float determinant = glm::determinant(linear);
        // A matrix squashed flat shows nothing anyway; its own columns do as normals.
        const glm::mat3 normals =
            std::abs(determinant) > 1e-12f ? glm::transpose(glm::inverse(linear)) : linear;
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k) instance.normals[column * 4 + k] = normals[column][k];
    }

    // The six planes of the view volume, normals inwards, from the view-projection matrix.
    static std::array<Vec4, 6> FrustumPlanes(const Mat4& m) {
        const Vec4 x{m[0][0], m[1][0], m[2][0], m[3][0]};
        const Vec4 y{m[0][1], m[1][1], m[2][1], m[3][1]};
        const Vec4 z{m[0][2], m[1][2], m[2][2], m[3][2]};
        const Vec4 w{m[0][3], m[1][3], m[2][3], m[3][3]};
        std::array<Vec4, 6> planes{w + x, w - x, w + y, w - y, w + z, w - z};
        for (Vec4& plane : planes) {
            const float length = glm::length(Vec3(plane));
            if (length > 0.0f) plane /= length;
        }
        return planes;
    }

    static bool Outside(const std::array<Vec4, 6>& planes, const Vec3& centre, float radius) {
        for (const Vec4& plane : planes)
            if (glm::dot(Vec3(plane), centre) + plane.w < -radius) return true;
        return false;
    }

    // The mesh's distant version, or the mesh itself when it has none.
    GpuMesh* Distant(GpuMesh* mesh, const std::string& id) {
        if (!mesh->distantLooked) {
            mesh->distantLooked = true;
            if (const std::string far = DistantMeshFor(id); !far.empty()) mesh->distant = Mesh(far);
        }
        return mesh->distant ? mesh->distant : mesh;
    }

    // What decides between a mesh and its distant version: where the camera is and how many pixels
    // a unit covers one unit in front of it.
    struct Eye {
        Vec3 position{0.0f};
        Vec3 forward{0.0f, 0.0f, 1.0f};
        float pixelsPerUnit = 1.0f;
    };

    void BuildMeshes(const Mat4& viewProjection, const Eye& eye) {
        const std::array<Vec4, 6> planes = FrustumPlanes(viewProjection);
        for (std::vector<Group>* list : {&opaque, &transparent})
            for (Group& group : *list) group.instances.clear(), group.extent = 0.0f, group.deformed = false;
        shadows.clear();
        for (const MeshItem& item : collected.meshes) {
            const Renderer& r = *item.renderer;
            const std::shared_ptr<Material>& first = r.material();
            const std::string id = MeshVariantFor(r.mesh, first ? first->name : std::string());
            GpuMesh* mesh = Mesh(id);
            if (!mesh) continue;
            MeshInstance instance{};
            Place(instance, item.world);
            float alpha = 1.0f;
            ShaderKind look = ShaderKind::Standard;
            for (std::size_t slot = 0; slot < 3; ++slot) {
                Color c{1.0f};
                if (!r.materials.empty()) {
                    const auto& m = r.materials[std::min(slot, r.materials.size() - 1)];
                    if (m) c = m->color;
                }
                if (slot == 0) {
                    alpha = c.w;
                    if (first) look = first->shader;
                }
                for (int k = 0; k < 4; ++k) instance.colors[slot * 4 + static_cast<std::size_t>(k)] = c[k];
            }
            // A material with no opacity (the bare choice of cloth) shows nothing.
            if (alpha <= 0.004f) continue;
            float weight = 0.0f;
            if (const auto* skinned = dynamic_cast<const SkinnedMesh*>(&r))
                weight = std::clamp(skinned->GetBlendShapeWeight(0) / 100.0f, 0.0f, 1.0f);
            instance.deform[0] = weight;
            instance.deform[3] = static_cast<float>(look);
            float swell = 0.0f;
            if (item.bubble) {
                const Vec3 c = Vec3(item.bubbleToMesh * Vec4(item.bubble->center, 1.0f));
                instance.deform[1] = item.bubble->radius;
                instance.deform[2] = item.bubble->falloff;
                instance.normals[3] = c.x;
                instance.normals[7] = c.y;
                instance.normals[11] = c.z;
                swell = std::max(item.bubble->radius, 0.0f);
            }
            // What the plain vertex shader leaves out: the blend shape and the bubble.
            const bool deformed = (mesh->blendShape && weight != 0.0f) ||
                                  (instance.deform[1] != 0.0f && instance.deform[2] > 0.0f);
            const bool see = alpha < 0.999f || look == ShaderKind::Glow;
            const float scale = std::max({glm::length(Vec3(item.world[0])), glm::length(Vec3(item.world[1])),
                                          glm::length(Vec3(item.world[2]))});
            // The bubble pushes points out by up to its radius.
            const float extent = (mesh->radius + swell) * scale;
            // What is wholly outside the view is not drawn (its shadow may still show, below).
            if (Outside(planes, Vec3(item.world[3]), extent)) {
                ++stats.culledInstances;
            } else {
                // Small on screen, a mesh with a distant version draws that: its bounding sphere's
                // radius in pixels, at the distance of its centre in front of the camera.
                const float depth = glm::dot(Vec3(item.world[3]) - eye.position, eye.forward);
                if (extent * eye.pixelsPerUnit < kDistantBelowPixels * std::max(depth, 1e-3f))
                    mesh = Distant(mesh, id);
                if (see)
                    Add(transparent, transparentIndex, mesh, instance, extent, false, deformed);
                else
                    Add(opaque, opaqueIndex, mesh, instance, extent,
                        glm::determinant(glm::mat3(item.world)) < 0.0f, deformed);
            }
            if (mesh->shadowRadius > 0.0f) {
                const Vec3 at{item.world[3]};
                const float width =
                    std::max(glm::length(Vec3(item.world[0])), glm::length(Vec3(item.world[2])));
                const float height = std::max(at.y, 0.0f);
                const float strength = std::clamp(1.0f - height / 4.0f, 0.0f, 1.0f);
                if (strength > 0.0f)
                    shadows.emplace_back(
                        at.x, at.z, (mesh->shadowRadius + swell) * width * (1.0f + 0.15f * height), strength);
            }
        }
    }

    // Instances go into the buffer in the order of `drawOrder`, so each draw's start follows the last.
    void UploadInstances() {
        allInstances.clear();
        for (const Group* group : drawOrder)
            allInstances.insert(allInstances.end(), group->instances.begin(), group->instances.end());
        if (allInstances.empty()) return;
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        const auto bytes = static_cast<GLsizeiptr>(allInstances.size() * sizeof(MeshInstance));
        instanceCapacity = std::max(instanceCapacity, bytes);
        // A fresh store each frame, so the driver need not wait for the last frame's draws.
        gl::StreamUpload(GL_ARRAY_BUFFER, instanceCapacity, bytes, allInstances.data());
        stats.uploadBytes += static_cast<int>(bytes);
    }

    void DrawGroups(std::size_t begin, std::size_t end, GLintptr& offset, bool opaquePass) {
        for (std::size_t i = begin; i < end; ++i) {
            const Group& group = *drawOrder[i];
            GpuMesh* mesh = group.mesh;
            const auto count = static_cast<GLsizei>(group.instances.size());
            state.VertexArray(mesh->vao);
            glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
            SetInstanceAttributes(offset);
            // Only opaque instances may leave inner faces out: through a see-through one they show.
            const IndexRange all{0, mesh->indexCount, 0, mesh->glossy};
            const int runs = opaquePass ? mesh->rangeCount : 1;
            for (int r = 0; r < runs; ++r) {
                const IndexRange& range = opaquePass ? mesh->ranges[static_cast<std::size_t>(r)] : all;
                MeshProgram& program = Program(range.glossy, group.deformed);
                state.Program(program.program);
                const float doubleSided = mesh->doubleSided ? 1.0f : 0.0f;
                if (doubleSided != program.lastDoubleSided) {
                    glUniform1f(program.doubleSided, doubleSided);
                    program.lastDoubleSided = doubleSided;
                }
                GLenum hidden = range.hidden;
                if (hidden && group.mirrored) hidden = hidden == GL_BACK ? GL_FRONT : GL_BACK;
                state.CullFaces(hidden);
                const auto start =
                    static_cast<std::uintptr_t>(range.first) * static_cast<std::uintptr_t>(mesh->indexSize);
                glDrawElementsInstanced(GL_TRIANGLES, range.count, mesh->indexType,
                                        reinterpret_cast<const void*>(start), count);
                ++stats.drawCalls;
            }
            stats.triangles += mesh->indexCount / 3 * count;
            stats.meshInstances += count;
            offset += static_cast<GLintptr>(group.instances.size() * sizeof(MeshInstance));
        }
    }

    void Render(Engine& engine, int width, int height) {
        const auto started = std::chrono::steady_clock::now();
        stats = FrameStats{};
        collected.Clear();
        state.Forget();
        SceneManager& scenes = engine.scenes();
        if (Scene* active = scenes.activeScene())
            for (const auto& root : active->roots())
                Collect(*root, Mat4(1.0f), nullptr, Mat4(1.0f), collected);
        for (const auto& root : scenes.persistentScene().roots())
            Collect(*root, Mat4(1.0f), nullptr, Mat4(1.0f), collected);

        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        state.CullFaces(0);
        state.ColorWrite(true);
        state.DepthWrite(true);
        glStencilMask(0xFF);
        const Camera* camera = collected.camera;
        const Color clear = camera ? camera->clearColor : Color(0.1f, 0.09f, 0.12f, 1.0f);
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClearDepthf(1.0f);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

        ui.BeginFrame(collected.tints);
        if (camera) Draw3D(*camera, width, height);

        std::stable_sort(collected.screenCanvases.begin(), collected.screenCanvases.end(),
                         [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
        UiPass::Counter counter;
        ui.DrawScreen(collected.screenCanvases, width, height, counter);
        stats.drawCalls += counter.drawCalls;
        stats.uiQuads += counter.quads;
        stats.uploadBytes += counter.uploadBytes;
        state.Blend(false);
        state.DepthWrite(true);
        state.VertexArray(0);
        stats.stateChanges = state.changes();
        stats.cpuMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }

    void Draw3D(const Camera& camera, int width, int height) {
        const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
        const Mat4 view = camera.ViewMatrix();
        const Mat4 projection = camera.ProjectionMatrix(aspect);
        const Mat4 viewProjection = projection * view;
        const Vec3 eye = camera.node().position();
        const Vec3 forward = camera.node().forward();
        const Vec3 right = camera.node().right();
        const Vec3 up = camera.node().up();

        Vec3 toLight = glm::normalize(Vec3(-0.4f, 0.8f, 0.45f));
        Vec3 lightColor{1.0f, 0.97f, 0.9f};
        if (collected.light) {
            toLight = -collected.light->node().forward();
            lightColor = Vec3(collected.light->color) * collected.light->intensity;
        }
        const Vec3 horizon = glm::mix(Vec3(camera.clearColor), Vec3(1.0f), 0.2f);
        const Vec3 zenith = Vec3(camera.clearColor) * Vec3(0.62f, 0.75f, 0.95f);
        const Vec3 skyLight = glm::mix(Vec3(camera.clearColor), Vec3(1.0f), 0.35f) * 0.5f;
        const Vec3 groundLight{0.42f, 0.44f, 0.34f};  // lifts the hamsters' backs, which the race cameras see
        const Vec3 rimColor = glm::mix(skyLight * 1.6f, Vec3(1.0f), 0.5f);

        // Meshes: every instance of a frame in one buffer, one draw per mesh. The opaque ones go
        // smallest first, so that the near small things hide the ground's pixels before it is shaded.
        // projection[1][1] is 1 / tan(half the vertical field of view).
        const float pixelsPerUnit = 0.5f * static_cast<float>(height) * projection[1][1];
        BuildMeshes(viewProjection, Eye{eye, forward, pixelsPerUnit});
        drawOrder.clear();
        for (const Group& group : opaque)
            if (!group.instances.empty()) drawOrder.push_back(&group);
        std::stable_sort(drawOrder.begin(), drawOrder.end(),
                         [](const Group* a, const Group* b) { return a->extent < b->extent; });
        const std::size_t opaqueCount = drawOrder.size();
        for (const Group& group : transparent)
            if (!group.instances.empty()) drawOrder.push_back(&group);
        UploadInstances();

        const float fogEnd = std::min(camera.farPlane, 90.0f);
        const float fogStart = fogEnd * 0.35f;
        for (MeshProgram* program : {&matte, &glossy, &matteDeform, &glossyDeform}) {
            state.Program(program->program);
            glUniformMatrix4fv(program->viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
            glUniform3fv(program->toLight, 1, &toLight[0]);
            glUniform3fv(program->lightColor, 1, &lightColor[0]);
            glUniform3fv(program->skyLight, 1, &skyLight[0]);
            glUniform3fv(program->groundLight, 1, &groundLight[0]);
            glUniform3fv(program->rimColor, 1, &rimColor[0]);
            glUniform3fv(program->cameraPosition, 1, &eye[0]);
            glUniform3fv(program->fogColor, 1, &horizon[0]);
            glUniform2f(program->fog, fogStart, 1.0f / std::max(fogEnd - fogStart, 1e-3f));
            glUniform1f(program->doubleSided, 0.0f);
            program->lastDoubleSided = 0.0f;
        }
        state.DepthTest(true);
        glDepthFunc(GL_LEQUAL);
        state.DepthWrite(true);
        state.Blend(false);
        GLintptr offset = 0;
        DrawGroups(0, opaqueCount, offset, true);
        state.CullFaces(0);

        // The sky on the far plane, where no opaque mesh stands.
        state.DepthWrite(false);
        state.Program(skyProgram);
        const Mat4 inverse = glm::inverse(viewProjection);
        glUniformMatrix4fv(skyUniforms.inverseViewProjection, 1, GL_FALSE, &inverse[0][0]);
        glUniform3fv(skyUniforms.cameraPosition, 1, &eye[0]);
        glUniform3fv(skyUniforms.horizon, 1, &horizon[0]);
        glUniform3fv(skyUniforms.zenith, 1, &zenith[0]);
        glUniform3fv(skyUniforms.toLight, 1, &toLight[0]);
        state.VertexArray(skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;

        // Shadows on the ground, under the transparent things.
        state.Blend(true);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        if (!shadows.empty()) {
            state.Program(shadowProgram);
            glUniformMatrix4fv(shadowUniforms.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
            state.VertexArray(shadowVao);
            glBindBuffer(GL_ARRAY_BUFFER, shadowBuffer);
            const auto bytes = static_cast<GLsizeiptr>(shadows.size() * sizeof(Vec4));
            gl::StreamUpload(GL_ARRAY_BUFFER, bytes, bytes, shadows.data());
            stats.uploadBytes += static_cast<int>(bytes);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1.0f, -4.0f);
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(shadows.size()));
            glDisable(GL_POLYGON_OFFSET_FILL);
            ++stats.drawCalls;
        }

        if (drawOrder.size() > opaqueCount) DrawGroups(opaqueCount, drawOrder.size(), offset, false);

        // Platform displays and any other panel standing in the world.
        if (!collected.worldCanvases.empty()) {
            UiPass::WorldView worldView;
            worldView.viewProjection = viewProjection;
            worldView.cameraPosition = eye;
            worldView.cameraForward = forward;
            worldView.pixelsPerUnit = pixelsPerUnit;
            UiPass::Counter counter;
            ui.DrawWorld(collected.worldCanvases, worldView, counter);
            stats.drawCalls += counter.drawCalls;
            stats.uiQuads += counter.quads;
            stats.uploadBytes += counter.uploadBytes;
        }

        // Particles last, over everything in the world.
        particles.clear();
        for (const auto& [fx, world] : collected.particles) EmitParticles(*fx, world, particles);
        if (!particles.empty()) {
            state.DepthTest(true);
            state.DepthWrite(false);
            state.Blend(true);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            state.Program(particleProgram);
            glUniformMatrix4fv(particleUniforms.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
            glUniform3fv(particleUniforms.right, 1, &right[0]);
            glUniform3fv(particleUniforms.up, 1, &up[0]);
            state.VertexArray(particleVao);
            glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
            const auto bytes = static_cast<GLsizeiptr>(particles.size() * sizeof(ParticleSprite));
            gl::StreamUpload(GL_ARRAY_BUFFER, bytes, bytes, particles.data());
            stats.uploadBytes += static_cast<int>(bytes);
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(particles.size()));
            ++stats.drawCalls;
            stats.particles = static_cast<int>(particles.size());
        }
        state.VertexArray(0);
        state.DepthWrite(true);
    }
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;

bool SceneRenderer::Init(std::string& error) {
    return impl_->Init(error);
}

void SceneRenderer::Render(Engine& engine, int width, int height) {
    impl_->Render(engine, width, height);
}

const FrameStats& SceneRenderer::lastFrame() const {
    return impl_->stats;
}

void SceneRenderer::RecordTexts(std::vector<DrawnText>* into) {
    impl_->ui.RecordTexts(into);
}

}  // namespace munch
