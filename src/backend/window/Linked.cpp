// The window backend linked into the program (tests, benchmarks, builds without run-time loading).
#include "backend/Backend.h"
#include "backend/Window.h"
#include "backend/sdl/Offscreen.h"

namespace munch::window {

// The backend is part of the program, so there is nothing to load that could fail; the reason
// string stays untouched.
bool Available(std::string&) {
    return true;
}
std::unique_ptr<Backend> CreateBackend() {
    return CreateWindowBackend();
}
bool OffscreenAvailable(std::string& why) {
    // The munch:: qualifier is needed: a plain OffscreenAvailable would find this function first
    // and call itself without end.
    return munch::OffscreenAvailable(why);
}
bool RenderFrameToPixels(Engine& engine, int width, int height, std::vector<std::uint8_t>& rgba,
                         std::string& error) {
    return munch::RenderFrameToPixels(engine, width, height, rgba, error);
}
bool RenderScreenshot(Engine& engine, const std::string& pngPath, int width, int height, std::string& error) {
    return munch::RenderScreenshot(engine, pngPath, width, height, error);
}

}  // namespace munch::window
