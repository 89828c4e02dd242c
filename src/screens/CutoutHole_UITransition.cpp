#include "screens/CutoutHole_UITransition.h"

#include <algorithm>
#include <cmath>

#include "platform/StableMath.h"
#include "platform/Tween.h"

namespace munch {

namespace {

// Canvas units beyond the corners, so the shape's smoothed edge stays off the screen as well.
constexpr float kCornerMargin = 8.0f;

}  // namespace

void CutoutHole_UITransition::OnCreate() {
    rectTransform = GetComponent<UIRect>();
    SetFrameIdle(true);
}

void CutoutHole_UITransition::SetStandingOpen(bool open) {
    standingOpen_ = open;
    SetFrameIdle(!open);
}

Vec2 CutoutHole_UITransition::OpenSizeOnScreen() const {
    const UIRect* rect = rectTransform.Get();
    const Canvas* canvas = rect ? rect->canvas() : nullptr;
    if (!canvas || !canvas->isScreenSpace() || openSize.x <= 0.0f || openSize.y <= 0.0f) return openSize;
    // The layout is relative to the canvas's bottom-left corner, so the screen is [0, canvas size].
    const Rect now = rect->ComputeRect();
    const Vec2 pivot = now.min + now.size * rect->pivot;
    const Vec2 screen = canvas->CanvasSize();
    const Vec2 reach{std::max(pivot.x, screen.x - pivot.x) + kCornerMargin,
                     std::max(pivot.y, screen.y - pivot.y) + kCornerMargin};
    // The ellipse with half axes k·w/2 and k·h/2 holds the farthest corner once
    // (2·reach.x / (k·w))² + (2·reach.y / (k·h))² <= 1.
    const float k = stable::Hypot(2.0f * reach.x / openSize.x, 2.0f * reach.y / openSize.y);
    return openSize * std::max(k, 1.0f);
}

void CutoutHole_UITransition::OnFrame() {
    if (!standingOpen_ || !rectTransform) return;
    const Vec2 fitted = OpenSizeOnScreen();
    if (rectTransform->sizeDelta != fitted) rectTransform->sizeDelta = fitted;
}

void CutoutHole_UITransition::SetOpen() {
    ++moves_;
    if (rectTransform) rectTransform->sizeDelta = OpenSizeOnScreen();
    SetStandingOpen(true);
}

void CutoutHole_UITransition::SetClose() {
    ++moves_;
    SetStandingOpen(false);
    if (rectTransform) rectTransform->sizeDelta = closeSize;
}

void CutoutHole_UITransition::Open(std::function<void()> onComplete) {
    const std::uint32_t move = ++moves_;
    SetStandingOpen(false);
    Ref<CutoutHole_UITransition> self(this);
    TweenSize(OpenSizeOnScreen(), transitionTime * 3.0f, [self, move, onComplete = std::move(onComplete)] {
        if (self && self->moves_ == move) self->SetStandingOpen(true);
        if (onComplete) onComplete();
    });
}

void CutoutHole_UITransition::Close(std::function<void()> onComplete) {
    ++moves_;
    SetStandingOpen(false);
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
