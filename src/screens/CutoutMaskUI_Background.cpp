#include "screens/CutoutMaskUI_Background.h"

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Rendering.h"

namespace munch {

void CutoutMaskUI_Background::OnActivate() {
    Image::OnActivate();
    maskRole = MaskRole::OutsideMask;
    FitToScreen();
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
        if (own && parentRect) own->anchoredPosition = -parentRect->anchoredPosition;
        FitToScreen();
    }
}

void CutoutMaskUI_Background::FitToScreen() {
    UIRect* own = GetComponent<UIRect>();
    if (!own) return;
    // The screen in this canvas's units: a screen-space canvas scales its reference to the screen, so
    // the screen's pixels are not canvas units (at 540 × 960 they are half of them).
    const Vec2 pixels = Engine::Get().input().screenSize();
    const Canvas* canvas = own->canvas();
    own->sizeDelta = canvas && canvas->isScreenSpace() ? canvas->ScreenToCanvas(pixels) : pixels;
}

}  // namespace munch
