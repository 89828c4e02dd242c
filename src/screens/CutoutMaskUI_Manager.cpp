/*
 * Passes each open or close request to the live holes and ties the follow-up to the first one. A
 * race start opens the overlay. The end of admiration mode starts a chain instead: wait, close,
 * raise the booster-end events, wait again, raise the delay-done event, open. Each step starts the
 * next, so a close that never called back would stop the chain there.
 */
#include "screens/CutoutMaskUI_Manager.h"

#include "screens/CutoutHole_UITransition.h"
#include "shared/RaceEvents.h"

namespace munch {

void CutoutMaskUI_Manager::OnActivate() {
    subscriptions_.Subscribe(GameManagerEvents::OnGameStart, this,
                             &CutoutMaskUI_Manager::OnGameStartListener);
    subscriptions_.Subscribe(EventManagerEvents::OnAdmirationModeEnd, this,
                             &CutoutMaskUI_Manager::OnAdmirationModeEndListener);
}

void CutoutMaskUI_Manager::SetOpen() {
    for (auto& hole : cutouts)
        if (hole) hole->SetOpen();
}

void CutoutMaskUI_Manager::SetClose() {
    for (auto& hole : cutouts)
        if (hole) hole->SetClose();
}

void CutoutMaskUI_Manager::ForEachHole(bool open, std::function<void()> action) {
    // Every scene change waits on this follow-up: an overlay without a (live) first hole must still run
    // it, or the game would sit behind a closed overlay for ever.
    if (cutouts.empty() || !cutouts[0]) {
        for (auto& hole : cutouts)
            if (hole) open ? hole->Open() : hole->Close();
        if (action) action();
        return;
    }
    for (std::size_t i = 0; i < cutouts.size(); ++i) {
        CutoutHole_UITransition* hole = cutouts[i].Get();
        if (!hole) continue;
        std::function<void()> done;
        // Only the first hole carries the follow-up, so several holes still run it once; the
        // others get an empty function and may still be moving when it runs.
        if (i == 0)
            done = [action = std::move(action)] {
                if (action) action();
            };
        open ? hole->Open(std::move(done)) : hole->Close(std::move(done));
    }
}

void CutoutMaskUI_Manager::OnOpenAction(std::function<void()> action) {
    ForEachHole(true, std::move(action));
}

void CutoutMaskUI_Manager::OnCloseAction(std::function<void()> action) {
    ForEachHole(false, std::move(action));
}

void CutoutMaskUI_Manager::OnGameStartListener() {
    OnOpenAction();
}

void CutoutMaskUI_Manager::OnAdmirationModeEndListener() {
    StartSequence(AdmirationModeEndDelay());
}

Sequence CutoutMaskUI_Manager::AdmirationModeEndDelay() {
    co_await WaitForSeconds(1.5);
    // The callback fires when the closing tween ends, so it checks that this component still
    // exists by then.
    Ref<CutoutMaskUI_Manager> self(this);
    OnCloseAction([self] {
        if (self) self->BoosterEndStep();
    });
}

void CutoutMaskUI_Manager::BoosterEndStep() {
    if (!OnGameEndBoosterEnd.empty()) OnGameEndBoosterEnd.Raise();
    EventManagerEvents::TriggerOnWinnerBoostEnd();
    StartSequence(WinnerBoostEndDelay(0.25f));
}

Sequence CutoutMaskUI_Manager::WinnerBoostEndDelay(float delay) {
    co_await WaitForSeconds(delay);
    // Raised before the opening begins: EndGameCanvas starts its one-second wait here, while a
    // hole with the default transitionTime of 0.5 takes 1.5 seconds to open, so the panel arrives
    // during the opening.
    if (!OnWinnerBoosterEndDelayDone.empty()) OnWinnerBoosterEndDelayDone.Raise();
    OnOpenAction();
}

}  // namespace munch
