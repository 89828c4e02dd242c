#include "screens/NotYetFeedback.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "hamsters/GameplayButtons.h"
#include "hamsters/LaneSwitcher.h"
#include "platform/SceneObject.h"
#include "platform/StableMath.h"
#include "platform/Time.h"
#include "shared/HamsterEvents.h"

namespace munch {

void NotYetFeedback::OnCreate() {
    if (Node* parent = node().parent()) {
        SceneObject& owner = parent->sceneObject();
        if (!button) button = owner.GetComponent<GameplayButtons>();
        if (!rect) rect = owner.GetComponent<UIRect>();
        if (!image) image = owner.GetComponent<Image>();
    }
    SetFrameIdle(true);
}

void NotYetFeedback::OnActivate() {
    subscriptions_.Subscribe(GameplayButtonsEvents::OnGameplayButtonPush, this,
                             &NotYetFeedback::OnGameplayButtonPushListener);
    subscriptions_.Subscribe(laneSwitcher, &LaneSwitcher::SwitchLaneEventLocal, this,
                             &NotYetFeedback::SwitchLaneEventLocalListener);
}

void NotYetFeedback::OnDeactivate() {
    Stop();
}

// Whether the press was taken is known once the push has gone round all its listeners, in whatever
// order they stand: a lean that starts in the same frame as the push is the push taken.
void NotYetFeedback::OnGameplayButtonPushListener(GameplayControlButton which) {
    if (!button || which != button->gameplayControlButton) return;
    pushFrame_ = Time::frameCount();
    pending_ = true;
    SetFrameIdle(false);
}

void NotYetFeedback::SwitchLaneEventLocalListener(bool switching) {
    if (switching) leanFrame_ = Time::frameCount();
}

void NotYetFeedback::Refused() {
    ++refusals_;
    if (!showing()) {
        if (image) rest_ = image->color;
        if (rect) place_ = rect->anchoredPosition.x;
        offset_ = 0.0f;
    }
    age_ = 0.0f;
}

void NotYetFeedback::OnFrame() {
    if (pending_) {
        pending_ = false;
        if (leanFrame_ != pushFrame_ && laneSwitcher && !laneSwitcher->isTargetScoreReached) Refused();
    }
    if (!showing()) {
        SetFrameIdle(true);
        return;
    }
    age_ += Time::deltaTime();
    const float t = duration > 0.0f ? age_ / duration : 1.0f;
    if (t >= 1.0f) {
        Stop();
        SetFrameIdle(true);
        return;
    }
    // Three quick shakes that die away, and the brightness coming back over the same time.
    const float fade = 1.0f - t;
    Apply(shake * stable::Sin(6.0f * glm::pi<float>() * t) * fade, dim + (1.0f - dim) * t);
}

void NotYetFeedback::Apply(float offset, float brightness) {
    if (rect) {
        // Whatever else placed the button since keeps its say: the shake goes on from there.
        if (rect->anchoredPosition.x != place_ + offset_) place_ = rect->anchoredPosition.x - offset_;
        rect->anchoredPosition.x = place_ + offset;
    }
    offset_ = offset;
    if (image) image->color = Color(Vec3(rest_) * brightness, rest_.w);
}

void NotYetFeedback::Stop() {
    if (!showing()) return;
    Apply(0.0f, 1.0f);
    age_ = -1.0f;
}

}  // namespace munch
