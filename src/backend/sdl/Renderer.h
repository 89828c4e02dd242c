// Draws the loaded scene with OpenGL ES 3.0: sky, lit meshes, blob shadows, particles and the UI.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/UI.h"

namespace munch {

class Engine;

// What the last frame cost the GPU driver: the numbers to keep low on a phone.
struct FrameStats {
    int drawCalls = 0;
    int triangles = 0;
    int meshInstances = 0;
    // Mesh instances wholly outside the view, left out before drawing.
    int culledInstances = 0;
    int particles = 0;
    int uiQuads = 0;
    // Program, vertex array, texture, blend, depth and stencil changes that reached the driver.
    int stateChanges = 0;
    // Vertex and instance data sent this frame, in bytes.
    int uploadBytes = 0;
    // CPU time spent building and submitting the frame, in milliseconds.
    double cpuMilliseconds = 0.0;
};

// A label the last frame drew on a screen-space canvas: its rectangle and the box around the ink of
// its glyphs as laid out (wrapped and aligned), both in pixels from the bottom-left corner; the ink is
// empty for a label with nothing to show. For tests and tools that check that text fits its box.
struct DrawnText {
    const Text* text = nullptr;
    Rect box;
    Rect ink;
};

class SceneRenderer {
public:
    SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    ~SceneRenderer();

    // Needs the device's context to be current.
    bool Init(std::string& error);
    // Draws the loaded scene and the persistent one into the framebuffer bound now, which is
    // width × height pixels.
    void Render(Engine& engine, int width, int height);
    const FrameStats& lastFrame() const;
    // Whether later frames still build ahead what the scenes' first frames would build on first use.
    bool buildingAhead() const;
    // While set, every frame fills this list with the labels it drew on screen-space canvases.
    void RecordTexts(std::vector<DrawnText>* into);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace munch
