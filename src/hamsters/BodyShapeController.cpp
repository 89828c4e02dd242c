/*
 * Sets the bubble's radius from the target score whenever this hamster scores, and SizeDeflate
 * later shrinks it frame by frame.
 */
#include "hamsters/BodyShapeController.h"

#include "hamsters/Character.h"
#include "platform/Rendering.h"
#include "platform/Time.h"

namespace munch {

void BodyShapeController::OnCreate() {
    InflationController::OnCreate();
    bodyBubble = GetComponent<BubbleDeformer>();
}

Sequence BodyShapeController::SizeDeflate() {
    if (!bodyBubble) co_return;
    const float start = bodyBubble->radius;
    float radius = start;
    // As with the cheeks, the last step may leave a small negative radius until the next score update.
    while (radius > 0.0f) {
        radius -= Time::deltaTime() * start / deflationTime;
        // Checked again after each wait, as the deformer may be gone by then.
        if (!bodyBubble) co_return;
        bodyBubble->radius = radius;
        co_await WaitForEndOfFrame();
    }
}

void BodyShapeController::OnCharacterScoreUpdateListener(Character* scoredCharacter, int32_t newScore,
                                                         int32_t targetScore) {
    InflationController::OnCharacterScoreUpdateListener(scoredCharacter, newScore, targetScore);
    if (scoredCharacter != character.Get() || !bodyBubble) return;
    bodyBubble->radius = InflatedSize(targetScore);
}

}  // namespace munch
