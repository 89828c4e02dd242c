// The one symbol the window module exports: a table of the backend's entry points. The program and the
// module are built together from one tree (the module resolves the engine's symbols from the program),
// so the table only guards against a module left over from another build.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace munch {

class Backend;
class Engine;

struct WindowModuleTable {
    // Bumped whenever the table or the types it passes change.
    static constexpr std::uint32_t kVersion = 1;
    std::uint32_t version = kVersion;
    std::uint32_t size = sizeof(WindowModuleTable);
    std::unique_ptr<Backend> (*createBackend)() = nullptr;
    bool (*offscreenAvailable)(std::string& why) = nullptr;
    bool (*renderFrameToPixels)(Engine& engine, int width, int height, std::vector<std::uint8_t>& rgba,
                                std::string& error) = nullptr;
    bool (*renderScreenshot)(Engine& engine, const std::string& pngPath, int width, int height,
                             std::string& error) = nullptr;
};

}  // namespace munch

#define MUNCH_WINDOW_MODULE_ENTRY "munch_window_module_table"
extern "C" const munch::WindowModuleTable* munch_window_module_table();
