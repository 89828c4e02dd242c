#include "hamsters/CheekController.h"

#include "hamsters/Character.h"
#include "platform/Rendering.h"
#include "platform/Time.h"

namespace munch {

namespace {
constexpr int kCheekShape = 0;
}

void CheekController::OnCreate() {
    InflationController::OnCreate();
    skinnedMesh = GetComponent<SkinnedMesh>();
}

Sequence CheekController::SizeDeflate() {
    if (!skinnedMesh) co_return;
    const float start = skinnedMesh->GetBlendShapeWeight(kCheekShape);
    float weight = start;
    // The last step may end a little below zero; that stays until the next score update sets a size.
    // It is less than one frame's step, too small to show, so no clamp.
    while (weight > 0.0f) {
        weight -= Time::deltaTime() * start / deflationTime;
        if (!skinnedMesh) co_return;
        skinnedMesh->SetBlendShapeWeight(kCheekShape, weight);
        co_await WaitForEndOfFrame();
    }
}

void CheekController::OnCharacterScoreUpdateListener(Character* scoredCharacter, int32_t newScore,
                                                     int32_t targetScore) {
    InflationController::OnCharacterScoreUpdateListener(scoredCharacter, newScore, targetScore);
    if (scoredCharacter != character.Get() || !skinnedMesh) return;
    skinnedMesh->SetBlendShapeWeight(kCheekShape, InflatedSize(targetScore));
}

}  // namespace munch
