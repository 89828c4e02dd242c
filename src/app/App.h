// Command line, start-up and the frame loops of the munch-lanes program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace munch {

class PreferenceStore;

struct AppOptions {
    bool headless = false;
    bool race = false;       // straight into the race scene, skipping splash and menu
    bool autoplay = false;   // the bot plays the player's side
    bool hasWindow = false;  // only answer whether this build can open a window
    int32_t level = 0;       // counted from 1; 0 plays the stored current level
    bool seedGiven = false;
    uint32_t seed = 1;
    int32_t races = 1;
    // Each race's line also gives the entries of the class-wide event lists (leak checks, scripts/soak).
    bool reportEvents = false;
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
};

// Prints each problem of the preference store on stderr once, when it is first met: the start-up ones
// (a corrupt or unreadable file) and those of a save that failed later (a read-only or full disk). The
// frame loops call it after every frame; it only compares a count unless something new went wrong.
class StoreProblemReporter {
public:
    void ReportNew(const PreferenceStore& store);

private:
    std::size_t shown_ = 0;
};

// The assets folder: the one given, else assets/ beside the executable, else the source tree's.
std::filesystem::path FindAssets(const std::filesystem::path& given, const std::filesystem::path& executable);

int RunApp(int argc, char** argv);
int RunGame(const AppOptions& options, const std::filesystem::path& executable);

}  // namespace munch
