// A leaf on a vine: a food item with nothing of its own.
#pragma once

#include "vines/Food.h"

namespace munch {

class Leaf : public Food {
    MUNCH_COMPONENT(Leaf)
};

}  // namespace munch
