// One hamster's card on the scoreboard: its name and score.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/UI.h"

namespace munch {

class Scorecard : public Component {
    MUNCH_COMPONENT(Scorecard)
public:
    Ref<Text> nameText;
    Ref<Text> scoreText;

    // Shows the name without any "(Clone)" and a score of 0.
    void Initialize(const std::string& name);
    void SetScore(int32_t score);
    const Vec3& characterPos() const { return characterPos_; }
    void characterPos(const Vec3& p) { characterPos_ = p; }

private:
    Vec3 characterPos_{0.0f};
};

}  // namespace munch
