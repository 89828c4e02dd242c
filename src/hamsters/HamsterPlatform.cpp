#include "hamsters/HamsterPlatform.h"

#include <cstdint>
#include <string>
#include <utility>

#include "platform/SceneObject.h"
#include "platform/Tween.h"
#include "shared/StoredSettings.h"

namespace munch {

namespace {
constexpr float kRaceDisplayZ = -1.15f;
constexpr float kAnnouncementZ = -1.0f;
constexpr float kHiddenZ = 0.0f;
constexpr float kSlideSeconds = 1.0f;
constexpr float kAnnouncementHoldSeconds = 2.0f;
}  // namespace

void Platform::UpdateSlider(float progress) {
    if (!progressSlider) return;
    progressSlider->SetValue(progress);
    // The bar may be authored hidden until the race gives it a first value.
    if (!progressSlider->sceneObject().activeSelf()) progressSlider->sceneObject().SetActive(true);
}

void Platform::UpdateText(const std::string& text) {
    if (levelText) levelText->text = text;
}

void Platform::ShowCanvas() {
    if (worldCanvas) Tweens::LocalMoveZ(*worldCanvas, kRaceDisplayZ, kSlideSeconds);
}

void Platform::ShowCurrentLevel() {
    // The stored level counts from 0; players count from 1.
    if (levelText)
        levelText->text =
            "LEVEL " + std::to_string(static_cast<int64_t>(GameProgressManagerSettings::currentLevel()) + 1);
    if (!worldCanvas) return;
    // The canvas may outlive this component, so the completion holds a weak handle to it.
    Tweens::LocalMoveZ(*worldCanvas, kAnnouncementZ, kSlideSeconds).OnComplete([self = Ref<Platform>(this)] {
        if (!self) return;
        Platform& platform = *self;
        platform.StartSequence(platform.ActionDelay(kAnnouncementHoldSeconds, [&platform] {
            if (platform.worldCanvas) Tweens::LocalMoveZ(*platform.worldCanvas, kHiddenZ, kSlideSeconds);
        }));
    });
}

Sequence Platform::ActionDelay(float delay, std::function<void()> action) {
    co_await WaitForSeconds(delay);
    action();
}

}  // namespace munch
