// The window backend loaded at run time: munch-lanes-window.so from the program's own directory, opened
// the first time a window or an offscreen frame is wanted. Only that exact path is tried (never the
// library search path or the working directory), so nobody can slip another module in by a name.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "backend/Backend.h"
#include "backend/Window.h"
#include "backend/window/WindowModule.h"

namespace munch::window {

namespace {

constexpr const char* kModuleName = "munch-lanes-window.so";

struct Loaded {
    const WindowModuleTable* table = nullptr;
    std::string why;
};

const Loaded& Load() {
    static const Loaded loaded = [] {
        Loaded result;
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) {
            result.why = "cannot find the program's own directory to load the window module: " + ec.message();
            return result;
        }
        const std::filesystem::path module = self.parent_path() / kModuleName;
        // RTLD_NOW: a module that does not fit this program fails here, with the symbol, not mid-frame.
        void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = ::dlerror();
            result.why =
                "cannot load the window module (" + std::string(error ? error : module.string()) + ")";
            return result;
        }
        using Entry = const WindowModuleTable* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, MUNCH_WINDOW_MODULE_ENTRY));
        const WindowModuleTable* table = entry ? entry() : nullptr;
        if (!table || table->version != WindowModuleTable::kVersion ||
            table->size != sizeof(WindowModuleTable) || !table->createBackend || !table->offscreenAvailable ||
            !table->renderFrameToPixels || !table->renderScreenshot) {
            result.why = module.string() + " is not the window module of this build of the game";
            return result;  // left loaded: unloading code that may have registered anything is worse
        }
        result.table = table;
        return result;
    }();
    return loaded;
}

// The module's table, or null with the reason it could not be loaded.
const WindowModuleTable* Table(std::string& why) {
    const Loaded& loaded = Load();
    if (!loaded.table) why = loaded.why;
    return loaded.table;
}

}  // namespace

bool Available(std::string& why) {
    return Table(why) != nullptr;
}

std::unique_ptr<Backend> CreateBackend() {
    const Loaded& loaded = Load();
    return loaded.table ? loaded.table->createBackend() : nullptr;
}

bool OffscreenAvailable(std::string& why) {
    const WindowModuleTable* table = Table(why);
    return table && table->offscreenAvailable(why);
}

bool RenderFrameToPixels(Engine& engine, int width, int height, std::vector<std::uint8_t>& rgba,
                         std::string& error) {
    const WindowModuleTable* table = Table(error);
    return table && table->renderFrameToPixels(engine, width, height, rgba, error);
}

bool RenderScreenshot(Engine& engine, const std::string& pngPath, int width, int height, std::string& error) {
    const WindowModuleTable* table = Table(error);
    return table && table->renderScreenshot(engine, pngPath, width, height, error);
}

}  // namespace munch::window
