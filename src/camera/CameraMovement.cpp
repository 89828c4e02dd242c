#include "camera/CameraMovement.h"

#include <utility>

#include "hamsters/Character.h"
#include "platform/Node.h"
#include "platform/Tween.h"
#include "shared/RaceEvents.h"
#include "shared/ScreenEvents.h"

namespace munch {

namespace {

constexpr float kDollyTime = 0.5f;

// The rotation that looks from `from` at `to` with world up. When the two points (nearly) coincide
// there is no direction to look in; the caller keeps the rotation it has rather than snapping to some
// arbitrary one, so a camera that reaches the winner does not flick around.
bool LookRotationBetween(const Vec3& from, const Vec3& to, Quat& out) {
    const Vec3 direction = to - from;
    if (!IsFinite(direction) || !(glm::length(direction) > 1e-5f)) return false;
    const Quat q = LookRotation(direction, kUp);
    if (!IsFinite(q)) return false;
    out = q;
    return true;
}

}  // namespace

void CameraMovement::OnActivate() {
    subscriptions_.Subscribe(GameManagerEvents::OnGameStart, this, &CameraMovement::OnGameStartListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnGameEndEvent, this,
                             &CameraMovement::OnTargetScoreReachedListener);
    subscriptions_.Subscribe(CutoutMaskUI_ManagerEvents::OnGameEndBoosterEnd, this,
                             &CameraMovement::OnGameEndBoosterEndListener);
}

void CameraMovement::MoveCamera(const Vec3& pos, const Vec3& rot, float moveSpeed) {
    Tweens::LocalMove(node(), pos, moveSpeed);
    Tweens::LocalRotate(node(), rot, moveSpeed);
}

void CameraMovement::OnGameStartListener() {
    MoveCamera(origPos, origRot, onEatMoveSpeed);
}

void CameraMovement::OnTargetScoreReachedListener(const std::vector<Character*>& characterRankings) {
    if (characterRankings.empty() || !characterRankings.front()) return;
    Node* winner = characterRankings.front()->GetHamsterTransform();
    if (!winner) return;

    // Neither the camera rig nor the winner's lane may carry the shot along from here on: the winner
    // is about to be launched and the camera has to stay put while it watches.
    Node& camera = node();
    camera.Detach();
    winner->Detach();

    const Vec3 c = camera.position();
    const Vec3 f = targetToFollow ? targetToFollow->position() : c;
    const Vec3 backedAway = c + 0.25f * (c - f);
    Quat facingWinner = camera.rotation();
    LookRotationBetween(backedAway, winner->position(), facingWinner);

    // The hamsters are scene objects of their own; hold them weakly until the dolly is over.
    std::vector<Ref<Character>> ranking;
    ranking.reserve(characterRankings.size());
    for (Character* character : characterRankings) ranking.emplace_back(character);

    Tweens::Rotate(camera, facingWinner, AdmirationTime);
    Ref<Node> winnerNode(winner);
    Ref<CameraMovement> self(this);
    // The rotation tween has the same length and was started first, so by the time this runs the
    // camera already faces the winner and its forward is the dolly's direction.
    Tweens::Move(camera, backedAway, AdmirationTime)
        .OnComplete([self, winnerNode, ranking = std::move(ranking)]() mutable {
            if (self) self->ZoomOntoWinner(winnerNode, std::move(ranking));
        });
}

void CameraMovement::ZoomOntoWinner(Ref<Node> winnerNode, std::vector<Ref<Character>> ranking) {
    if (!winnerNode) return;
    Node& camera = node();
    const Vec3 c2 = camera.position();
    const float distance = glm::length(winnerNode->position() - c2);
    // Along the view, not towards the winner: the shot keeps the framing the turn has set up.
    const Vec3 end = c2 + camera.forward() * (distance - OnWinZoomDistance);
    Ref<CameraMovement> self(this);
    Tweens::Move(camera, end, kDollyTime).OnComplete([self, winnerNode, ranking = std::move(ranking)] {
        if (self) self->EndAdmiration(winnerNode, ranking);
    });
}

void CameraMovement::EndAdmiration(Ref<Node> winnerNode, const std::vector<Ref<Character>>& ranking) {
    for (std::size_t i = 0; i < ranking.size(); ++i) {
        if (!ranking[i]) continue;
        if (i == 0)
            ranking[i]->Winner();
        else
            ranking[i]->Loser();
    }
    EventManagerEvents::TriggerOnAdmirationModeEnd();
    StartSequence(LookAtTarget(std::move(winnerNode)));
}

Sequence CameraMovement::LookAtTarget(Ref<Node> target) {
    for (;;) {
        co_await WaitForEndOfFrame();
        if (!target) continue;
        Quat facing;
        if (LookRotationBetween(node().position(), target->position(), facing)) node().SetRotation(facing);
    }
}

void CameraMovement::OnGameEndBoosterEndListener() {
    node().SetPosition(rankingCamPos);
}

}  // namespace munch
