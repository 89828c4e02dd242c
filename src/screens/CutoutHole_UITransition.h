// One hole of the cutout overlay: grows to reveal the scene and shrinks to cover it.
#pragma once

#include <functional>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/UI.h"

namespace munch {

class CutoutHole_UITransition : public Component {
    MUNCH_COMPONENT(CutoutHole_UITransition)
public:
    Vec2 openSize{1080.0f, 1080.0f};
    Vec2 closeSize{0.0f, 0.0f};
    float transitionTime = 0.5f;
    Ref<UIRect> rectTransform;

    void OnCreate() override;
    void SetOpen();
    void SetClose();
    // Opening takes three times as long as closing.
    void Open(std::function<void()> onComplete = {});
    void Close(std::function<void()> onComplete = {});

private:
    void TweenSize(const Vec2& to, float duration, std::function<void()> onComplete);
};

}  // namespace munch
