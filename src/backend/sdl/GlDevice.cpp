#include "backend/sdl/GlDevice.h"

#include <cstdlib>

#include "backend/sdl/GlCommon.h"
#include "backend/sdl/Renderer.h"

namespace munch {

namespace {

GlDevice* g_window = nullptr;
// The hidden device for offscreen frames lives until the process ends and is never destroyed: by the
// time static destructors run, the GL driver and SDL may already have torn themselves down, and
// releasing GL objects then crashes. The system reclaims everything at exit.
GlDevice* g_hidden = nullptr;

bool HasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool StartVideo(bool visible, std::string& error) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    // Without a display a hidden window can still render through EGL on SDL's offscreen driver.
    if (!visible && !(chosen && *chosen) && !HasDisplay()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Mesa's threaded GL dispatch: the driver's share of a frame (on a software rasteriser the vertex
    // stage, triangle set-up and binning) runs on a thread of its own instead of the game's. Mesa reads
    // it when the display opens, so it is set before; other drivers ignore it, and a user's own value wins.
    SDL_setenv("mesa_glthread", "true", 0);
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    error = std::string("SDL video: ") + SDL_GetError();
    if (!visible && !(chosen && *chosen)) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        error += std::string("; offscreen: ") + SDL_GetError();
    }
    return false;
}

void RequestContext(int samples) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
}

}  // namespace

std::unique_ptr<GlDevice> GlDevice::Open(const DeviceOptions& options, std::string& error) {
    if (!StartVideo(options.visible, error)) return nullptr;
    std::unique_ptr<GlDevice> device(new GlDevice());
    device->visible_ = options.visible;
    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= options.visible ? (SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI) : SDL_WINDOW_HIDDEN;
    if (options.visible && options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Multisampling where the driver offers it, plain otherwise. A software rasteriser shades every
    // sample on the CPU, which costs several times the whole frame: there the window goes without.
    for (int samples : {options.visible ? options.samples : 0, 0}) {
        RequestContext(samples);
        device->window_ = SDL_CreateWindow(options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                           options.width, options.height, flags);
        if (device->window_) device->context_ = SDL_GL_CreateContext(device->window_);
        if (device->context_ && samples > 1) {
            SDL_GL_MakeCurrent(device->window_, device->context_);
            if (gl::FrameSamples() <= 1) {
                SDL_GL_MakeCurrent(nullptr, nullptr);
                SDL_GL_DeleteContext(device->context_);
                device->context_ = nullptr;
                SDL_DestroyWindow(device->window_);
                device->window_ = nullptr;
                continue;
            }
        }
        if (device->context_) break;
        error = std::string("OpenGL ES 3.0 context: ") + SDL_GetError();
        if (device->window_) SDL_DestroyWindow(device->window_);
        device->window_ = nullptr;
        if (samples == 0) break;
    }
    if (!device->context_) return nullptr;
    SDL_GL_MakeCurrent(device->window_, device->context_);
    if (options.visible && SDL_GL_SetSwapInterval(options.vsync ? 1 : 0) != 0 && options.vsync)
        SDL_GL_SetSwapInterval(-1);
    device->renderer_ = std::make_unique<SceneRenderer>();
    if (!device->renderer_->Init(error)) return nullptr;
    if (options.visible) g_window = device.get();
    error.clear();
    return device;
}

GlDevice* GlDevice::Current() {
    if (g_window) return g_window;
    return g_hidden;
}

GlDevice* GlDevice::ForOffscreen(std::string& error) {
    if (GlDevice* device = Current()) return device;
    DeviceOptions options;
    options.visible = false;
    options.width = 64;
    options.height = 64;
    options.title = "Munch Lanes (offscreen)";
    g_hidden = Open(options, error).release();
    return g_hidden;
}

GlDevice::~GlDevice() {
    if (context_) {
        SDL_GL_MakeCurrent(window_, context_);
        renderer_.reset();
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    if (g_window == this) g_window = nullptr;
}

void GlDevice::MakeCurrent() {
    SDL_GL_MakeCurrent(window_, context_);
}

void GlDevice::DrawableSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(window_, &width, &height);
}

}  // namespace munch
