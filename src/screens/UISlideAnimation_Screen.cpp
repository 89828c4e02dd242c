/*
 * Slides an element in on activation and out on request, using the rectangle found by the base
 * class and a rest position recorded at creation.
 */
#include "screens/UISlideAnimation_Screen.h"

#include "platform/SceneObject.h"
#include "platform/Tween.h"

namespace munch {

void UISlideAnimation_Screen::OnCreate() {
    // The base call must come first: it fills rect, without which origPos would stay at zero and
    // every slide-in would end there.
    UIAnimation::OnCreate();
    if (rect) origPos = rect->anchoredPosition;
}

void UISlideAnimation_Screen::OnActivate() {
    UIAnimation::OnActivate();
    if (slideOnEnable) SlideIn();
}

void UISlideAnimation_Screen::SlideIn() {
    if (!rect) return;
    UIRect* r = rect.Get();
    // An unknown slide type gives no start point, so the element tweens from wherever it is.
    if (const auto start = SlideOffscreenPosition(slideType, r->anchoredPosition, *r))
        r->anchoredPosition = *start;
    Tweens::Vec2To(
        *r, [r] { return r->anchoredPosition; }, [r](Vec2 p) { r->anchoredPosition = p; }, origPos,
        animationTimeBase);
}

void UISlideAnimation_Screen::SlideOut() {
    if (!rect) return;
    UIRect* r = rect.Get();
    r->anchoredPosition = origPos;
    const auto target = SlideOffscreenPosition(slideType, origPos, *r);
    // For an unknown type the element stays at rest and active, since only the finished tween
    // deactivates it.
    if (!target) return;
    Ref<UISlideAnimation_Screen> self(this);
    Tweens::Vec2To(
        *r, [r] { return r->anchoredPosition; }, [r](Vec2 p) { r->anchoredPosition = p; }, *target,
        animationTimeBase)
        .OnComplete([self] {
            if (self && self->slideOutDisable) self->sceneObject().SetActive(false);
        });
}

}  // namespace munch
