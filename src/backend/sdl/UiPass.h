// The UI pass: screen-space canvases over the 3D frame (with stencil cut-outs) and world-space panels.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/sdl/GlCommon.h"
#include "backend/sdl/GlyphAtlas.h"
#include "backend/sdl/Renderer.h"
#include "platform/Assets.h"
#include "platform/Math.h"
#include "platform/UI.h"

namespace munch {

class SceneObject;

class UiPass {
public:
    struct Counter {
        int drawCalls = 0;
        int quads = 0;
        int uploadBytes = 0;
    };
    // What the world-space canvases need of the camera.
    struct WorldView {
        Mat4 viewProjection{1.0f};
        Vec3 cameraPosition{0.0f};
        Vec3 cameraForward{0.0f, 0.0f, 1.0f};
        // Pixels covered by one world unit one unit in front of the camera.
        float pixelsPerUnit = 1000.0f;
    };

    UiPass() = default;
    UiPass(const UiPass&) = delete;
    UiPass& operator=(const UiPass&) = delete;
    ~UiPass();

    // The state cache is the renderer's, shared so that neither sets what the other already has.
    bool Init(std::string& error, gl::StateCache* state);
    // Takes this frame's button tints (image → colour; swapped with the last frame's, so `tints`
    // comes back holding those) and tidies the glyph atlas.
    void BeginFrame(std::unordered_map<const Image*, Color>& tints);
    // While set, DrawScreen lists every label it draws here (emptied first).
    void RecordTexts(std::vector<DrawnText>* into) { textLog_ = into; }
    // Screen-space canvases in draw order; the stencil buffer must be clear.
    void DrawScreen(const std::vector<Canvas*>& canvases, int width, int height, Counter& counter);
    // World-space canvases with their world matrices, depth-tested against the scene.
    void DrawWorld(const std::vector<std::pair<Canvas*, Mat4>>& canvases, const WorldView& view,
                   Counter& counter);

    // Ahead of the first frames that need them: paints a sprite (a picture takes its atlas cell now),
    // and has the driver build both programs in every state the UI draws in on screen or in the
    // world, with triangles that cover no pixel.
    void PrepareSprite(const std::string& id) { Sprite(id); }
    void WarmPrograms(bool world);

private:
    struct Vertex {
        float x, y, z;
        float u, v;
        float lx, ly;  // position inside the shape, from its centre
        float hw, hh;  // the shape's half size, same units
        float radius;
        float mode;
        std::uint8_t r, g, b, a;
    };
    enum class Stencil { None, WriteHole, OutsideHole };
    struct Batch {
        GLint first;
        GLsizei count;
        Stencil stencil;
        int bit;
    };
    struct SpriteEntry {
        SpriteInfo info;
        bool known = false;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    };
    // How canvas units reach the screen for the canvas being built.
    struct Placement {
        bool world = false;
        Mat4 toWorld{1.0f};
        float scale = 1.0f;        // screen pixels per canvas unit (screen space)
        float textDensity = 1.0f;  // raster pixels per canvas unit for text
        bool mirror = false;       // seen from behind: lay it out mirrored so it still reads
        Vec2 size{0.0f};
    };

    void Visit(const SceneObject& object, bool root, const Placement& placement);
    void AddImage(Image& image, const Rect& rect, const Placement& placement);
    void AddSlider(const Slider& slider, const Rect& rect, const Placement& placement);
    void AddText(const Text& text, const Rect& rect, const Placement& placement);
    void AddQuad(const Rect& rect, const Placement& placement, float mode, float radius, Vec4 uv, Color color,
                 Stencil stencil = Stencil::None, int bit = 0);
    Vec3 Place(Vec2 canvasPoint, const Placement& placement) const;
    bool HoleCoversScreen(SpriteShape shape, const Rect& rect, const Placement& placement) const;
    const SpriteEntry& Sprite(const std::string& id);
    void Flush(const Mat4& matrix, Counter& counter);

    struct Shader {
        GLuint program = 0;
        GLint matrix = -1;
    };
    Shader plain_, hole_;
    GLuint vao_ = 0, vbo_ = 0, spriteTexture_ = 0;
    // Stencil bits whose hole already covers the whole screen this frame: their covers show nothing.
    int openBits_ = 0;
    Vec2 screen_{0.0f};
    int glyphUploadsSeen_ = -1;
    gl::StateCache* state_ = nullptr;
    gl::StateCache ownState_;
    GlyphAtlas glyphs_;
    std::map<std::string, SpriteEntry, std::less<>> sprites_;
    int nextCell_ = 0;
    // Each cell's one-texel mip level (RGBA, cells by rows): the smaller levels are made from these.
    std::vector<std::uint8_t> cellTexels_;
    std::unordered_map<const Image*, Color> tints_;
    std::vector<Vertex> vertices_;
    std::vector<Batch> batches_;
    std::vector<DrawnText>* textLog_ = nullptr;
};

}  // namespace munch
