// Frames of the loaded scene drawn offscreen: into pixels for tests and tools, or into a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/sdl/Renderer.h"

namespace munch {

class Engine;

// Whether offscreen frames can be drawn on this machine (an OpenGL ES 3.0 context through the
// display, or through EGL on SDL's offscreen driver); the reason when they cannot.
bool OffscreenAvailable(std::string& why);

// Draws the loaded scene at width × height pixels, the UI laid out for a screen of that size, into
// RGBA pixels with rows from the top. Uses the game's window context when one is open.
bool RenderFrameToPixels(Engine& engine, int width, int height, std::vector<std::uint8_t>& rgba, std::string& error,
                         FrameStats* stats = nullptr);

// Draws the frame like RenderFrameToPixels into a framebuffer kept from the last call, resolves it as
// a window's swap would, and waits for the driver to finish it; nothing is read back. What the render
// benchmark times.
bool RenderFrameOffscreen(Engine& engine, int width, int height, std::string& error, FrameStats* stats = nullptr);

// The driver that draws offscreen frames, for the record: renderer, version and multisampling.
std::string OffscreenDriver();

// The same frame written to a PNG file.
bool RenderScreenshot(Engine& engine, const std::string& pngPath, int width, int height, std::string& error);

}  // namespace munch
