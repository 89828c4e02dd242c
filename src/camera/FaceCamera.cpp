#include "camera/FaceCamera.h"

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace munch {

void FaceCamera::OnFirstFrame() {
    Face();
}

void FaceCamera::OnFrame() {
    Face();
}

// The label takes the camera's own turn, so it lies in the picture's plane and reads upright and
// unmirrored from wherever the camera looks at it: the race, the shot of the winner, the podium.
void FaceCamera::Face() {
    if (!target) target = Engine::Get().scenes().FindObjectOfType<Camera>();
    if (!target) return;
    node().SetRotation(target->node().rotation());
}

}  // namespace munch
