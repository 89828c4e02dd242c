// The boundary between the game and the machine: window, rendering, sound and input devices.
#pragma once

#include <memory>
#include <string>

namespace munch {

class AssetSource;
class Engine;

struct BackendConfig {
    int width = 540;
    int height = 960;
    bool fullscreen = false;
    bool mute = false;
    bool vsync = true;
};

class Backend {
public:
    virtual ~Backend() = default;
    // False with a reason when the device cannot be opened.
    virtual bool Open(const BackendConfig& config, std::string& error) = 0;
    // Feeds this frame's device events into the engine's input; false when the user closed the game. A
    // window that loses focus or is hidden, and an app sent to the background, call
    // engine.NotifySuspended() from here.
    virtual bool PumpEvents(Engine& engine) = 0;
    // Draws the loaded scene and plays its sounds (the frame loop's render step).
    virtual void Render(Engine& engine) = 0;
    // Seconds since the backend opened, for variable frame steps.
    virtual double Now() const = 0;
    // Whether the window is minimised or lost focus, so the game should hold still.
    virtual bool paused() const { return false; }
    // Whether the last frame's wait was at the still-picture rate (a window whose picture stood still).
    virtual bool stillPicture() const { return false; }
    virtual bool headless() const = 0;
};

// The meshes and sprites the renderers draw (a window's and the offscreen frames'), handed over by the
// game before it opens a window or draws a frame; it must outlive them. Without it, meshes draw as
// nothing and sprites as plain rectangles.
void ProvideAssets(const AssetSource* assets);
const AssetSource* ProvidedAssets();

// No window, no sound device: the fixed-step headless loop.
std::unique_ptr<Backend> CreateNullBackend();
// The SDL window with OpenGL ES and audio; nullptr when this build has none.
std::unique_ptr<Backend> CreateWindowBackend();

}  // namespace munch
