#include "backend/sdl/Renderer.h"

#include <algorithm>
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

// Every mesh goes through one program: the material's look is a per-instance number, so all the
// instances of a mesh are one draw whatever they wear.
const char* kMeshVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;   // rgb, and how much the material tints it
layout(location = 3) in vec4 a_extra;   // material slot, gloss * 255
layout(location = 4) in vec3 a_blend;   // blend shape 0 at full weight
layout(location = 5) in vec4 i_m0;
layout(location = 6) in vec4 i_m1;
layout(location = 7) in vec4 i_m2;
layout(location = 8) in vec4 i_m3;
layout(location = 9) in vec4 i_c0;
layout(location = 10) in vec4 i_c1;
layout(location = 11) in vec4 i_c2;
layout(location = 12) in vec4 i_deform;  // blend weight 0..1, bubble radius, bubble falloff, look
layout(location = 13) in vec4 i_center;  // bubble centre, mesh units
uniform mat4 u_viewProjection;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out float v_gloss;
flat out int v_look;
void main() {
    vec3 p = a_position + a_blend * i_deform.x;
    vec3 n = a_normal;
    if (i_deform.y != 0.0 && i_deform.z > 0.0) {
        // The bubble: points near its centre are pushed out along their direction from it, fading to
        // nothing at the falloff distance; the body keeps its feet on the ground while it swells.
        vec3 d = p - i_center.xyz;
        float dist = length(d);
        float w = clamp(1.0 - (dist * dist) / (i_deform.z * i_deform.z), 0.0, 1.0);
        if (dist > 1e-4) {
            vec3 dir = d / dist;
            p += dir * (i_deform.y * w);
            n = normalize(n + dir * (i_deform.y * w * 1.5));
        }
        p.y = max(p.y, min(a_position.y, 0.0));
    }
    mat4 model = mat4(i_m0, i_m1, i_m2, i_m3);
    vec4 world = model * vec4(p, 1.0);
    v_world = world.xyz;
    v_normal = transpose(inverse(mat3(model))) * n;
    int slot = int(a_extra.x + 0.5);
    vec4 material = slot == 0 ? i_c0 : (slot == 1 ? i_c1 : i_c2);
    v_color = vec4(a_color.rgb * mix(vec3(1.0), material.rgb, a_color.a), i_c0.a);
    v_gloss = a_extra.y / 255.0;
    v_look = int(i_deform.w + 0.5);
    gl_Position = u_viewProjection * world;
}
)";

// Looks: 0 standard, 1 unlit, 2 fur, 3 leaf, 4 glow, 5 UI (unlit), as ShaderKind numbers them.
const char* kMeshFragment = R"(#version 300 es
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in float v_gloss;
flat in int v_look;
uniform vec3 u_toLight;
uniform vec3 u_lightColor;
uniform vec3 u_skyLight;
uniform vec3 u_groundLight;
uniform vec3 u_cameraPosition;
uniform vec3 u_fogColor;
uniform vec2 u_fog;
uniform int u_doubleSided;
out vec4 o_color;
void main() {
    vec3 N = normalize(v_normal);
    vec3 V = normalize(u_cameraPosition - v_world);
    if (u_doubleSided == 1 && dot(N, V) < 0.0) N = -N;
    vec3 base = v_color.rgb;
    float alpha = v_color.a;
    vec3 color = base;
    if (v_look != 1 && v_look != 5) {
        float ndl = dot(N, u_toLight);
        // Wrapped diffuse keeps the shadow side soft; fur wraps furthest.
        float wrap = v_look == 2 ? 0.6 : (v_look == 3 ? 0.45 : 0.3);
        float diffuse = clamp((ndl + wrap) / (1.0 + wrap), 0.0, 1.0);
        if (v_look == 2) diffuse = diffuse * diffuse * (3.0 - 2.0 * diffuse);
        vec3 ambient = mix(u_groundLight, u_skyLight, N.y * 0.5 + 0.5);
        color = base * (ambient + u_lightColor * diffuse * 0.8);
        if (v_look == 3) color += base * u_lightColor * max(-ndl, 0.0) * 0.35;
        // Rim light lifts silhouettes off the background, strongest on fur.
        float fresnel = pow(1.0 - max(dot(N, V), 0.0), 3.0);
        float rim = v_look == 2 ? 0.45 : (v_look == 3 ? 0.06 : 0.25);
        color += fresnel * rim * mix(u_skyLight * 1.6, vec3(1.0), 0.5) * (0.4 + 0.6 * base);
        vec3 H = normalize(u_toLight + V);
        float shine = pow(max(dot(N, H), 0.0), mix(12.0, 90.0, v_gloss)) * v_gloss;
        color += u_lightColor * shine * 0.8;
        if (v_look == 4) {
            color = base * 0.9 + vec3(fresnel * 0.35 + shine);
            alpha *= 0.35 + 0.5 * fresnel;
        }
    }
    float dist = length(u_cameraPosition - v_world);
    float fog = clamp((dist - u_fog.x) / (u_fog.y - u_fog.x), 0.0, 1.0);
    color = mix(color, u_fogColor, fog * fog);
    o_color = vec4(color * alpha, alpha);
}
)";

