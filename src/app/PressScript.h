// Scripted presses for replaying what a player did: `--press NAME@SECONDS` touches an on-screen
// button at a game time through the same path a finger takes, so a bug report or a screen test can be
// played again frame for frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/KeyboardControls.h"

namespace munch {

class Button;
class Engine;

// What a scripted press can reach: the race's two lean buttons, the buttons of the start menu and of
// the end panel, and the Back key.
enum class PressTarget : std::uint8_t { Left, Right, Play, Next, Retry, Menu, Shop, Settings, Back };

struct ScriptedPress {
    PressTarget target = PressTarget::Left;
    double at = 0.0;  // game seconds
};

// The name a press is written with on the command line.
const char* PressName(PressTarget target);

// Reads "NAME@SECONDS". Gives the reason when the text names no button or its time is not a finite
// number of seconds from 0 on.
std::optional<std::string> ParsePress(const std::string& text, ScriptedPress& out);

class PressScript {
public:
    explicit PressScript(std::vector<ScriptedPress> presses);
    // Says which presses the run ended before, one line each.
    ~PressScript();
    PressScript(const PressScript&) = delete;
    PressScript& operator=(const PressScript&) = delete;

    // Called after every frame of a loop that has no keyboard of its own. Lets the Back key reach the
    // game as the window's keys do, then makes the presses whose time has come: a pointer down and up
    // at the button's centre, delivered with the next frame's input, so whatever covers the button
    // takes the touch as it would take a finger's. A press whose button is not on screen prints one
    // line saying so and touches nothing.
    void AfterFrame(Engine& engine);

    bool empty() const { return presses_.empty(); }
    // How many presses have been made (touches queued or the key pushed), and how many found no button.
    int32_t made() const { return made_; }
    int32_t missed() const { return missed_; }

    // The button a press of this name would touch on the loaded scenes, or nullptr. Found by the
    // components and objects the screens are built of, whether or not it is showing now.
    static Button* FindButton(Engine& engine, PressTarget target);

private:
    void Make(Engine& engine, const ScriptedPress& press);

    std::vector<ScriptedPress> presses_;  // by time; presses at the same time in the order given
    std::size_t next_ = 0;
    double lastSeen_ = 0.0;  // the game time of the latest frame
    KeyboardControls keys_;
    int32_t made_ = 0;
    int32_t missed_ = 0;
};

}  // namespace munch
