// Command line, start-up and the frame loops of the munch-lanes program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/PressScript.h"

namespace munch {

class Engine;

struct AppOptions {
    bool headless = false;
    bool race = false;       // straight into the race scene, skipping splash and menu
    bool autoplay = false;   // the bot plays the player's side
    bool hasWindow = false;  // only answer whether this build can open a window
    int32_t level = 0;       // counted from 1; 0 plays the stored current level
    bool seedGiven = false;
    uint32_t seed = 1;
    int32_t races = 1;
    // Headless: stop after this many frames, as a quit would (0: no limit). What start-up is timed with.
    int32_t frames = 0;
    // Each race's line also gives the entries of the class-wide event lists (leak checks, scripts/soak).
    bool reportEvents = false;
    bool reportPacing = false;
    // `--autoplay-eyes`: the bot that sees only the drawn frames plays the player's side, acting on
    // frames `reaction` seconds old.
    bool autoplayEyes = false;
    double reaction = 0.25;
    std::filesystem::path dataDir;
    std::filesystem::path assets;
    // The window.
    int32_t width = 540;
    int32_t height = 960;
    bool fullscreen = false;
    bool mute = false;  // silent from the start; the stored sound setting is left as it is
    // Offscreen frame: written to this PNG once `screenshotAt` seconds of game time have run.
    std::string screenshot;
    double screenshotAt = 3.0;
    int32_t scene = -1;  // the scene to start in; -1 follows --race
    // Buttons pressed at set game times, as a finger would (headless runs and screenshots).
    std::vector<ScriptedPress> presses;
    // `--trace-hash`: one line per frame with a hash of the simulation's state (app/TraceHash.h).
    std::filesystem::path traceHash;
};

// Prints each problem of the preference store on stderr once, when it is first met: the start-up ones
// (a corrupt or unreadable file) and those of a save that failed later (a read-only or full disk). The
// frame loops call it after every frame; it only compares a count unless something new went wrong.
class StoreProblemReporter {
public:
    void ReportNew(Engine& engine);

private:
    std::size_t shown_ = 0;
    std::size_t analyticsShown_ = 0;  // the analytics file's problems (a link, a full disk)
};

// The assets folder: the one given, else assets/ beside the executable, else the source tree's.
std::filesystem::path FindAssets(const std::filesystem::path& given, const std::filesystem::path& executable);

// The level file of the race being run, for messages; "the current level" when not known.
std::string CurrentLevelFile(Engine& engine);
// True, with one line saying so, once the game has asked to quit (a Back on the bare menu) or a stop
// signal came.
bool QuitBy(Engine& engine);
// True, with one line saying so, once a headless loop has run the frames --frames allows; `ran` counts.
bool FrameLimitReached(Engine& engine, const AppOptions& options, int32_t& ran);

int RunApp(int argc, char** argv);
// Runs `body` and turns an exception that reached it into one line on stderr and a non-zero exit.
int RunGuarded(const std::function<int()>& body);
int RunGame(const AppOptions& options, const std::filesystem::path& executable);

}  // namespace munch
