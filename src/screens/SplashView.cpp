/*
 * Turns the end of the splash clip, or a direct call, into a load of nextSceneIndex or a raise of
 * onSplashAnimationComplete.
 */
#include "screens/SplashView.h"

#include "platform/Engine.h"
#include "platform/Scene.h"

namespace munch {

void SplashView::OnAnimationComplete() {
    if (autoNextScene) {
        NextScene();
        return;
    }
    if (!onSplashAnimationComplete.empty()) onSplashAnimationComplete.Raise();
}

void SplashView::NextScene() {
    Engine::Get().scenes().LoadScene(nextSceneIndex);
}

// The splash clip ends with an event naming the completion call.
bool SplashView::OnAnimationEvent(std::string_view operation) {
    if (operation == "OnAnimationComplete") {
        OnAnimationComplete();
        return true;
    }
    // This name loads the scene whatever autoNextScene says; an unmatched name returns false.
    if (operation == "NextScene") {
        NextScene();
        return true;
    }
    return false;
}

}  // namespace munch
