// Ends the splash scene: when its animation completes, moves on to the start menu or hands over to the scene.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Component.h"
#include "platform/Event.h"

namespace munch {

class SplashView : public Component {
    MUNCH_COMPONENT(SplashView)
public:
    bool autoNextScene = true;
    int32_t nextSceneIndex = 1;
    // Bound in the scene data; raised instead of loading when autoNextScene is off.
    CallbackList<> onSplashAnimationComplete;

    // Called by the splash animation when it completes.
    void OnAnimationComplete();
    // Bound to controls in the scene data.
    void NextScene();

    bool OnAnimationEvent(std::string_view operation) override;
};

}  // namespace munch
