/*
 * Moves an element between its rest position, recorded at creation, and a point off screen given
 * by its slide type. Both directions tween the same anchored position.
 */
#include "screens/UISlideAnimation.h"

#include "platform/SceneObject.h"
#include "platform/Tween.h"

namespace munch {

void UISlideAnimation::OnCreate() {
    rect = GetComponent<UIRect>();
    // Read once, before the first activation moves the element off screen.
    if (rect) origPos = rect->anchoredPosition;
}

void UISlideAnimation::OnActivate() {
    if (slideOnEnable) Slide();
}

void UISlideAnimation::Slide() {
    if (!rect) return;
    UIRect* r = rect.Get();
    // On a screen 1000 wide, an element 200 wide entering from the right starts at x = 1200. The
    // tween ends at origPos, so repeated calls still bring it home.
    if (const auto start = SlideOffscreenPosition(slideType, r->anchoredPosition, *r))
        r->anchoredPosition = *start;
    Tweens::Vec2To(
        *r, [r] { return r->anchoredPosition; }, [r](Vec2 p) { r->anchoredPosition = p; }, origPos,
        slideTime);
}

void UISlideAnimation::SlideOut() {
    if (!rect) return;
    UIRect* r = rect.Get();
    r->anchoredPosition = origPos;
    const auto target = SlideOffscreenPosition(slideType, origPos, *r);
    if (!target) return;
    // The element may be destroyed before the tween ends, so the callback tests this Ref first.
    Ref<UISlideAnimation> self(this);
    Tweens::Vec2To(
        *r, [r] { return r->anchoredPosition; }, [r](Vec2 p) { r->anchoredPosition = p; }, *target, slideTime)
        .OnComplete([self] {
            if (self && self->slideOutDisable) self->sceneObject().SetActive(false);
        });
}

}  // namespace munch
