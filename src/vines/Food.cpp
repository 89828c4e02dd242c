#include "vines/Food.h"

#include <cstddef>
#include <cstdint>

#include "platform/Node.h"
#include "platform/Physics.h"
#include "platform/Random.h"
#include "platform/SceneObject.h"
#include "platform/Tween.h"
#include "shared/StoredSettings.h"

namespace munch {

namespace {

// The volume that eat volumes and the opponents' detectors meet. An item may carry other volumes
// (a capsule for a wider pick-up, say); only the sphere is what makes it edible.
TriggerVolume* FindEatTarget(const SceneObject& object) {
    for (const auto& c : object.components())
        if (auto* volume = dynamic_cast<TriggerVolume*>(c.get());
            volume && volume->shape() == TriggerVolume::Shape::Sphere)
            return volume;
    return nullptr;
}

}  // namespace

void Food::OnCreate() {
    audioSource = GetComponent<SoundSource>();
}

std::pair<FoodAttributes, FoodType> Food::Eat(Node& eaterTransform) {
    ToggleFood(false);

    // An item authored without eat sounds stays silent rather than index an empty list. Without
    // sounds no draw is made either; with them the pick is the first draw of the eat, as always,
    // also with the sound switched off, so a race runs the same with sound or without.
    if (!eatSFX.empty()) {
        const int32_t index = Random::Range(0, static_cast<int32_t>(eatSFX.size()));
        if (audioSource && SettingsWidgetSettings::isSoundActive() && index >= 0 &&
            static_cast<std::size_t>(index) < eatSFX.size()) {
            audioSource->clip = eatSFX[static_cast<std::size_t>(index)];
            audioSource->Play();
        }
    }

    std::pair<FoodAttributes, FoodType> result{foodAttributes, foodType};
    GlowAbsorbEffect(eaterTransform);
    return result;
}

void Food::ToggleFood(bool isActive) {
    if (TriggerVolume* volume = FindEatTarget(sceneObject())) volume->SetEnabled(isActive);
    if (auto* renderer = GetComponent<MeshRenderer>()) renderer->enabled = isActive;
    for (const Ref<SceneObject>& object : onEatDisable)
        if (object) object->SetActive(isActive);
    for (const Ref<ParticleEffect>& fx : ToggleOnEatFX) {
        if (!fx) continue;
        if (isActive)
            fx->Stop();
        else
            fx->Play();
    }
    for (const Ref<ParticleEffect>& fx : ToggleOffEatFX) {
        if (!fx) continue;
        if (isActive)
            fx->Play();
        else
            fx->Stop();
    }
}

void Food::GlowAbsorbEffect(Node& eaterTransform) {
    if (!glowAbsorbFX) return;
    Node& glow = glowAbsorbFX->node();
    const Vec3 itemPosition = node().position();
    const Vec3 eaterPosition = eaterTransform.position();

    glow.SetPosition(itemPosition);
    glow.SetLocalScale(Vec3(1.0f));
    // Up and a little away from the eater first, so the glow visibly arcs into it instead of
    // sliding along the conveyor.
    const Vec3 risePoint = itemPosition + Vec3(0.0f, 2.0f, 0.0f) + 0.25f * (itemPosition - eaterPosition);

    // The tweens outlive this call: hold everything through weak handles, since the leaf, its glow
    // or the eater may be gone by the time a leg completes.
    Ref<Node> glowRef(&glow);
    Ref<Node> eaterRef(&eaterTransform);
    Ref<Food> self(this);
    Tweens::Move(glow, risePoint, 0.5f).OnComplete([glowRef, eaterRef, self] {
        Node* flying = glowRef.Get();
        if (!flying) return;
        // Off the leaf, so the conveyor stops carrying it away while it flies.
        flying->Detach();
        // Aimed once, where the eater is now; the glow does not chase it afterwards.
        const Vec3 target = eaterRef ? eaterRef->position() : flying->position();
        Tweens::Move(*flying, target, 0.25f).OnComplete([glowRef, self] {
            Node* landed = glowRef.Get();
            if (!landed) return;
            landed->SetLocalScale(Vec3(0.0f));
            // Back with its leaf, so it travels with it and is ready for the leaf's next eat.
            if (self) landed->SetParent(self->node().parent(), true);
        });
    });
}

}  // namespace munch
