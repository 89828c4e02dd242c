// The window module's export: its entry points as a table (see WindowModule.h).
#include "backend/Backend.h"
#include "backend/sdl/Offscreen.h"
#include "backend/window/WindowModule.h"

namespace munch {
namespace {

bool FrameToPixels(Engine& engine, int width, int height, std::vector<std::uint8_t>& rgba,
                   std::string& error) {
    return RenderFrameToPixels(engine, width, height, rgba, error);
}

// Version and size keep the defaults compiled into this module; the loader compares both with its
// own before it uses a pointer.
const WindowModuleTable kTable = [] {
    WindowModuleTable table;
    table.createBackend = &CreateWindowBackend;
    table.offscreenAvailable = &OffscreenAvailable;
    table.renderFrameToPixels = &FrameToPixels;
    table.renderScreenshot = &RenderScreenshot;
    return table;
}();

}  // namespace
}  // namespace munch

// C linkage keeps the name unmangled, so dlsym finds it by the plain string. The table is static:
// callers must not free it.
extern "C" __attribute__((visibility("default"))) const munch::WindowModuleTable*
munch_window_module_table() {
    return &munch::kTable;
}
