/*
 * Resizes the hole's rectangle, at once through SetOpen and SetClose or gradually through Open and
 * Close, which share TweenSize. OnCreate finds that rectangle, so it has to run first.
 */
#include "screens/CutoutHole_UITransition.h"

#include "platform/Tween.h"

namespace munch {

void CutoutHole_UITransition::OnCreate() { rectTransform = GetComponent<UIRect>(); }

void CutoutHole_UITransition::SetOpen() {
    if (rectTransform) rectTransform->sizeDelta = openSize;
}

void CutoutHole_UITransition::SetClose() {
    if (rectTransform) rectTransform->sizeDelta = closeSize;
}

// With the default transitionTime of 0.5, opening lasts 1.5 seconds and closing 0.5.
void CutoutHole_UITransition::Open(std::function<void()> onComplete) {
    TweenSize(openSize, transitionTime * 3.0f, std::move(onComplete));
}

void CutoutHole_UITransition::Close(std::function<void()> onComplete) {
    TweenSize(closeSize, transitionTime, std::move(onComplete));
}

// The callback runs on both paths: at once when the rectangle is gone, otherwise when the tween
// completes.
void CutoutHole_UITransition::TweenSize(const Vec2& to, float duration, std::function<void()> onComplete) {
    UIRect* rect = rectTransform.Get();
    if (!rect) {
        // Without a rectangle there is nothing to animate, but a scene change may wait on the callback.
        if (onComplete) onComplete();
        return;
    }
    TweenHandle tween = Tweens::Vec2To(
        *rect, [rect] { return rect->sizeDelta; }, [rect](Vec2 v) { rect->sizeDelta = v; }, to, duration);
    if (onComplete) tween.OnComplete(std::move(onComplete));
}

}  // namespace munch
