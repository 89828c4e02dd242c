// One walk over the loaded scenes gathers what a frame draws: the mesh renderers with their world
// matrices and bubbles, the playing particle effects, the canvases, the camera, the light and the
// buttons' tints.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Math.h"

namespace munch {

class BubbleDeformer;
class Camera;
class Canvas;
class Image;
class LightSource;
class ParticleEffect;
class Renderer;
class SceneManager;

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

// Clears `out` and fills it from the active scene, then the persistent one.
void CollectScene(SceneManager& scenes, Collected& out);

}  // namespace munch
