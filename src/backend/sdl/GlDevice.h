// The SDL window (shown, or hidden for offscreen frames) with its OpenGL ES 3.0 context and renderer.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <string>

namespace munch {

class SceneRenderer;

struct DeviceOptions {
    int width = 540;
    int height = 960;
    bool visible = true;
    bool fullscreen = false;
    bool vsync = true;
    // Multisampling of the window's own framebuffer; offscreen frames pick their own.
    int samples = 4;
    const char* title = "Munch Lanes";
};

class GlDevice {
public:
    // Starts SDL's video (the offscreen driver when there is no display and nothing shows), opens
    // the window and its context, and readies the renderer. nullptr with a reason on failure.
    static std::unique_ptr<GlDevice> Open(const DeviceOptions& options, std::string& error);
    // The device frames are drawn with now: the game's window if open, else the hidden one that
    // offscreen frames opened (and keep for the next), else nullptr.
    static GlDevice* Current();
    // Current(), or a hidden device opened for offscreen frames.
    static GlDevice* ForOffscreen(std::string& error);

    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;
    ~GlDevice();

    SDL_Window* window() const { return window_; }
    SceneRenderer& renderer() { return *renderer_; }
    void MakeCurrent();
    // The window's drawable size in pixels (larger than its size in points on high-DPI screens).
    void DrawableSize(int& width, int& height) const;
    bool visible() const { return visible_; }

private:
    GlDevice() = default;

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<SceneRenderer> renderer_;
    bool visible_ = false;
};

}  // namespace munch
