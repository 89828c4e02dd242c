// Makes a scene object a racing hamster: its display during the race and its part in the ceremony.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Subscriptions.h"

namespace munch {

class HamsterAccessoryManager;
class HamsterAnimationController;
class Platform;

class Character : public Component {
    MUNCH_COMPONENT(Character)
public:
    Ref<ParticleEffect> boosterFX;
    Ref<Node> charTransform;
    std::vector<Ref<Node>> disableOnBoosterEnd;
    std::vector<Ref<ParticleEffect>> firstRank;
    std::vector<Ref<ParticleEffect>> secondRank;
    std::vector<Ref<ParticleEffect>> thirdRank;
    Ref<RigidBody> rb;
    Ref<HamsterAnimationController> animController;
    int32_t rank = 0;

    // The booster's push, straight up, in every physics step.
    static constexpr float kBoosterForce = 2500.0f;

    // The hamster's display name: its root scene object's name.
    const std::string& displayName() const;

    void OnCreate() override;
    void OnFirstFrame() override {}
    void OnActivate() override;
    virtual void OnGameStartListener();

    void Winner();
    void Loser() {}
    Node* GetHamsterTransform() const { return charTransform.Get(); }

    void OnCharacterScoreUpdateListener(Character* character, int32_t score, int32_t targetScore);
    void OnGameEndEventListener(const std::vector<Character*>& obj);
    void OnGameEndBoosterEndListener();
    void OnRankingTowerEnableListener(const std::vector<Node*>& rankingPositions);

protected:
    Ref<HamsterAccessoryManager> hamsterAccessoryManager;
    Ref<Platform> platform;

private:
    void LaunchHamster();
    Sequence Booster();
    void ShowScore(int32_t score);

    // Reused for every score line, so that a bite does not allocate once it has grown.
    std::string scoreLine_;

protected:
    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
