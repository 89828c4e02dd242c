/*
 * Holds the asset pointer shared by the renderers and, when MUNCH_HAVE_WINDOW is not defined,
 * answers every window call with null or with false and a reason.
 */
#include "backend/Backend.h"

#include "backend/Window.h"

namespace munch {

namespace {
// Borrowed, not owned: nothing here frees it, and it is null until ProvideAssets is called.
const AssetSource* g_assets = nullptr;
}  // namespace

void ProvideAssets(const AssetSource* assets) {
    g_assets = assets;
}

const AssetSource* ProvidedAssets() {
    return g_assets;
}

#ifndef MUNCH_HAVE_WINDOW
std::unique_ptr<Backend> CreateWindowBackend() {
    return nullptr;
}

namespace window {
namespace {
constexpr const char* kNone = "this build has no window or renderer";
}
bool Available(std::string& why) {
    why = kNone;
    return false;
}
std::unique_ptr<Backend> CreateBackend() {
    return nullptr;
}
bool OffscreenAvailable(std::string& why) {
    return Available(why);
}
bool RenderFrameToPixels(Engine&, int, int, std::vector<std::uint8_t>&, std::string& error) {
    // Available fills in the error and returns false; the pixel buffer stays untouched.
    return Available(error);
}
bool RenderScreenshot(Engine&, const std::string&, int, int, std::string& error) {
    return Available(error);
}
}  // namespace window
#endif

}  // namespace munch
