#include "screens/MainMenuManager.h"

#include "screens/CutoutMaskUI_Manager.h"

namespace munch {

// Nothing follows the close: the screen stays covered until some other action moves on.
void MainMenuManager::StartGame() {
    if (cutoutManager) cutoutManager->OnCloseAction([] {});
}

}  // namespace munch
