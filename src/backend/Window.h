// What the program asks of the window backend: a window, and frames drawn offscreen. The backend is
// linked into the program, or loaded at run time from a module beside it (munch-lanes-window.so), so a
// headless run never maps the window, GL and sound libraries; a build without one answers "none".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace munch {

class Backend;
class Engine;

namespace window {

// Whether this build can draw at all (the module found and loaded, where it is one); the reason when
// it cannot. The calls below load it on first use and answer as if there were no backend when that
// fails.
bool Available(std::string& why);
// The SDL window with OpenGL ES and audio; nullptr when there is none.
std::unique_ptr<Backend> CreateBackend();
// Offscreen frames (see backend/sdl/Offscreen.h, which these stand for).
bool OffscreenAvailable(std::string& why);
bool RenderFrameToPixels(Engine& engine, int width, int height, std::vector<std::uint8_t>& rgba,
                         std::string& error);
bool RenderScreenshot(Engine& engine, const std::string& pngPath, int width, int height, std::string& error);

}  // namespace window
}  // namespace munch
