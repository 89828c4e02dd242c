// The windowed backend: an SDL window with OpenGL ES drawing, the mixer, and mouse, touch, keys and gamepads.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "backend/Backend.h"
#include "backend/sdl/AudioMixer.h"
#include "backend/sdl/FramePacer.h"
#include "backend/sdl/Gamepads.h"
#include "backend/sdl/GlCommon.h"
#include "backend/sdl/GlDevice.h"
#include "backend/sdl/Keyboard.h"
#include "backend/sdl/Renderer.h"
#include "platform/Engine.h"
#include "platform/Haptics.h"
#include "platform/Input.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// In a browser the page paces the frames: the loop waits here for the page's next animation frame (a
// hidden page gets none, and the game holds still until it shows again). A page being hidden ends the
// wait too, so the next turn of the loop sees the window hidden and saves while the page may still be
// closed. The page counts the frames shown (web/page.js).
EM_ASYNC_JS(void, munch_wait_for_animation_frame, (), {
    if (Module.munchOnFrame) Module.munchOnFrame();
    await new Promise(function(resolve) {
        requestAnimationFrame(function() { resolve(); });
        document.addEventListener('visibilitychange', function() { resolve(); }, {once : true});
    });
});
#endif

namespace munch {

namespace {

class WindowBackend final : public Backend {
public:
    bool Open(const BackendConfig& config, std::string& error) override {
        DeviceOptions options;
        options.width = config.width;
        options.height = config.height;
        options.fullscreen = config.fullscreen;
        options.vsync = config.vsync;
        options.visible = true;
        device_ = GlDevice::Open(options, error);
        if (!device_) return false;
        fullscreen_ = config.fullscreen;
        mixer_.SetMuted(config.mute);
        const char* stats = std::getenv("MUNCH_STATS");
        printStats_ = stats && *stats && *stats != '0';
        start_ = SDL_GetPerformanceCounter();
        ReadRefreshRate();
        device_->MakeCurrent();
        // Comparing pictures costs a read-back: worth it where drawing is CPU work anyway, and only
        // possible from a single-sampled window.
        GLint sampleBuffers = 0;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
        comparePictures_ = gl::SoftwareRasteriser() && sampleBuffers == 0;
        lastSwap_ = Now();
        pacer_.FrameBegins(lastSwap_);
        return true;
    }

