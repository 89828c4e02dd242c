// The game's procedural meshes and sprites as the source a renderer is handed.
#pragma once

#include "platform/Assets.h"

namespace munch {

// Lives for the whole program.
const AssetSource& GameAssets();

}  // namespace munch
