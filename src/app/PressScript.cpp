/*
 * Parses timed button presses from text and plays them back against the game clock. ParsePress
 * turns one text into a target and a time; the constructor sorts the list, and AfterFrame walks it
 * with next_, handing each due press to Make. Make either queues the press or reports that its
 * button is not on screen, and counts it as made or missed. Whatever lies beyond next_ when the
 * script is destroyed is reported as not made.
 */
#include "app/PressScript.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/ScreenButtons.h"
#include "content/ScreenKit.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "screens/SettingsWidget.h"
#include "shared/HamsterEvents.h"

namespace munch {

namespace {

struct NamedTarget {
    const char* name;
    PressTarget target;
};
// The one place that ties names to targets: parsing, PressName and the list in the error text all
// read it, so a new target needs a row here as well as a case in FindButton.
constexpr NamedTarget kTargets[] = {
    {"left", PressTarget::Left}, {"right", PressTarget::Right},       {"play", PressTarget::Play},
    {"next", PressTarget::Next}, {"retry", PressTarget::Retry},       {"menu", PressTarget::Menu},
    {"shop", PressTarget::Shop}, {"settings", PressTarget::Settings}, {"back", PressTarget::Back},
};

std::string NameList() {
    std::string list;
    for (const NamedTarget& t : kTargets) {
        if (!list.empty()) list += ", ";
        list += t.name;
    }
    return list;
}

// The gear that folds the settings drawer out.
Button* SettingsButton(Engine& engine) {
    // The first widget that has a gear wins; widgets without one are passed over.
    for (SettingsWidget* widget : engine.scenes().FindObjectsOfType<SettingsWidget>())
        if (Button* gear = SettingsGear(*widget)) return gear;
    return nullptr;
}

std::string Describe(const ScriptedPress& press) {
    char text[64];
    std::snprintf(text, sizeof text, "%s@%.2f", PressName(press.target), press.at);
    return text;
}

}  // namespace

const char* PressName(PressTarget target) {
    for (const NamedTarget& t : kTargets)
        if (t.target == target) return t.name;
    return "?";
}

// Returns nothing on success and the reason on failure. `out` is written only after both halves
// have passed, so a refused text leaves it as it was.
std::optional<std::string> ParsePress(const std::string& text, ScriptedPress& out) {
    const std::size_t at = text.rfind('@');
    if (at == std::string::npos)
        return "--press wants NAME@SECONDS, for example left@6.0; got \"" + text + "\"";
    const std::string_view name = std::string_view(text).substr(0, at);
    const std::string seconds = text.substr(at + 1);
    const NamedTarget* found = nullptr;
    for (const NamedTarget& t : kTargets)
        if (name == t.name) found = &t;
    if (!found)
        return "--press " + text + ": no button called \"" + std::string(name) + "\" (one of " + NameList() +
               ")";
    // Digits or a point first: no sign, no space, no "inf" or "nan".
    const bool plain =
        !seconds.empty() && (std::isdigit(static_cast<unsigned char>(seconds[0])) || seconds[0] == '.');
    char* end = nullptr;
    errno = 0;
    // strtod by itself would skip leading spaces and take a sign, "inf" or "nan", hence the check
    // on the first character. It also stops quietly at the first character it cannot use, so `end`
    // must reach the end of the text: "6.0s" and a lone "." are both refused.
    const double value = plain ? std::strtod(seconds.c_str(), &end) : 0.0;
    if (!plain || end != seconds.c_str() + seconds.size() || errno == ERANGE || !std::isfinite(value) ||
        value < 0.0)
        return "--press " + text + ": the time must be a finite number of seconds, 0 or more";
    out.target = found->target;
    out.at = value;
    return std::nullopt;
}

// The sort must be stable to keep presses with equal times in the order given; AfterFrame relies
// on the rising times to stop at the first press not yet due.
PressScript::PressScript(std::vector<ScriptedPress> presses) : presses_(std::move(presses)) {
    std::stable_sort(presses_.begin(), presses_.end(),
                     [](const ScriptedPress& a, const ScriptedPress& b) { return a.at < b.at; });
}

// Entries from next_ on were never handed to Make, so a press that was tried and missed is not
// reported a second time here.
PressScript::~PressScript() {
    for (std::size_t i = next_; i < presses_.size(); ++i)
        std::printf("munch-lanes: press %s not made: the run ended at %.2f s\n",
                    Describe(presses_[i]).c_str(), lastSeen_);
    if (next_ < presses_.size()) std::fflush(stdout);
}

// A null result means the button was not found or, for Back, that there is none: Make handles that
// key before it gets here.
Button* PressScript::FindButton(Engine& engine, PressTarget target) {
    switch (target) {
        case PressTarget::Left:
            return LeanButton(engine, GameplayControlButton::LeftButton);
        case PressTarget::Right:
            return LeanButton(engine, GameplayControlButton::RightButton);
        case PressTarget::Play:
            return NamedButton(engine, screens::kStartButton);
        case PressTarget::Next:
            return NamedButton(engine, screens::kNextLevelButton);
        case PressTarget::Retry:
            return NamedButton(engine, screens::kRetryButton);
        case PressTarget::Menu:
            return NamedButton(engine, screens::kMenuButton);
        case PressTarget::Shop:
            return NamedButton(engine, screens::kOutfitButton);
        case PressTarget::Settings:
            return SettingsButton(engine);
        case PressTarget::Back:
            return nullptr;
    }
    return nullptr;
}

void PressScript::AfterFrame(Engine& engine) {
    // The keys this frame delivered first, then the presses due, which the next frame delivers.
    keys_.AfterFrame(engine);
    // Game time only moves forward: a press is due once the clock has reached it.
    lastSeen_ = engine.time().gameTime;
    // The small allowance absorbs rounding in the clock: a press at 6.0 is still made on a frame
    // that reads 5.9999999995 instead of slipping to the next one. All presses due by now are made
    // in this one call, in list order.
    const double now = lastSeen_ + 1e-9;
    while (next_ < presses_.size() && presses_[next_].at <= now) Make(engine, presses_[next_++]);
}

// Each call raises exactly one of made_ and missed_, so together they equal the number of presses
// taken from the list.
void PressScript::Make(Engine& engine, const ScriptedPress& press) {
    InputState& input = engine.input();
    if (press.target == PressTarget::Back) {
        // The key the window reports for Escape, for a phone's Back and for a pad's B.
        input.PushKeyDown(Key::Back);
        input.PushKeyUp(Key::Back);
        ++made_;
        return;
    }
    Button* button = FindButton(engine, press.target);
    Vec2 centre{0.0f};
    const Vec2 screen = input.screenSize();
    // The tests run in this order because the button may be null, and `centre` means something
    // only when ScreenCentre succeeds. A centre exactly on the screen's edge still counts as on
    // screen.
    const bool placed =
        button && button->sceneObject().activeInHierarchy() && UiSystem::ScreenCentre(*button, centre);
    if (!placed || centre.x < 0.0f || centre.y < 0.0f || centre.x > screen.x || centre.y > screen.y) {
        std::printf("munch-lanes: press %s at %.2f s: the %s button is not on screen; nothing pressed\n",
                    Describe(press).c_str(), engine.time().gameTime, PressName(press.target));
        std::fflush(stdout);
        ++missed_;
        return;
    }
    // A finger lands where the button is drawn, whatever lies over it now.
    Button* reached = engine.ui().ButtonAt(centre);
    // A mismatch is only reported; the press goes ahead and counts as made. The reason looks at
    // `interactable` first, so a disabled button is named as such even when something also covers
    // it.
    if (reached != button) {
        const char* why = !button->interactable ? "does not take touches now"
                          : reached             ? "is covered by another button, which takes the touch"
                                                : "is covered; the touch lands on what covers it";
        std::printf("munch-lanes: press %s at %.2f s: the %s button at (%.0f, %.0f) %s\n",
                    Describe(press).c_str(), engine.time().gameTime, PressName(press.target), centre.x,
                    centre.y, why);
        std::fflush(stdout);
    }
    engine.ui().PressAt(*button);
    ++made_;
}

}  // namespace munch
