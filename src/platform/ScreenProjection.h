// Where a world point is drawn on the screen: through the camera the frame is drawn with, in the
// screen's pixels. For tests and tools that look at the game as a player does (a press seen to move a
// hamster, a bot reading frames), and to check a rendered frame against the scene it shows.
#pragma once

#include <optional>

#include "platform/Math.h"

namespace munch {

class Camera;
class SceneManager;

struct ScreenPoint {
    // Pixels from the bottom-left corner, y up: the frame input and the UI use.
    Vec2 position{0.0f};
    // Distance in front of the camera along its view; zero or less behind it (position is then
    // meaningless).
    float depth = 0.0f;

    bool inFront() const { return depth > 0.0f; }
    bool Inside(Vec2 screenSize) const {
        return inFront() && position.x >= 0.0f && position.y >= 0.0f && position.x <= screenSize.x &&
               position.y <= screenSize.y;
    }
    // The pixel of a picture whose rows run from the top (a PNG, RenderFrameToPixels).
    int Column() const;
    int RowFromTop(int pictureHeight) const;
};

// The camera a frame is drawn with: the first enabled camera on an active object, the loaded scene's
// before the persistent one's, in hierarchy order. nullptr when there is none.
const Camera* DrawingCamera(const SceneManager& scenes);

// A point through a camera's pose and vertical field of view onto a screen of this size.
ScreenPoint ProjectToScreen(const Camera& camera, const Vec3& world, Vec2 screenSize);
// Through the drawing camera; nothing when the scenes have none.
std::optional<ScreenPoint> ProjectToScreen(const SceneManager& scenes, const Vec3& world, Vec2 screenSize);

}  // namespace munch
