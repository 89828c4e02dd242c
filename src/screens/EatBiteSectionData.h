// One coloured section of the bite meter, as authored: its width, where it sits, and its colour.
#pragma once

#include "platform/Math.h"

namespace munch {

struct EatBiteSectionData {
    float size = 0.0f;
    float posX = 0.0f;
    // Authored with the section but read by nothing in the game.
    float timeReductionMulti = 0.0f;
    Color color{1.0f};
};

}  // namespace munch
