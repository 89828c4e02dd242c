#include "backend/sdl/Offscreen.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "backend/sdl/GlCommon.h"
#include "backend/sdl/GlDevice.h"
#include "backend/sdl/Png.h"
#include "platform/Engine.h"
#include "platform/Input.h"

namespace munch {

namespace {

// A framebuffer of its own for one frame: multisampled where the driver can, resolved for reading.
class FrameTarget {
public:
    // samples < 0: as many as the driver allows, up to 4. Without multisampling the frame is drawn
    // straight into the framebuffer that is read.
    FrameTarget(const GlDevice* device, int width, int height, int samples)
        : device_(device), width_(width), height_(height), requested_(samples) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        samples_ = std::clamp(samples < 0 ? 4 : samples, 0, static_cast<int>(maxSamples));
        if (samples_ == 1) samples_ = 0;
        glGenRenderbuffers(1, &resolveBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &resolve_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolve_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveBuffer_);
        bool resolveComplete = true;
        glGenRenderbuffers(2, drawBuffers_);
        if (samples_ > 0) {
            resolveComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            glBindRenderbuffer(GL_RENDERBUFFER, drawBuffers_[0]);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width, height);
            glBindRenderbuffer(GL_RENDERBUFFER, drawBuffers_[1]);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, width, height);
            glGenFramebuffers(1, &draw_);
            glBindFramebuffer(GL_FRAMEBUFFER, draw_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, drawBuffers_[0]);
        } else {
            glBindRenderbuffer(GL_RENDERBUFFER, drawBuffers_[1]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
            draw_ = resolve_;
        }
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, drawBuffers_[1]);
        complete_ = resolveComplete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    FrameTarget(const FrameTarget&) = delete;
    FrameTarget& operator=(const FrameTarget&) = delete;
    ~FrameTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (draw_ != resolve_) glDeleteFramebuffers(1, &draw_);
        glDeleteFramebuffers(1, &resolve_);
        glDeleteRenderbuffers(2, drawBuffers_);
        glDeleteRenderbuffers(1, &resolveBuffer_);
    }
    bool complete() const { return complete_; }
    bool Fits(const GlDevice* device, int width, int height, int samples) const {
        return device == device_ && width == width_ && height == height_ && samples == requested_;
    }
    int samples() const { return samples_; }
    void Bind() { glBindFramebuffer(GL_FRAMEBUFFER, draw_); }

    // What a window's swap does: the multisampled frame resolved into plain pixels.
    void Resolve() {
        if (draw_ == resolve_) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    void Read(std::vector<std::uint8_t>& rgba) {
        Resolve();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_);
        const auto stride = static_cast<std::size_t>(width_) * 4;
        std::vector<std::uint8_t> bottomUp(stride * static_cast<std::size_t>(height_));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        rgba.resize(bottomUp.size());
        for (int y = 0; y < height_; ++y)
            std::copy_n(bottomUp.data() + stride * static_cast<std::size_t>(height_ - 1 - y), stride,
                        rgba.data() + stride * static_cast<std::size_t>(y));
    }

private:
    const GlDevice* device_;
    int width_, height_, requested_, samples_ = 0;
    GLuint draw_ = 0, resolve_ = 0, drawBuffers_[2] = {0, 0}, resolveBuffer_ = 0;
    bool complete_ = false;
};

// The framebuffer of the last offscreen frame, kept for the next one of the same size on the same device
// (tests and the benchmark draw many in a row). Like the hidden device it is left to the process exit.
FrameTarget* g_target = nullptr;

FrameTarget* TargetFor(GlDevice* device, int width, int height, int samples, std::string& error) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        error = "frame size out of range";
        return nullptr;
    }
    device->MakeCurrent();
    if (!g_target || !g_target->Fits(device, width, height, samples)) {
        delete g_target;
        g_target = new FrameTarget(device, width, height, samples);
    }
    if (!g_target->complete()) {
        error = "the driver cannot make an offscreen framebuffer of that size";
        return nullptr;
    }
    g_target->Bind();
    return g_target;
}

// The UI lays itself out against the screen size, so the frame is drawn as on a screen of its size.
void DrawInto(GlDevice& device, Engine& engine, int width, int height) {
    InputState& input = engine.input();
    const Vec2 screen = input.screenSize();
    input.SetScreenSize(width, height);
    device.renderer().Render(engine, width, height);
    input.SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
}

}  // namespace

bool OffscreenAvailable(std::string& why) { return GlDevice::ForOffscreen(why) != nullptr; }

bool RenderFrameToPixels(Engine& engine, int width, int height, std::vector<std::uint8_t>& rgba, std::string& error,
                         FrameStats* stats) {
    GlDevice* device = GlDevice::ForOffscreen(error);
    if (!device) return false;
    // Pictures are multisampled wherever the driver can (a still frame is not in a hurry), unless
    // MUNCH_MSAA asks for a number, to see a frame as the window on this machine shows it.
    device->MakeCurrent();
    const char* forced = std::getenv("MUNCH_MSAA");
    FrameTarget* target = TargetFor(device, width, height, forced && *forced ? gl::FrameSamples() : -1, error);
    if (!target) return false;
    DrawInto(*device, engine, width, height);
    target->Read(rgba);
    // The window (when there is one) draws into its own framebuffer again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (stats) *stats = device->renderer().lastFrame();
    return glGetError() == GL_NO_ERROR || !rgba.empty();
}

bool RenderFrameOffscreen(Engine& engine, int width, int height, std::string& error, FrameStats* stats) {
    GlDevice* device = GlDevice::ForOffscreen(error);
    if (!device) return false;
    device->MakeCurrent();
    FrameTarget* target = TargetFor(device, width, height, gl::FrameSamples(), error);
    if (!target) return false;
    DrawInto(*device, engine, width, height);
    target->Resolve();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
    if (stats) *stats = device->renderer().lastFrame();
    return true;
}

std::string OffscreenDriver() {
    std::string error;
    GlDevice* device = GlDevice::ForOffscreen(error);
    if (!device) return "none (" + error + ")";
    device->MakeCurrent();
    auto text = [](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "?");
    };
    std::string info = text(GL_RENDERER) + ", " + text(GL_VERSION);
    info += gl::SoftwareRasteriser() ? ", software" : ", hardware";
    info += "; frames drawn with " + std::to_string(gl::FrameSamples()) + " samples a pixel";
    return info;
}

bool RenderScreenshot(Engine& engine, const std::string& pngPath, int width, int height, std::string& error) {
    std::vector<std::uint8_t> rgba;
    if (!RenderFrameToPixels(engine, width, height, rgba, error)) return false;
    // The window's alpha means nothing in a picture: store it opaque.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return WritePng(pngPath, width, height, rgba, error);
}

}  // namespace munch
