/*
 * The first frame starts a coroutine that waits, then loads a scene.
 */
#include "content/PlaceholderScreen.h"

#include "platform/Engine.h"

namespace munch {

void PlaceholderScreen::OnFirstFrame() {
    StartSequence(MoveOn());
}

Sequence PlaceholderScreen::MoveOn() {
    if (delay > 0.0f) co_await WaitForSeconds(delay);
    // The default, -1, loads nothing.
    if (nextScene >= 0) Engine::Get().scenes().LoadScene(nextScene);
}

}  // namespace munch
