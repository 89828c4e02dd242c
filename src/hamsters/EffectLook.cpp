#include "hamsters/EffectLook.h"

#include <algorithm>

#include "hamsters/EatController.h"
#include "platform/SceneObject.h"

namespace munch {

void EffectLook::OnCreate() {
    if (!eatController) eatController = node().root().sceneObject().GetComponentInChildren<EatController>();
}

// The tinted copies are made here, before the race runs, so that a boost or a stun later only moves
// pointers and colours around.
void EffectLook::OnFirstFrame() {
    slots_.clear();
    for (const Ref<Renderer>& renderer : tinted) {
        if (!renderer) continue;
        // A list still shared with the template would be copied on its first change, mid-race.
        renderer->materials.Own();
        for (std::size_t i = 0; i < renderer->materials.size(); ++i) {
            const std::shared_ptr<Material>& material = renderer->materials[i];
            if (!material) continue;
            slots_.push_back(Slot{renderer, i, nullptr, material->Copy()});
        }
    }
    Update();
}

void EffectLook::OnActivate() {
    subscriptions_.Subscribe(eatController, &EatController::OnAnimSpeedModifier, this,
                             &EffectLook::OnAnimSpeedModifierListener);
    subscriptions_.Subscribe(eatController, &EatController::StunEventLocal, this,
                             &EffectLook::StunEventLocalListener);
}

// A boost starts with its multiplier and ends with 1; a stun ends any boost first.
void EffectLook::OnAnimSpeedModifierListener(float speed) {
    boosted_ = speed != 1.0f;
    Update();
}

// The look ends with the first end the eater reports, as the lanes open again then.
void EffectLook::StunEventLocalListener(bool stunned) {
    stunned_ = stunned;
    Update();
}

Color EffectLook::Tinted(Color c) const {
    if (look_ == Look::Boosted) return Color(glm::min(Vec3(c) * Vec3(boostTint), Vec3(1.0f)), c.w);
    const float grey = glm::dot(Vec3(c), Vec3(0.3f, 0.59f, 0.11f));
    return Color(glm::mix(Vec3(c), Vec3(grey), stunGrey) * stunDarken, c.w);
}

void EffectLook::Tint(Slot& slot) {
    Renderer* renderer = slot.renderer.Get();
    if (!renderer || slot.index >= renderer->materials.size() || !slot.copy) return;
    const std::shared_ptr<Material>& current = renderer->materials[slot.index];
    if (!current) return;
    // The renderer may have been given another material since (a new outfit): tint that one.
    if (current != slot.copy) slot.own = current;
    slot.copy->shader = slot.own->shader;
    if (slot.copy->intProperties != slot.own->intProperties)
        slot.copy->intProperties = slot.own->intProperties;
    slot.copy->color = Tinted(slot.own->color);
    if (current != slot.copy) renderer->SetMaterial(slot.index, slot.copy);
}

void EffectLook::Untint(Slot& slot) {
    Renderer* renderer = slot.renderer.Get();
    if (renderer && slot.own && slot.index < renderer->materials.size() &&
        renderer->materials[slot.index] == slot.copy)
        renderer->SetMaterial(slot.index, slot.own);
    slot.own = nullptr;
}

void EffectLook::Update() {
    const Look was = look_;
    look_ = stunned_ ? Look::Stunned : boosted_ ? Look::Boosted : Look::Plain;
    for (Slot& slot : slots_) look_ == Look::Plain ? Untint(slot) : Tint(slot);
    if (look_ == was) return;
    for (const Ref<ParticleEffect>& fx : boostEffects)
        if (fx) look_ == Look::Boosted ? fx->Play() : fx->Stop();
    for (const Ref<ParticleEffect>& fx : stunEffects)
        if (fx) look_ == Look::Stunned ? fx->Play() : fx->Stop();
}

}  // namespace munch