const char* kSkyVertex = R"(#version 300 es
precision highp float;
out vec2 v_ndc;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    v_ndc = p;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 300 es
precision highp float;
in vec2 v_ndc;
uniform mat4 u_inverseViewProjection;
uniform vec3 u_cameraPosition;
uniform vec3 u_horizon;
uniform vec3 u_zenith;
uniform vec3 u_toLight;
out vec4 o_color;
void main() {
    vec4 far = u_inverseViewProjection * vec4(v_ndc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - u_cameraPosition);
    float up = dir.y;
    vec3 color = mix(u_horizon, u_zenith, smoothstep(0.0, 0.65, up));
    color = mix(color, u_horizon * 0.92, smoothstep(0.0, -0.3, up));
    float sun = max(dot(dir, u_toLight), 0.0);
    color += vec3(1.0, 0.9, 0.7) * (pow(sun, 48.0) * 0.5 + pow(sun, 6.0) * 0.12);
    o_color = vec4(color, 1.0);
}
)";

// Soft round shadows on the ground, one quad per caster.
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

struct PackedVertex {
    float position[3];
    float normal[3];
    std::uint8_t color[4];
    std::uint8_t extra[4];
    float blend[3];
};

struct MeshInstance {
    float model[16];
    float colors[12];
    float deform[4];
    float center[4];
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    bool doubleSided = false;
    float shadowRadius = 0.0f;
};

std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

void SetInstanceAttributes(GLintptr base) {
    const auto stride = static_cast<GLsizei>(sizeof(MeshInstance));
    for (GLuint i = 0; i < 9; ++i) {
        const GLuint location = 5 + i;
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + static_cast<GLintptr>(i * 4 * sizeof(float))));
        glVertexAttribDivisor(location, 1);
    }
}

// ---- What one frame draws ----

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
};

void Collect(const SceneObject& object, const Mat4& parentWorld, const SceneObject* parent, const Mat4& parentMatrix,
             Collected& out) {
    if (!object.activeSelf()) return;
    const Mat4 world = parentWorld * object.node().LocalMatrix();
    for (const auto& component : object.components()) {
        Component* c = component.get();
        if (const auto* renderer = dynamic_cast<const Renderer*>(c)) {
            if (!renderer->enabled || renderer->mesh.empty()) continue;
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
            if (fx->isPlaying()) out.particles.emplace_back(fx, world);
        } else if (auto* canvas = dynamic_cast<Canvas*>(c)) {
            if (!canvas->enabled) continue;
            if (canvas->isScreenSpace())
                out.screenCanvases.push_back(canvas);
            else
                out.worldCanvases.emplace_back(canvas, world);
        } else if (const auto* camera = dynamic_cast<const Camera*>(c)) {
            if (camera->enabled && !out.camera) out.camera = camera;
        } else if (const auto* light = dynamic_cast<const LightSource*>(c)) {
            if (light->enabled && !out.light && light->type == LightSource::Type::Directional) out.light = light;
        } else if (const auto* button = dynamic_cast<const Button*>(c)) {
            if (const Image* target = button->targetGraphic.Get()) out.tints[target] = button->CurrentTint();
        }
    }
    for (const auto& child : object.node().childObjects()) Collect(*child, world, &object, world, out);
}

}  // namespace

