// A food item: hides when eaten, plays a crunch, sends a glow into the eater and hands over its attributes.
#pragma once

#include <memory>
#include <vector>

#include "platform/Audio.h"
#include "platform/Component.h"
#include "platform/HandleList.h"
#include "platform/Rendering.h"
#include "platform/SharedList.h"
#include "shared/FoodTypes.h"

namespace munch {

class Food : public Component, public IEatable {
    MUNCH_COMPONENT(Food)
public:
    FoodAttributes foodAttributes;
    HandleList<ParticleEffect> ToggleOnEatFX;
    HandleList<ParticleEffect> ToggleOffEatFX;
    Ref<ParticleEffect> glowAbsorbFX;
    HandleList<SceneObject> onEatDisable;
    // Shared by the copies of one food template.
    SharedList<std::shared_ptr<SoundClip>> eatSFX;
    FoodType foodType = FoodType::Normal;
    Ref<SoundSource> audioSource;

    void OnCreate() override;
    FoodType GetFoodType() const { return foodType; }
    std::pair<FoodAttributes, FoodType> Eat(Node& eaterTransform) override;
    virtual void ToggleFood(bool isActive);

protected:
    void GlowAbsorbEffect(Node& eaterTransform);
};

}  // namespace munch
