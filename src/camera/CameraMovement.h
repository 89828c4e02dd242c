// The race camera's moves: the glide to the race pose, the shot admiring the winner, the ranking view.
#pragma once

#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Subscriptions.h"

namespace munch {

class Character;

class CameraMovement : public Component {
    MUNCH_COMPONENT(CameraMovement)
public:
    Vec3 origPos{0.0f};
    Vec3 origRot{0.0f};
    // Despite the name, the glide's duration in seconds.
    float onEatMoveSpeed = 0.5f;
    Ref<Node> targetToFollow;
    float AdmirationTime = 1.0f;
    float OnWinZoomDistance = 7.5f;
    Vec3 rankingCamPos{2.28f, 3.96f, -8.15f};

    void OnActivate() override;

    void OnGameStartListener();
    void OnTargetScoreReachedListener(const std::vector<Character*>& characterRankings);
    void OnGameEndBoosterEndListener();

    // Glides the local position and turns the local rotation, together, over `moveSpeed` seconds.
    void MoveCamera(const Vec3& pos, const Vec3& rot, float moveSpeed);

private:
    void ZoomOntoWinner(Ref<Node> winnerNode, std::vector<Ref<Character>> ranking);
    void EndAdmiration(Ref<Node> winnerNode, const std::vector<Ref<Character>>& ranking);
    Sequence LookAtTarget(Ref<Node> target);

    Subscriptions subscriptions_{Subscriptions::WhileActive};
};

}  // namespace munch
