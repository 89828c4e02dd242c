#include "screens/StartScreenManager.h"

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "screens/CutoutMaskUI_Manager.h"

namespace munch {

namespace {
// The menu is light enough to run as fast as the display allows; the target stays for the whole run.
constexpr int kMenuFrameRate = 300;
}  // namespace

void StartScreenManager::OnCreate() {
    Engine::Get().targetFrameRate = kMenuFrameRate;
    uiTransition = Engine::Get().scenes().FindObjectOfType<CutoutMaskUI_Manager>();
}

void StartScreenManager::OnFirstFrame() {
    // The previous scene left on a closed overlay: snap it shut so the menu never flashes uncovered,
    // then reveal it.
    if (uiTransition) {
        uiTransition->SetClose();
        uiTransition->OnOpenAction();
    }
    if (!OnStartMenuLoadEvent.empty()) OnStartMenuLoadEvent.Raise();
}

void StartScreenManager::StartGame() {
    // The race follows the menu in build order; the index is read once the overlay has closed.
    auto loadNext = [] {
        SceneManager& scenes = Engine::Get().scenes();
        scenes.LoadScene(scenes.activeBuildIndex() + 1);
    };
    // A menu without an overlay still has to start the race.
    if (!uiTransition) {
        loadNext();
        return;
    }
    uiTransition->OnCloseAction(loadNext);
}

}  // namespace munch
