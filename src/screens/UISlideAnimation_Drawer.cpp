#include "screens/UISlideAnimation_Drawer.h"

#include "platform/Tween.h"

namespace munch {

void UISlideAnimation_Drawer::OnCreate() {
    UIAnimation::OnCreate();
    image = GetComponent<Image>();
}

void UISlideAnimation_Drawer::Open() {
    // Contents first, so they ride along with the drawer from the first frame of the slide.
    for (const Ref<SceneObject>& o : toggleOnOpen)
        if (o) o->SetActive(true);
    if (image) image->enabled = true;
    if (!rect) return;
    UIRect* r = rect.Get();
    Tweens::Vec2To(
        *r, [r] { return r->anchoredPosition; }, [r](Vec2 p) { r->anchoredPosition = p; },
        Vec2{openAnchorPos.x, openAnchorPos.y}, animationTimeBase);
}

void UISlideAnimation_Drawer::Close() {
    if (!rect) return;
    UIRect* r = rect.Get();
    Ref<UISlideAnimation_Drawer> self(this);
    // The contents stay until the drawer is fully in, or they would vanish in mid-slide.
    Tweens::Vec2To(
        *r, [r] { return r->anchoredPosition; }, [r](Vec2 p) { r->anchoredPosition = p; },
        Vec2{closeAnchorPos.x, closeAnchorPos.y}, animationTimeBase)
        .OnComplete([self] {
            if (!self) return;
            for (const Ref<SceneObject>& o : self->toggleOnOpen)
                if (o) o->SetActive(false);
            if (self->image) self->image->enabled = false;
        });
}

}  // namespace munch
