#include "app/BackAction.h"

#include "app/ScreenButtons.h"
#include "content/Content.h"
#include "content/ScreenKit.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "screens/SettingsWidget.h"

namespace munch {

BackOutcome PressBack(Engine& engine) {
    const int scene = engine.scenes().activeBuildIndex();
    if (scene == kStartMenuScene) {
        // An open drawer goes first: Back folds it in through its gear, as a tap would (a gear the
        // overlay hides takes no tap, and Back then does nothing rather than leave the game).
        for (SettingsWidget* widget : engine.scenes().FindObjectsOfType<SettingsWidget>()) {
            if (!widget->isOpen) continue;
            Button* gear = SettingsGear(*widget);
            if (gear && engine.ui().ClickButton(*gear)) return BackOutcome::ClosedDrawer;
            return BackOutcome::Nothing;
        }
        engine.quitRequested = true;
        return BackOutcome::Quit;
    }
    if (scene == kRaceScene) {
        // Only once the end panel offers it: the way back from a race is its Menu button.
        if (Button* menu = LiveButton(engine, screens::kMenuButton))
            if (engine.ui().ClickButton(*menu)) return BackOutcome::PressedMenu;
    }
    return BackOutcome::Nothing;
}

}  // namespace munch
