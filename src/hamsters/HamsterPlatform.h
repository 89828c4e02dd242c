// The small world-space display above a hamster's platform: name, score and a progress bar.
#pragma once

#include <functional>
#include <string>

#include "platform/Component.h"
#include "platform/UI.h"

namespace munch {

class Platform : public Component {
    MUNCH_COMPONENT(Platform)
public:
    Ref<Node> worldCanvas;
    Ref<Text> levelText;
    Ref<Slider> progressSlider;

    void Initialize() {}
    void UpdateSlider(float progress);
    void UpdateText(const std::string& text);
    void ShowCanvas();
    void ShowCurrentLevel();

private:
    Sequence ActionDelay(float delay, std::function<void()> action);
};

}  // namespace munch
