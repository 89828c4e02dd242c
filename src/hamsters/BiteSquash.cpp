#include "hamsters/BiteSquash.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "hamsters/Character.h"
#include "platform/Node.h"
#include "platform/SceneObject.h"
#include "platform/StableMath.h"
#include "platform/Time.h"
#include "shared/HamsterEvents.h"

namespace munch {

void BiteSquash::OnCreate() {
    if (!character) character = node().root().sceneObject().GetComponentInChildren<Character>();
    if (model) rest_ = model->localScale();
    SetFrameIdle(true);
}

void BiteSquash::OnActivate() {
    subscriptions_.Subscribe(EatControllerEvents::OnEatEvent, this, &BiteSquash::OnEatEventListener);
}

void BiteSquash::OnDeactivate() {
    if (squashing()) {
        age_ = -1.0f;
        Apply();
    }
}

void BiteSquash::OnEatEventListener(Character* eater, FoodAttributes /*food*/) {
    if (!eater || eater != character.Get() || !model) return;
    age_ = 0.0f;
    SetFrameIdle(false);
}

// Down and wide at once as the leaf goes in, up and thin on the rebound, settling in one and a half
// wobbles.
float BiteSquash::heightFactor() const {
    if (age_ < 0.0f || duration <= 0.0f) return 1.0f;
    const float t = age_ / duration;
    if (t >= 1.0f) return 1.0f;
    const float fade = (1.0f - t) * (1.0f - t);
    return 1.0f - amount * stable::Sin(3.0f * glm::pi<float>() * t) * fade;
}

void BiteSquash::Apply() {
    if (!model) return;
    const float height = heightFactor();
    // Roughly keeps the volume: what the height loses goes into the width.
    const float width = 1.0f / std::sqrt(height);
    model->SetLocalScale(rest_ * Vec3(width, height, width));
}

void BiteSquash::OnFrame() {
    if (age_ < 0.0f) {
        SetFrameIdle(true);
        return;
    }
    age_ += Time::deltaTime();
    if (age_ >= duration) age_ = -1.0f;
    Apply();
    if (age_ < 0.0f) SetFrameIdle(true);
}

}  // namespace munch
