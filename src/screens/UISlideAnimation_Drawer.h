// A drawer that slides between an open and a closed position, showing its contents only while open.
#pragma once

#include <vector>

#include "platform/Math.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "screens/UIAnimation.h"

namespace munch {

class UISlideAnimation_Drawer : public UIAnimation {
    MUNCH_COMPONENT(UISlideAnimation_Drawer)
public:
    Vec3 openAnchorPos{0.0f};
    Vec3 closeAnchorPos{0.0f};
    std::vector<Ref<SceneObject>> toggleOnOpen;
    Ref<Image> image;

    void OnCreate() override;

    // The owner keeps whether the drawer is open; the drawer only moves.
    void Open();
    void Close();
};

}  // namespace munch
