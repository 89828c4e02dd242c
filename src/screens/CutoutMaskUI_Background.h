// The overlay's dark cover: drawn everywhere on the screen except inside its hole.
#pragma once

#include <memory>

#include "platform/UI.h"

namespace munch {

class CutoutMaskUI_Background : public Image {
    MUNCH_COMPONENT(CutoutMaskUI_Background)
public:
    Ref<UIRect> parentRect;

    void OnActivate() override;
    void OnDeactivate() override;
    // A copy of the masked material whose stencil test is inverted ("not equal").
    std::shared_ptr<Material> MaterialForRendering() override;

    // Sizes the cover to the whole screen, in its canvas's units; also done at the end of every frame,
    // so it follows a window that changes size.
    void FitToScreen();

private:
    Sequence MaintainAnchoredPosition();
};

}  // namespace munch
