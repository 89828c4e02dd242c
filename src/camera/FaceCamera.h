// Keeps a flat picture (a world-space label) turned square to the camera, wherever the camera goes.
#pragma once

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Rendering.h"

namespace munch {

class FaceCamera : public Component {
    MUNCH_COMPONENT(FaceCamera)
public:
    // Found in the loaded scenes on the first frame, and again whenever it is gone.
    Ref<Camera> target;

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void Face();

    // What the turn was made for last time.
    Quat camera_{1.0f, 0.0f, 0.0f, 0.0f};
    Quat above_{1.0f, 0.0f, 0.0f, 0.0f};
    bool faced_ = false;
};

}  // namespace munch