struct SceneRenderer::Impl {
    GLuint meshProgram = 0, skyProgram = 0, shadowProgram = 0, particleProgram = 0;
    GLuint instanceBuffer = 0, quadBuffer = 0, shadowVao = 0, shadowBuffer = 0, particleVao = 0, particleBuffer = 0,
           skyVao = 0;
    std::unordered_map<std::string, std::unique_ptr<GpuMesh>> meshes;
    std::set<std::string> missing;
    UiPass ui;
    FrameStats stats;

    // Per-frame scratch, kept to reuse its memory.
    Collected collected;
    std::vector<std::pair<GpuMesh*, std::vector<MeshInstance>>> opaque, transparent;
    std::unordered_map<GpuMesh*, std::size_t> opaqueIndex, transparentIndex;
    std::vector<Vec4> shadows;
    std::vector<ParticleSprite> particles;

    ~Impl() {
        for (auto& [id, mesh] : meshes) Release(*mesh);
        for (GLuint p : {meshProgram, skyProgram, shadowProgram, particleProgram})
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
            if (missing.insert(id).second) std::fprintf(stderr, "munch-lanes: no mesh named \"%s\"; not drawn\n", id.c_str());
            meshes[id] = nullptr;
            return nullptr;
        }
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
            p.extra[2] = p.extra[3] = 0;
        }
        glGenVertexArrays(1, &mesh->vao);
        glGenBuffers(1, &mesh->vbo);
        glGenBuffers(1, &mesh->ibo);
        glBindVertexArray(mesh->vao);
        glBindBuffer(GL_ARRAY_BUFFER, mesh->vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size() * sizeof(PackedVertex)), packed.data(),
                     GL_STATIC_DRAW);
        const auto stride = static_cast<GLsizei>(sizeof(PackedVertex));
        auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(PackedVertex, color)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at(offsetof(PackedVertex, extra)));
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(PackedVertex, blend)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        mesh->indexCount = static_cast<GLsizei>(data.indices.size());
        mesh->doubleSided = data.doubleSided;
        mesh->shadowRadius = data.shadowRadius;
        GpuMesh* raw = mesh.get();
        meshes[id] = std::move(mesh);
        return raw;
    }

    bool Init(std::string& error) {
        meshProgram = gl::BuildProgram(kMeshVertex, kMeshFragment, error);
        if (!meshProgram) return false;
        skyProgram = gl::BuildProgram(kSkyVertex, kSkyFragment, error);
        if (!skyProgram) return false;
        shadowProgram = gl::BuildProgram(kShadowVertex, kShadowFragment, error);
        if (!shadowProgram) return false;
        particleProgram = gl::BuildProgram(kParticleVertex, kParticleFragment, error);
        if (!particleProgram) return false;
        if (!ui.Init(error)) return false;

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
            glVertexAttribPointer(1 + i, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(i * 4 * sizeof(float)));
            glVertexAttribDivisor(1 + i, 1);
        }
        glBindVertexArray(0);
        return true;
    }

    void Add(std::vector<std::pair<GpuMesh*, std::vector<MeshInstance>>>& list,
             std::unordered_map<GpuMesh*, std::size_t>& index, GpuMesh* mesh, const MeshInstance& instance) {
        auto it = index.find(mesh);
        if (it == index.end()) {
            it = index.emplace(mesh, list.size()).first;
            list.emplace_back(mesh, std::vector<MeshInstance>{});
        }
        list[it->second].second.push_back(instance);
    }

    void BuildMeshes() {
        for (auto& entry : opaque) entry.second.clear();
        for (auto& entry : transparent) entry.second.clear();
        shadows.clear();
        for (const MeshItem& item : collected.meshes) {
            const Renderer& r = *item.renderer;
            const std::shared_ptr<Material>& first = r.material();
            const std::string id = MeshVariantFor(r.mesh, first ? first->name : std::string());
            GpuMesh* mesh = Mesh(id);
            if (!mesh) continue;
            MeshInstance instance{};
            std::copy(&item.world[0][0], &item.world[0][0] + 16, instance.model);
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
                instance.center[0] = c.x;
                instance.center[1] = c.y;
                instance.center[2] = c.z;
                swell = std::max(item.bubble->radius, 0.0f);
            }
            const bool see = alpha < 0.999f || look == ShaderKind::Glow;
            if (see)
                Add(transparent, transparentIndex, mesh, instance);
            else
                Add(opaque, opaqueIndex, mesh, instance);
            if (mesh->shadowRadius > 0.0f) {
                const Vec3 at{item.world[3]};
                const float width = std::max(glm::length(Vec3(item.world[0])), glm::length(Vec3(item.world[2])));
                const float height = std::max(at.y, 0.0f);
                const float strength = std::clamp(1.0f - height / 4.0f, 0.0f, 1.0f);
                if (strength > 0.0f)
                    shadows.emplace_back(at.x, at.z, (mesh->shadowRadius + swell) * width * (1.0f + 0.15f * height),
                                         strength);
            }
        }
    }

    void DrawMeshList(const std::vector<std::pair<GpuMesh*, std::vector<MeshInstance>>>& list, GLintptr& offset,
                      GLint uDoubleSided) {
        for (const auto& [mesh, instances] : list) {
            if (instances.empty()) continue;
            glBindVertexArray(mesh->vao);
            glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
            SetInstanceAttributes(offset);
            glUniform1i(uDoubleSided, mesh->doubleSided ? 1 : 0);
            glDrawElementsInstanced(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(instances.size()));
            ++stats.drawCalls;
            stats.triangles += mesh->indexCount / 3 * static_cast<int>(instances.size());
            stats.meshInstances += static_cast<int>(instances.size());
            offset += static_cast<GLintptr>(instances.size() * sizeof(MeshInstance));
        }
    }

    void Render(Engine& engine, int width, int height) {
        const auto started = std::chrono::steady_clock::now();
        stats = FrameStats{};
        collected = Collected{};
        SceneManager& scenes = engine.scenes();
        if (Scene* active = scenes.activeScene())
            for (const auto& root : active->roots()) Collect(*root, Mat4(1.0f), nullptr, Mat4(1.0f), collected);
        for (const auto& root : scenes.persistentScene().roots()) Collect(*root, Mat4(1.0f), nullptr, Mat4(1.0f), collected);

        glViewport(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        const Camera* camera = collected.camera;
        const Color clear = camera ? camera->clearColor : Color(0.1f, 0.09f, 0.12f, 1.0f);
        glClearColor(clear.x, clear.y, clear.z, 1.0f);
        glClearDepthf(1.0f);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

        ui.BeginFrame(std::move(collected.tints));
        if (camera) Draw3D(*camera, width, height);

        std::stable_sort(collected.screenCanvases.begin(), collected.screenCanvases.end(),
                         [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
        UiPass::Counter counter;
        ui.DrawScreen(collected.screenCanvases, width, height, counter);
        stats.drawCalls += counter.drawCalls;
        stats.uiQuads += counter.quads;
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glBindVertexArray(0);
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
        const Vec3 groundLight{0.3f, 0.33f, 0.22f};

        // The sky behind everything.
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glUseProgram(skyProgram);
        const Mat4 inverse = glm::inverse(viewProjection);
        glUniformMatrix4fv(gl::Uniform(skyProgram, "u_inverseViewProjection"), 1, GL_FALSE, &inverse[0][0]);
        glUniform3fv(gl::Uniform(skyProgram, "u_cameraPosition"), 1, &eye[0]);
        glUniform3fv(gl::Uniform(skyProgram, "u_horizon"), 1, &horizon[0]);
        glUniform3fv(gl::Uniform(skyProgram, "u_zenith"), 1, &zenith[0]);
        glUniform3fv(gl::Uniform(skyProgram, "u_toLight"), 1, &toLight[0]);
        glBindVertexArray(skyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats.drawCalls;

        // Meshes: every instance of a frame in one buffer, one draw per mesh.
        BuildMeshes();
        std::vector<MeshInstance> all;
        for (const auto* list : {&opaque, &transparent})
            for (const auto& entry : *list) all.insert(all.end(), entry.second.begin(), entry.second.end());
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(MeshInstance)), all.data(), GL_STREAM_DRAW);

        glUseProgram(meshProgram);
        glUniformMatrix4fv(gl::Uniform(meshProgram, "u_viewProjection"), 1, GL_FALSE, &viewProjection[0][0]);
        glUniform3fv(gl::Uniform(meshProgram, "u_toLight"), 1, &toLight[0]);
        glUniform3fv(gl::Uniform(meshProgram, "u_lightColor"), 1, &lightColor[0]);
        glUniform3fv(gl::Uniform(meshProgram, "u_skyLight"), 1, &skyLight[0]);
        glUniform3fv(gl::Uniform(meshProgram, "u_groundLight"), 1, &groundLight[0]);
        glUniform3fv(gl::Uniform(meshProgram, "u_cameraPosition"), 1, &eye[0]);
        glUniform3fv(gl::Uniform(meshProgram, "u_fogColor"), 1, &horizon[0]);
        const float fogEnd = std::min(camera.farPlane, 90.0f);
        glUniform2f(gl::Uniform(meshProgram, "u_fog"), fogEnd * 0.35f, fogEnd);
        const GLint uDoubleSided = gl::Uniform(meshProgram, "u_doubleSided");
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        GLintptr offset = 0;
        DrawMeshList(opaque, offset, uDoubleSided);

        // Shadows on the ground, under the transparent things.
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        if (!shadows.empty()) {
            glUseProgram(shadowProgram);
            glUniformMatrix4fv(gl::Uniform(shadowProgram, "u_viewProjection"), 1, GL_FALSE, &viewProjection[0][0]);
            glBindVertexArray(shadowVao);
            glBindBuffer(GL_ARRAY_BUFFER, shadowBuffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadows.size() * sizeof(Vec4)), shadows.data(),
                         GL_STREAM_DRAW);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1.0f, -4.0f);
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(shadows.size()));
            glDisable(GL_POLYGON_OFFSET_FILL);
            ++stats.drawCalls;
        }

        glUseProgram(meshProgram);
        DrawMeshList(transparent, offset, uDoubleSided);

        // Platform displays and any other panel standing in the world.
        if (!collected.worldCanvases.empty()) {
            UiPass::WorldView worldView;
            worldView.viewProjection = viewProjection;
            worldView.cameraPosition = eye;
            worldView.cameraForward = forward;
            worldView.pixelsPerUnit =
                static_cast<float>(height) / (2.0f * std::tan(glm::radians(camera.fieldOfView) * 0.5f));
            UiPass::Counter counter;
            ui.DrawWorld(collected.worldCanvases, worldView, counter);
            stats.drawCalls += counter.drawCalls;
            stats.uiQuads += counter.quads;
        }

        // Particles last, over everything in the world.
        particles.clear();
        for (const auto& [fx, world] : collected.particles) EmitParticles(*fx, world, particles);
        if (!particles.empty()) {
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glUseProgram(particleProgram);
            glUniformMatrix4fv(gl::Uniform(particleProgram, "u_viewProjection"), 1, GL_FALSE, &viewProjection[0][0]);
            glUniform3fv(gl::Uniform(particleProgram, "u_right"), 1, &right[0]);
            glUniform3fv(gl::Uniform(particleProgram, "u_up"), 1, &up[0]);
            glBindVertexArray(particleVao);
            glBindBuffer(GL_ARRAY_BUFFER, particleBuffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particles.size() * sizeof(ParticleSprite)),
                         particles.data(), GL_STREAM_DRAW);
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(particles.size()));
            ++stats.drawCalls;
            stats.particles = static_cast<int>(particles.size());
        }
        glBindVertexArray(0);
        glDepthMask(GL_TRUE);
    }
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;

bool SceneRenderer::Init(std::string& error) { return impl_->Init(error); }

void SceneRenderer::Render(Engine& engine, int width, int height) { impl_->Render(engine, width, height); }

const FrameStats& SceneRenderer::lastFrame() const { return impl_->stats; }

}  // namespace munch
