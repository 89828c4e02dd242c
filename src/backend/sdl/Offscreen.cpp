#include "backend/sdl/Offscreen.h"

#include <algorithm>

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
    FrameTarget(int width, int height) : width_(width), height_(height) {
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        samples_ = std::min(4, static_cast<int>(maxSamples));
        glGenRenderbuffers(2, drawBuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, drawBuffers_[0]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, drawBuffers_[1]);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, width, height);
        glGenFramebuffers(1, &draw_);
        glBindFramebuffer(GL_FRAMEBUFFER, draw_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, drawBuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, drawBuffers_[1]);
        complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glGenRenderbuffers(1, &resolveBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &resolve_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolve_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveBuffer_);
        complete_ = complete_ && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, draw_);
    }
    FrameTarget(const FrameTarget&) = delete;
    FrameTarget& operator=(const FrameTarget&) = delete;
    ~FrameTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &draw_);
        glDeleteFramebuffers(1, &resolve_);
        glDeleteRenderbuffers(2, drawBuffers_);
        glDeleteRenderbuffers(1, &resolveBuffer_);
    }
    bool complete() const { return complete_; }

    void Read(std::vector<std::uint8_t>& rgba) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, draw_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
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
    int width_, height_, samples_ = 0;
    GLuint draw_ = 0, resolve_ = 0, drawBuffers_[2] = {0, 0}, resolveBuffer_ = 0;
    bool complete_ = false;
};

}  // namespace

bool OffscreenAvailable(std::string& why) { return GlDevice::ForOffscreen(why) != nullptr; }

bool RenderFrameToPixels(Engine& engine, int width, int height, std::vector<std::uint8_t>& rgba, std::string& error,
                         FrameStats* stats) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        error = "frame size out of range";
        return false;
    }
    GlDevice* device = GlDevice::ForOffscreen(error);
    if (!device) return false;
    device->MakeCurrent();
    FrameTarget target(width, height);
    if (!target.complete()) {
        error = "the driver cannot make an offscreen framebuffer of that size";
        return false;
    }
    // The UI lays itself out against the screen size, so the frame is drawn as on a screen of its size.
    InputState& input = engine.input();
    const Vec2 screen = input.screenSize();
    input.SetScreenSize(width, height);
    device->renderer().Render(engine, width, height);
    input.SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
    target.Read(rgba);
    if (stats) *stats = device->renderer().lastFrame();
    return glGetError() == GL_NO_ERROR || !rgba.empty();
}

bool RenderScreenshot(Engine& engine, const std::string& pngPath, int width, int height, std::string& error) {
    std::vector<std::uint8_t> rgba;
    if (!RenderFrameToPixels(engine, width, height, rgba, error)) return false;
    // The window's alpha means nothing in a picture: store it opaque.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return WritePng(pngPath, width, height, rgba, error);
}

}  // namespace munch
