/*
 * Draws a screen-sized image outside the mask and holds it still while its parent moves.
 */
#include "screens/CutoutMaskUI_Background.h"

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Rendering.h"

namespace munch {

void CutoutMaskUI_Background::OnActivate() {
    Image::OnActivate();
    maskRole = MaskRole::OutsideMask;
    if (UIRect* own = GetComponent<UIRect>()) own->sizeDelta = Engine::Get().input().screenSize();
    Node* parent = node().parent();
    parentRect = parent ? parent->sceneObject().GetComponent<UIRect>() : nullptr;
    StartSequence(MaintainAnchoredPosition());
}

void CutoutMaskUI_Background::OnDeactivate() {
    Image::OnDeactivate();
    // Ends the endless position loop, since the next activation starts a new one.
    StopAllSequences();
}

std::shared_ptr<Material> CutoutMaskUI_Background::MaterialForRendering() {
    // The stencil change goes to a copy, leaving the material returned by the base class as it
    // was.
    std::shared_ptr<Material> copy = Image::MaterialForRendering()->Copy();
    copy->SetInt("_StencilComp", 6);
    return copy;
}

Sequence CutoutMaskUI_Background::MaintainAnchoredPosition() {
    for (;;) {
        co_await WaitForEndOfFrame();
        UIRect* own = GetComponent<UIRect>();
        // Cancels the parent's offset: a parent at (40, -10) puts the cover at (-40, 10).
        if (own && parentRect) own->anchoredPosition = -parentRect->anchoredPosition;
    }
}

}  // namespace munch
