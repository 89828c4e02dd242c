#include "backend/sdl/MeshCache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "backend/Backend.h"
#include "platform/Assets.h"

namespace munch {

namespace {

struct PackedVertex {
    float position[3];
    float normal[3];
    std::uint8_t color[4];
    std::uint8_t extra[4];
    float blend[3];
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

std::unique_ptr<GpuMesh> Upload(const MeshData& data) {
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
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(narrow.size() * sizeof(std::uint16_t)),
                     narrow.data(), GL_STATIC_DRAW);
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    glBindVertexArray(0);
    mesh->doubleSided = data.doubleSided;
    mesh->blendShape = blend != nullptr;
    mesh->shadowRadius = data.shadowRadius;
    for (std::size_t i = 0; i < data.vertices.size(); ++i) {
        const Vec3 p = data.vertices[i].position;
        mesh->radius = std::max(mesh->radius, glm::length(p));
        if (blend && i < blend->size()) mesh->radius = std::max(mesh->radius, glm::length(p + (*blend)[i]));
    }
    return mesh;
}

void Release(GpuMesh& mesh) {
    if (mesh.vao) glDeleteVertexArrays(1, &mesh.vao);
    if (mesh.vbo) glDeleteBuffers(1, &mesh.vbo);
    if (mesh.ibo) glDeleteBuffers(1, &mesh.ibo);
}

}  // namespace

MeshCache::~MeshCache() {
    for (auto& [id, mesh] : meshes_)
        if (mesh) Release(*mesh);
}

GpuMesh* MeshCache::Mesh(const std::string& id) {
    if (const auto it = meshes_.find(id); it != meshes_.end()) return it->second.get();
    MeshData data;
    const AssetSource* assets = ProvidedAssets();
    if (!assets || !assets->BuildMesh(id, data)) {
        // Said once: the empty entry answers every later ask.
        std::fprintf(stderr, "munch-lanes: no mesh named \"%s\"; not drawn\n", id.c_str());
        meshes_[id] = nullptr;
        return nullptr;
    }
    auto mesh = Upload(data);
    GpuMesh* raw = mesh.get();
    meshes_[id] = std::move(mesh);
    return raw;
}

GpuMesh* MeshCache::Distant(GpuMesh* mesh, const std::string& id) {
    if (!mesh->distantLooked) {
        mesh->distantLooked = true;
        const AssetSource* assets = ProvidedAssets();
        if (const std::string far = assets ? assets->DistantMeshFor(id) : std::string(); !far.empty())
            mesh->distant = Mesh(far);
    }
    return mesh->distant ? mesh->distant : mesh;
}

std::string MeshCache::Variant(const std::string& id, const std::string& materialName) const {
    const AssetSource* assets = ProvidedAssets();
    return assets ? assets->MeshVariantFor(id, materialName) : id;
}

}  // namespace munch
