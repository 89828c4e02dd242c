// One hole of the cutout overlay: grows to reveal the scene and shrinks to cover it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/UI.h"

namespace munch {

class CutoutHole_UITransition : public Component {
    MUNCH_COMPONENT(CutoutHole_UITransition)
public:
    // The smallest open size; an open hole grows past it, in proportion, until its round shape clears
    // every corner of the screen (see OpenSizeOnScreen).
    Vec2 openSize{1080.0f, 1080.0f};
    Vec2 closeSize{0.0f, 0.0f};
    float transitionTime = 0.5f;
    Ref<UIRect> rectTransform;

    void OnCreate() override;
    // While the hole stands open, it follows the screen's size and shape.
    void OnFrame() override;
    void SetOpen();
    void SetClose();
    // Opening takes three times as long as closing.
    void Open(std::function<void()> onComplete = {});
    void Close(std::function<void()> onComplete = {});

    // openSize, scaled up where needed so that the ellipse of that size around the hole's pivot holds
    // every corner of the canvas, with a small margin: the size the hole opens to on this screen.
    Vec2 OpenSizeOnScreen() const;
    // Since SetOpen or a completed opening, until the next call that moves it.
    bool standingOpen() const { return standingOpen_; }

private:
    void TweenSize(const Vec2& to, float duration, std::function<void()> onComplete);
    void SetStandingOpen(bool open);

    // Counts the calls that set or tween the size, so an opening that completes after a later call
    // does not mark the hole as standing open.
    std::uint32_t moves_ = 0;
    bool standingOpen_ = false;
};

}  // namespace munch
