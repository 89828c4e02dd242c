#include "platform/ScreenProjection.h"

#include <cmath>
#include <vector>

#include "platform/Node.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/StableMath.h"

namespace munch {

int ScreenPoint::Column() const {
    return static_cast<int>(std::floor(position.x));
}

int ScreenPoint::RowFromTop(int pictureHeight) const {
    return pictureHeight - 1 - static_cast<int>(std::floor(position.y));
}

const Camera* DrawingCamera(const SceneManager& scenes) {
    for (const Camera* camera : scenes.FindObjectsOfType<Camera>())
        if (camera->enabled) return camera;
    return nullptr;
}

// Worked out from the camera's own axes rather than its matrices, so that a test comparing it with
// the drawn frame checks those matrices as well.
ScreenPoint ProjectToScreen(const Camera& camera, const Vec3& world, Vec2 screenSize) {
    const Node& eye = camera.node();
    const Vec3 d = world - eye.position();
    const float across = glm::dot(d, eye.right());
    const float up = glm::dot(d, eye.up());
    const float ahead = glm::dot(d, eye.forward());
    ScreenPoint p;
    p.depth = ahead;
    if (ahead <= 0.0f) return p;
    // Half the screen's height covers tan(fov / 2) of the distance ahead, with the field the camera
    // takes on this screen's shape (wider than its own on a screen narrower than its fitted shape).
    const float halfHeight = 0.5f * screenSize.y;
    const float fov =
        screenSize.y > 0.0f ? camera.VerticalFieldOfView(screenSize.x / screenSize.y) : camera.fieldOfView;
    const float pixelsPerUnit = halfHeight / (stable::Tan(glm::radians(fov) * 0.5f) * ahead);
    p.position = {0.5f * screenSize.x + across * pixelsPerUnit, halfHeight + up * pixelsPerUnit};
    return p;
}

std::optional<ScreenPoint> ProjectToScreen(const SceneManager& scenes, const Vec3& world, Vec2 screenSize) {
    const Camera* camera = DrawingCamera(scenes);
    if (!camera) return std::nullopt;
    return ProjectToScreen(*camera, world, screenSize);
}

}  // namespace munch
