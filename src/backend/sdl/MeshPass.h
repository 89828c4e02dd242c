// The lit meshes: every instance of a frame in one buffer and one instanced draw per mesh (and run of
// its triangles). Opaque groups go smallest first, so that the near small things hide the ground's
// pixels before it is shaded; see-through ones follow the sky and the shadows in the scene's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/sdl/FrameView.h"
#include "backend/sdl/GlCommon.h"
#include "backend/sdl/SceneCollect.h"

namespace munch {

struct FrameStats;
struct GpuMesh;
class MeshCache;
class ShaderLibrary;
class ShadowPass;

class MeshPass {
public:
    MeshPass() = default;
    MeshPass(const MeshPass&) = delete;
    MeshPass& operator=(const MeshPass&) = delete;
    ~MeshPass();

    bool Init(std::string& error);
    // Turns the frame's mesh renderers into instances: the ones outside the view are counted and left
    // out, small ones take their mesh's distant version, and every caster adds its shadow. Uploads
    // the instances.
    void Prepare(const std::vector<MeshItem>& items, MeshCache& meshes, const FrameView& view,
                 ShadowPass& shadows, FrameStats& stats);
    // Draws the opaque groups; the program, depth and blend state are the caller's to set.
    void DrawOpaque(ShaderLibrary& shaders, gl::StateCache& state, FrameStats& stats);
    // Then the see-through ones, after the opaque ones.
    void DrawTransparent(ShaderLibrary& shaders, gl::StateCache& state, FrameStats& stats);
    // Has the driver build a mesh program (glossy or not, deforming or not) in the state the opaque
    // or the see-through meshes are drawn in, with one instance of `mesh` squashed to a point.
    void WarmProgram(const GpuMesh& mesh, ShaderLibrary& shaders, gl::StateCache& state, bool opaque,
                     bool glossy, bool deform);

    // What goes to the GPU per instance.
    struct Instance {
        float rows[12];     // the model matrix's first three rows
        float normals[12];  // the normal matrix's columns, each with one coordinate of the bubble centre
        float colors[12];
        float deform[4];
    };

private:
    // The instances of one mesh in a frame, drawn with one call.
    struct Group {
        GpuMesh* mesh = nullptr;
        std::vector<Instance> instances;
        float extent = 0.0f;    // the largest instance's bounding radius in world units
        bool mirrored = false;  // the instances' matrices turn the mesh inside out (negative determinant)
        bool deformed = false;  // some instance is weighted towards a blend shape or swollen by a bubble
    };
    using GroupIndex = std::unordered_map<std::uintptr_t, std::size_t>;

    static void Add(std::vector<Group>& list, GroupIndex& index, GpuMesh* mesh, const Instance& instance,
                    float extent, bool mirrored, bool deformed);
    void Upload(FrameStats& stats);
    void DrawGroups(std::size_t begin, std::size_t end, bool opaquePass, ShaderLibrary& shaders,
                    gl::StateCache& state, FrameStats& stats);

    GLuint instanceBuffer_ = 0;
    GLsizeiptr instanceCapacity_ = 0;
    // Per-frame scratch, kept to reuse its memory.
    std::vector<Group> opaque_, transparent_;
    GroupIndex opaqueIndex_, transparentIndex_;
    std::vector<const Group*> drawOrder_;  // the opaque groups, then the see-through ones
    std::size_t opaqueCount_ = 0;
    std::vector<Instance> allInstances_;
    GLintptr offset_ = 0;  // where the next group's instances start in the buffer
};

}  // namespace munch
