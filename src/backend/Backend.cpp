#include "backend/Backend.h"

namespace munch {

namespace {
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
#endif

}  // namespace munch
