// The points a bite wins, popping up from the hamster that took it: "+1" for a leaf, the same in gold
// with "SPEED UP!" under it for a boost, "DIZZY!" for a stun. Only shows; it changes nothing it hears.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Subscriptions.h"
#include "platform/UI.h"
#include "shared/FoodTypes.h"

namespace munch {

class Character;
class EatController;

class BitePop : public Component {
    MUNCH_COMPONENT(BitePop)
public:
    // One pop: a world-space canvas (kept live, shown through its enabled flag) with a big line and
    // a small line under it, each drawn over dark copies of itself set a little off all round: an
    // outline that reads on the pale meadow and on the dark vines alike.
    struct Label {
        Ref<Canvas> canvas;
        Ref<Text> points;
        std::vector<Ref<Text>> pointsOutline;
        Ref<Text> note;
        std::vector<Ref<Text>> noteOutline;
    };
    // Used in turn, so quick bites each get their own.
    std::vector<Label> labels;
    // Found on creation: the hamster whose bites these are, and the eater whose effects tell the kind.
    Ref<Character> character;
    Ref<EatController> eatController;
    // The pop starts this far above `from` (the hamster's body) and rises `rise` in `duration` s.
    Ref<Node> from;
    Vec3 offset{0.0f, 1.15f, 0.0f};
    float rise = 1.4f;
    float duration = 0.9f;
    // The canvas's world units per canvas unit at full size.
    float scale = 0.005f;
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color boostColor{1.0f, 0.84f, 0.15f, 1.0f};
    Color stunColor{0.86f, 0.66f, 1.0f, 1.0f};
    Color shadowColor{0.16f, 0.1f, 0.14f, 1.0f};

    // Pops shown so far, and the kind and text of the latest, for tests and tools.
    int shown() const { return shown_; }
    FoodType lastKind() const { return lastKind_; }
    bool IsShowing(std::size_t label) const;

    void OnCreate() override;
    void OnActivate() override;
    void OnFrame() override;

    void OnEatEventListener(Character* eater, FoodAttributes food);
    void OnAnimSpeedModifierListener(float speed);
    void StunEventLocalListener(bool stunned);
    void OnTargetScoreReachedListener();

private:
    struct Live {
        float age = -1.0f;  // seconds since it popped; negative while hidden
        Vec3 start{0.0f};
        FoodType kind = FoodType::Normal;
    };
    // `fresh` starts a new pop; otherwise the latest one is told more about its bite.
    void Show(std::size_t at, FoodType kind, bool fresh);
    void Place(std::size_t at);
    void Hide(std::size_t at);

    std::vector<Live> live_;
    std::size_t next_ = 0;
    std::size_t latest_ = 0;
    int32_t latestScore_ = 0;
    int64_t latestFrame_ = -1;
    int64_t endFrame_ = -1;
    bool ended_ = false;
    int shown_ = 0;
    FoodType lastKind_ = FoodType::Normal;

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
