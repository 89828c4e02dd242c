#include "screens/UISpinAnimation.h"

namespace munch {

// Kept as a hook: the settings widget already calls it, so a spin can be added here alone.
void UISpinAnimation::Spin() {}

}  // namespace munch
