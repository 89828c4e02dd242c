// How a hamster looks while a boost or a stun lasts: a warm glow with flames at its feet while
// boosted, a grey, dazed look with stars over its head while stunned. It follows the eater's own
// boost and stun events and only draws.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Rendering.h"
#include "platform/Subscriptions.h"

namespace munch {

class EatController;

class EffectLook : public Component {
    MUNCH_COMPONENT(EffectLook)
public:
    enum class Look { Plain, Boosted, Stunned };

    // Found on creation when unset: the first one under the hamster's root.
    Ref<EatController> eatController;
    // Played while the look lasts, stopped when it ends.
    std::vector<Ref<ParticleEffect>> boostEffects;
    std::vector<Ref<ParticleEffect>> stunEffects;
    // The hamster's renderers (fur, cheeks, clothes, hats): drawn with tinted copies of their
    // materials while boosted or stunned, with their own again afterwards.
    std::vector<Ref<Renderer>> tinted;
    // The boost warms the colours; the stun takes most of the colour out and darkens them.
    Color boostTint{1.12f, 1.0f, 0.7f, 1.0f};
    float stunGrey = 0.75f;
    float stunDarken = 0.72f;

    Look look() const { return look_; }

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnActivate() override;

    void OnAnimSpeedModifierListener(float speed);
    void StunEventLocalListener(bool stunned);

private:
    struct Slot {
        Ref<Renderer> renderer;
        std::size_t index = 0;
        std::shared_ptr<Material> own;   // the renderer's material, while ours is in its place
        std::shared_ptr<Material> copy;  // ours, tinted from `own`
    };
    void Update();
    void Tint(Slot& slot);
    void Untint(Slot& slot);
    Color Tinted(Color c) const;

    std::vector<Slot> slots_;
    bool boosted_ = false;
    bool stunned_ = false;
    Look look_ = Look::Plain;

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
