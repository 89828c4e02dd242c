// The meshes on the GPU, built and uploaded at their first use (or ahead of it) and kept by id:
// vertices packed for the mesh programs, the triangles grouped into runs by the faces they may leave
// out and by gloss, and each mesh's distant version looked up once.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>

#include "backend/sdl/GlCommon.h"

namespace munch {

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

class MeshCache {
public:
    MeshCache() = default;
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;
    ~MeshCache();

    // The mesh of that id, built and uploaded at its first need; nullptr (said once on stderr) for an
    // id the game has no mesh for.
    GpuMesh* Mesh(const std::string& id);
    // The mesh's distant version, or the mesh itself when it has none.
    GpuMesh* Distant(GpuMesh* mesh, const std::string& id);
    // The id of the mesh a renderer naming `id` draws while wearing the material `materialName`.
    std::string Variant(const std::string& id, const std::string& materialName) const;

private:
    std::unordered_map<std::string, std::unique_ptr<GpuMesh>> meshes_;
};

}  // namespace munch