    bool PumpEvents(Engine& engine) override {
        InputState& input = engine.input();
        // The pads' rumble plays the game's haptic pulses; with no pad connected a pulse rumbles nothing.
        if (!servingHaptics_) {
            gamepads_.ServeHaptics(engine.haptics());
            servingHaptics_ = true;
        }
        int drawW = 0, drawH = 0, winW = 0, winH = 0;
        device_->DrawableSize(drawW, drawH);
        SDL_GetWindowSize(device_->window(), &winW, &winH);
        const float sx = winW > 0 ? static_cast<float>(drawW) / static_cast<float>(winW) : 1.0f;
        const float sy = winH > 0 ? static_cast<float>(drawH) / static_cast<float>(winH) : 1.0f;
        // SDL counts window points from the top-left; the game counts pixels from the bottom-left.
        auto fromWindow = [&](int x, int y) {
            return Vec2(static_cast<float>(x) * sx, static_cast<float>(winH - y) * sy);
        };
        auto fromTouch = [&](float x, float y) {
            return Vec2(x * static_cast<float>(drawW), (1.0f - y) * static_cast<float>(drawH));
        };
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (WakesThePicture(e)) pacer_.Woken();
            if (gamepads_.Handle(e, input)) continue;
            switch (e.type) {
                case SDL_QUIT:
                    return false;
                // A phone may end a backgrounded app without another event: save while we can.
                case SDL_APP_WILLENTERBACKGROUND:
                case SDL_APP_TERMINATING:
                    engine.NotifySuspended();
                    break;
                case SDL_WINDOWEVENT:
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_MINIMIZED:
                        case SDL_WINDOWEVENT_HIDDEN:
                            minimised_ = true;
                            engine.NotifySuspended();
                            break;
                        case SDL_WINDOWEVENT_RESTORED:
                        case SDL_WINDOWEVENT_MAXIMIZED:
                        case SDL_WINDOWEVENT_SHOWN:
                            minimised_ = false;
                            break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            focused_ = false;
                            engine.NotifySuspended();
                            break;
                        case SDL_WINDOWEVENT_FOCUS_GAINED:
                            focused_ = true;
                            break;
                        // On another display the swap may keep another pace: look again.
                        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                            ReadRefreshRate();
                            pacer_.Restart();
                            break;
                        default:
                            break;
                    }
                    break;
                case SDL_KEYDOWN:
                    if (e.key.repeat) break;
                    if (e.key.keysym.sym == SDLK_F11) ToggleFullscreen();
                    input.PushKeyDown(KeyboardKey(e.key.keysym.sym));
                    break;
                case SDL_KEYUP:
                    input.PushKeyUp(KeyboardKey(e.key.keysym.sym));
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                        input.PushPointerDown(fromWindow(e.button.x, e.button.y));
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                        input.PushPointerUp(fromWindow(e.button.x, e.button.y));
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.which != SDL_TOUCH_MOUSEID)
                        input.PushPointerMove(fromWindow(e.motion.x, e.motion.y));
                    break;
                // The first finger down is the primary pointer until it lifts; others are ignored.
                case SDL_FINGERDOWN:
                    if (!fingerDown_) {
                        fingerDown_ = true;
                        finger_ = e.tfinger.fingerId;
                        input.PushPointerDown(fromTouch(e.tfinger.x, e.tfinger.y));
                    }
                    break;
                case SDL_FINGERMOTION:
                    if (fingerDown_ && e.tfinger.fingerId == finger_)
                        input.PushPointerMove(fromTouch(e.tfinger.x, e.tfinger.y));
                    break;
                case SDL_FINGERUP:
                    if (fingerDown_ && e.tfinger.fingerId == finger_) {
                        fingerDown_ = false;
                        input.PushPointerUp(fromTouch(e.tfinger.x, e.tfinger.y));
                    }
                    break;
                default:
                    break;
            }
        }
        device_->DrawableSize(drawW, drawH);
        if (drawW > 0 && drawH > 0) input.SetScreenSize(drawW, drawH);
        if (paused() != soundHeld_) {
            soundHeld_ = paused();
            mixer_.SetPaused(soundHeld_);
        }
#ifndef __EMSCRIPTEN__
        // Hold still without spinning while nobody can see the game.
        if (paused()) SDL_WaitEventTimeout(nullptr, 50);
#endif
        return true;
    }

    void Render(Engine& engine) override {
        device_->MakeCurrent();
        int w = 0, h = 0;
        device_->DrawableSize(w, h);
        if (w > 0 && h > 0 && !minimised_) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            device_->renderer().Render(engine, w, h);
            // While the renderer still builds ahead, the frames have work to do whatever the picture
            // shows: a still splash at the still-picture rate would leave that work to the menu's first
            // frame.
            if (comparePictures_ && pacer_.LookAtThisFrame())
                pacer_.Looked(!device_->renderer().buildingAhead() && SamePictureAsLastLook(w, h));
            SDL_GL_SwapWindow(device_->window());
        }
        // The sound device and the pads open behind the first picture: finding a sound server can
        // take longer than drawing the splash does.
        if (!devicesOpen_) OpenDevices();
        mixer_.Update(engine);
#ifdef __EMSCRIPTEN__
        munch_wait_for_animation_frame();
        lastSwap_ = Now();
        return;
#endif
        // Frames no faster than the display shows them, nor than the content's target; a swap that
        // waits for the display already keeps that pace, and then the pacer adds nothing.
        const double wait = pacer_.AfterSwap(Now(), engine.targetFrameRate, !paused());
        if (wait > 0.0) {
            // A still picture's long waits end early when input comes.
            if (pacer_.still())
                SDL_WaitEventTimeout(nullptr, static_cast<int>(wait * 1000.0));
            else
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
        const double now = Now();
        pacer_.FrameBegins(now);
        if (printStats_) Report(now - lastSwap_);
        lastSwap_ = now;
    }

    double Now() const override {
        return static_cast<double>(SDL_GetPerformanceCounter() - start_) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }
    bool paused() const override {
#ifdef __EMSCRIPTEN__
        // A page keeps playing while another element has the focus; only a hidden one holds still.
        return minimised_;
#else
        return minimised_ || !focused_;
#endif
    }
    bool stillPicture() const override {
        return pacer_.still();
    }
    bool headless() const override {
        return false;
    }

