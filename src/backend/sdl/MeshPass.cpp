#include "backend/sdl/MeshPass.h"

#include <algorithm>
#include <memory>

#include "backend/sdl/Culling.h"
#include "backend/sdl/MeshCache.h"
#include "backend/sdl/Renderer.h"
#include "backend/sdl/ShaderLibrary.h"
#include "backend/sdl/ShadowPass.h"
#include "platform/Rendering.h"

namespace munch {

namespace {

// A mesh with a distant version draws that while its bounding sphere is less than this many pixels in
// radius on screen: the race's hamsters, seen from behind their lanes, are about 40; the start menu
// and the podium show them several times that.
constexpr float kDistantBelowPixels = 48.0f;

// The model matrix's rows and the normal matrix (inverse transpose) for the vertex shader.
void Place(MeshPass::Instance& instance, const Mat4& world) {
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column) instance.rows[row * 4 + column] = world[column][row];
    const glm::mat3 linear(world);
    const float determinant = glm::determinant(linear);
    // A matrix squashed flat shows nothing anyway; its own columns do as normals.
    const glm::mat3 normals = std::abs(determinant) > 1e-12f ? glm::transpose(glm::inverse(linear)) : linear;
    for (int column = 0; column < 3; ++column)
        for (int k = 0; k < 3; ++k) instance.normals[column * 4 + k] = normals[column][k];
}

void SetInstanceAttributes(GLintptr base) {
    const auto stride = static_cast<GLsizei>(sizeof(MeshPass::Instance));
    for (GLuint i = 0; i < 10; ++i) {
        const GLuint location = 5 + i;
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(
            location, 4, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<const void*>(base + static_cast<GLintptr>(i * 4 * sizeof(float))));
        glVertexAttribDivisor(location, 1);
    }
}

}  // namespace

MeshPass::~MeshPass() {
    if (instanceBuffer_) glDeleteBuffers(1, &instanceBuffer_);
}

bool MeshPass::Init(std::string&) {
    glGenBuffers(1, &instanceBuffer_);
    return true;
}

