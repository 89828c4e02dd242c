// One hamster's conveyor: its own copies of the race's vines, moved towards it and looped back.
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/Curve.h"
#include "platform/Subscriptions.h"
#include "shared/HamsterEvents.h"
#include "vines/Vine.h"

namespace munch {

struct LevelDataSO;

class VineController : public Component {
    MUNCH_COMPONENT(VineController)
public:
    Ref<EatControllerEvents> eatController;  // the hamster's eat controller
    float initialOffset = -10.0f;
    float totalVineLength = 0.0f;
    std::vector<Ref<Vine>> spawnedVines;
    float progress = 0.0f;
    AnimationCurve speedOverLevelDuration;
    float maxSpeed = 0.0f;
    float animSpeed = 1.0f;
    bool countdownHasEnded = false;
    // Follows the hamster's local eat flag; the conveyor's per-frame loop ends while it is set.
    bool isPaused = false;

    void Initialize(const LevelDataSO& levelDataSO, const std::vector<Ref<Vine>>& initializedVines);
    void OnActivate() override;

    void OnCountdownEndListener();
    void OnAnimSpeedModifierListener(float speed);
    void OnTargetScoreReachedListener();
    void OnUpdateGameDurationListener(float value);
    void EatEventLocalListener(bool isEating);

private:
    Sequence MoveVine();
    void MoveVinesOneFrame();

    // Remembers the lists joined on activation (the eat controller's among them), so deactivation
    // leaves exactly those even if the field was repointed meanwhile.
    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