private:
    void OpenDevices() {
        devicesOpen_ = true;
        std::string why;
        if (!mixer_.Open(why))
            std::fprintf(stderr, "munch-lanes: no sound device (%s); playing silently\n", why.c_str());
        // Without controller support the game simply sees no pads.
        if (!gamepads_.Open()) std::fprintf(stderr, "munch-lanes: no gamepad support (%s)\n", SDL_GetError());
    }

    // Whether the frame in the back buffer is the picture the last look found. Read in strips, so no
    // whole frame is kept; the strips' hashes, folded into 64 bits, stand for the pixels.
    bool SamePictureAsLastLook(int w, int h) {
        constexpr int kStripRows = 32;
        strip_.resize(static_cast<std::size_t>(w) * kStripRows * 4);
        std::uint64_t picture =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(w)) << 32) | static_cast<std::uint32_t>(h);
        // Errors left from drawing are not the read-back's.
        for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        for (int y = 0; y < h; y += kStripRows) {
            const int rows = std::min(kStripRows, h - y);
            glReadPixels(0, y, w, rows, GL_RGBA, GL_UNSIGNED_BYTE, strip_.data());
            const std::string_view bytes(reinterpret_cast<const char*>(strip_.data()),
                                         static_cast<std::size_t>(w) * static_cast<std::size_t>(rows) * 4);
            picture =
                picture * 1099511628211ull ^ static_cast<std::uint64_t>(std::hash<std::string_view>{}(bytes));
        }
        if (glGetError() != GL_NO_ERROR) {
            // This driver cannot read its window back: frames stay at the full rate.
            comparePictures_ = false;
            strip_ = {};
            return false;
        }
        const bool same = picture == lastPicture_;
        lastPicture_ = picture;
        return same;
    }

    // Whether an event may change what the window shows: a press, a key, a drag, a pad button, the
    // window itself. A mouse hovering or a stick's jitter leaves a still picture still.
    static bool WakesThePicture(const SDL_Event& e) {
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION:
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_WINDOWEVENT:
                return true;
            case SDL_MOUSEMOTION:
                return e.motion.state != 0;
            default:
                return false;
        }
    }

    void ToggleFullscreen() {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(device_->window(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        // A compositor may hold a window to the display and let a fullscreen one go, or the other way.
        pacer_.Restart();
    }

    void ReadRefreshRate() {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(device_->window());
        const bool known = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0;
        pacer_.SetRefreshRate(known ? mode.refresh_rate : 0);
    }

    void Report(double frameSeconds) {
        frames_ += 1;
        seconds_ += frameSeconds;
        if (seconds_ < 2.0) return;
        const FrameStats& s = device_->renderer().lastFrame();
        const char* pace = pacer_.still()                                     ? "still picture"
                           : pacer_.mode() == FramePacer::Mode::Paced         ? "paced"
                           : pacer_.mode() == FramePacer::Mode::HeldByDisplay ? "held by the display"
                                                                              : "measuring";
        std::fprintf(
            stderr,
            "munch-lanes: %.1f fps (%d Hz display, %s), %d draw calls, %d triangles, %.2f ms to build "
            "a frame\n",
            static_cast<double>(frames_) / seconds_, pacer_.refreshRate(), pace, s.drawCalls, s.triangles,
            s.cpuMilliseconds);
        frames_ = 0;
        seconds_ = 0.0;
    }

    std::unique_ptr<GlDevice> device_;
    AudioMixer mixer_;
    // After the device: closed (and the haptics given back) before the window goes.
    Gamepads gamepads_;
    FramePacer pacer_;
    bool servingHaptics_ = false;
    bool devicesOpen_ = false;
    bool comparePictures_ = false;
    std::vector<std::uint8_t> strip_;
    std::uint64_t lastPicture_ = 0;
    Uint64 start_ = 0;
    double lastSwap_ = 0.0;
    bool fullscreen_ = false;
    bool minimised_ = false;
    // Starts true so the game is not paused before the first focus event arrives.
    bool focused_ = true;
    bool fingerDown_ = false;
    // Meaningful only while fingerDown_ is true.
    SDL_FingerID finger_ = 0;
    bool printStats_ = false;
    bool soundHeld_ = false;
    int frames_ = 0;
    double seconds_ = 0.0;
};

}  // namespace

std::unique_ptr<Backend> CreateWindowBackend() {
    return std::make_unique<WindowBackend>();
}

}  // namespace munch
