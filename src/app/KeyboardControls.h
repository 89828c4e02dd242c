// Keys for players at a desktop: lean with Left/A and Right/D, confirm with Enter or Space, go back
// with Escape (PressBack decides what that does). A gamepad's buttons and a phone's Back arrive as the
// same keys (the backend maps them).
#pragma once

namespace munch {

class Engine;

class KeyboardControls {
public:
    // Looks at this frame's key presses and presses the matching on-screen button, through the same
    // reach check as a touch at its centre (a closed overlay blocks keys as it blocks fingers).
    void AfterFrame(Engine& engine);
};

}  // namespace munch