void MeshPass::Add(std::vector<Group>& list, GroupIndex& index, GpuMesh* mesh, const Instance& instance,
                   float extent, bool mirrored, bool deformed) {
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

void MeshPass::Prepare(const std::vector<MeshItem>& items, MeshCache& meshes, const FrameView& view,
                       ShadowPass& shadows, FrameStats& stats) {
    const ViewVolume volume(view.viewProjection);
    for (std::vector<Group>* list : {&opaque_, &transparent_})
        for (Group& group : *list) group.instances.clear(), group.extent = 0.0f, group.deformed = false;
    shadows.Clear();
    for (const MeshItem& item : items) {
        const Renderer& r = *item.renderer;
        const std::shared_ptr<Material>& first = r.material();
        const std::string id = meshes.Variant(r.mesh, first ? first->name : std::string());
        GpuMesh* mesh = meshes.Mesh(id);
        if (!mesh) continue;
        Instance instance{};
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
        const bool deformed =
            (mesh->blendShape && weight != 0.0f) || (instance.deform[1] != 0.0f && instance.deform[2] > 0.0f);
        const bool see = alpha < 0.999f || look == ShaderKind::Glow;
        const float scale = std::max({glm::length(Vec3(item.world[0])), glm::length(Vec3(item.world[1])),
                                      glm::length(Vec3(item.world[2]))});
        // The bubble pushes points out by up to its radius.
        const float extent = (mesh->radius + swell) * scale;
        // What is wholly outside the view is not drawn (its shadow may still show, below).
        if (volume.Outside(Vec3(item.world[3]), extent)) {
            ++stats.culledInstances;
        } else {
            // Small on screen, a mesh with a distant version draws that: its bounding sphere's
            // radius in pixels, at the distance of its centre in front of the camera.
            const float depth = glm::dot(Vec3(item.world[3]) - view.eye, view.forward);
            if (extent * view.pixelsPerUnit < kDistantBelowPixels * std::max(depth, 1e-3f))
                mesh = meshes.Distant(mesh, id);
            if (see)
                Add(transparent_, transparentIndex_, mesh, instance, extent, false, deformed);
            else
                Add(opaque_, opaqueIndex_, mesh, instance, extent,
                    glm::determinant(glm::mat3(item.world)) < 0.0f, deformed);
        }
        if (mesh->shadowRadius > 0.0f) {
            const Vec3 at{item.world[3]};
            const float width = std::max(glm::length(Vec3(item.world[0])), glm::length(Vec3(item.world[2])));
            const float height = std::max(at.y, 0.0f);
            const float strength = std::clamp(1.0f - height / 4.0f, 0.0f, 1.0f);
            if (strength > 0.0f)
                shadows.Add(at.x, at.z, (mesh->shadowRadius + swell) * width * (1.0f + 0.15f * height),
                            strength);
        }
    }
    drawOrder_.clear();
    for (const Group& group : opaque_)
        if (!group.instances.empty()) drawOrder_.push_back(&group);
    std::stable_sort(drawOrder_.begin(), drawOrder_.end(),
                     [](const Group* a, const Group* b) { return a->extent < b->extent; });
    opaqueCount_ = drawOrder_.size();
    for (const Group& group : transparent_)
        if (!group.instances.empty()) drawOrder_.push_back(&group);
    Upload(stats);
}

// Instances go into the buffer in draw order, so each draw's start follows the last.
void MeshPass::Upload(FrameStats& stats) {
    offset_ = 0;
    allInstances_.clear();
    for (const Group* group : drawOrder_)
        allInstances_.insert(allInstances_.end(), group->instances.begin(), group->instances.end());
    if (allInstances_.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const auto bytes = static_cast<GLsizeiptr>(allInstances_.size() * sizeof(Instance));
    instanceCapacity_ = std::max(instanceCapacity_, bytes);
    // A fresh store each frame, so the driver need not wait for the last frame's draws.
    gl::StreamUpload(GL_ARRAY_BUFFER, instanceCapacity_, bytes, allInstances_.data());
    stats.uploadBytes += static_cast<int>(bytes);
}

void MeshPass::DrawOpaque(ShaderLibrary& shaders, gl::StateCache& state, FrameStats& stats) {
    DrawGroups(0, opaqueCount_, true, shaders, state, stats);
}

void MeshPass::DrawTransparent(ShaderLibrary& shaders, gl::StateCache& state, FrameStats& stats) {
    if (drawOrder_.size() > opaqueCount_)
        DrawGroups(opaqueCount_, drawOrder_.size(), false, shaders, state, stats);
}

void MeshPass::WarmProgram(const GpuMesh& mesh, ShaderLibrary& shaders, gl::StateCache& state, bool opaque,
                           bool glossy, bool deform) {
    const Instance point{};
    state.VertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    const auto bytes = static_cast<GLsizeiptr>(sizeof(Instance));
    instanceCapacity_ = std::max(instanceCapacity_, bytes);
    gl::StreamUpload(GL_ARRAY_BUFFER, instanceCapacity_, bytes, &point);
    SetInstanceAttributes(0);
    state.DepthTest(true);
    glDepthFunc(GL_LEQUAL);
    state.DepthWrite(opaque);
    state.Blend(!opaque);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    state.Program(shaders.Program(glossy, deform).program);
    glDrawElementsInstanced(GL_TRIANGLES, std::min<GLsizei>(3, mesh.indexCount), mesh.indexType, nullptr, 1);
}

void MeshPass::DrawGroups(std::size_t begin, std::size_t end, bool opaquePass, ShaderLibrary& shaders,
                          gl::StateCache& state, FrameStats& stats) {
    for (std::size_t i = begin; i < end; ++i) {
        const Group& group = *drawOrder_[i];
        GpuMesh* mesh = group.mesh;
        const auto count = static_cast<GLsizei>(group.instances.size());
        state.VertexArray(mesh->vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
        SetInstanceAttributes(offset_);
        // Only opaque instances may leave inner faces out: through a see-through one they show.
        const IndexRange all{0, mesh->indexCount, 0, mesh->glossy};
        const int runs = opaquePass ? mesh->rangeCount : 1;
        for (int r = 0; r < runs; ++r) {
            const IndexRange& range = opaquePass ? mesh->ranges[static_cast<std::size_t>(r)] : all;
            MeshProgram& program = shaders.Program(range.glossy, group.deformed);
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
        offset_ += static_cast<GLintptr>(group.instances.size() * sizeof(Instance));
    }
}

}  // namespace munch
