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
    // Only when the camera or the label's parent has turned: a still race camera costs nothing.
    const Quat camera = target->node().rotation();
    const Node* parent = node().parent();
    const Quat above = parent ? parent->rotation() : Quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (faced_ && camera == camera_ && above == above_) return;
    node().SetRotation(camera);
    camera_ = camera;
    above_ = above;
    faced_ = true;
}

}  // namespace munch
