#include "app/App.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "app/AutoplayBot.h"
#include "app/BrowserTurns.h"
#include "app/EyesBot.h"
#include "app/FrameTimes.h"
#include "app/KeyboardControls.h"
#include "app/PressScript.h"
#include "app/RaceStallGuard.h"
#include "app/RaceWatch.h"
#include "app/SessionBot.h"
#include "app/StopSignals.h"
#include "app/TraceHash.h"
#include "backend/Backend.h"
#include "backend/Window.h"
#include "content/Content.h"
#include "content/GameAssets.h"
#include "platform/Analytics.h"
#include "platform/Audio.h"
#include "platform/ClassEvent.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "race/GameManager.h"
#include "shared/StoredSettings.h"

#ifndef MUNCH_SOURCE_ASSETS
#define MUNCH_SOURCE_ASSETS ""
#endif

namespace munch {

namespace fs = std::filesystem;

namespace {

const char* SignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

constexpr double kFrame = 1.0 / 60.0;
constexpr int32_t kSessionRaces = 3;
// The ceremony after the winning bite (admiring the winner, the booster, the overlay closing and
// opening on the podium) takes about 5.3 s; one that has not opened on the podium by this much later
// has gone wrong.
constexpr double kCeremonyLimitSeconds = 30.0;
// No level takes anything like this long; a race still running then has gone wrong.
constexpr double kRaceLimitSeconds = 15.0 * 60.0;
constexpr const char* kHeadlessNeedsAPlayer =
    "running headless needs --autoplay (the bot plays) or --race (the race runs without the player)";
// Bounds of the options that count: far past any use, small enough to print.
constexpr int32_t kMaxRaces = 1000000;
constexpr int32_t kMaxFrames = 1000000000;
constexpr double kMaxScreenshotAt = 3600.0;
// The eyes bot's frames wait in memory for this long at most.
constexpr double kMaxReaction = 2.0;

// A number of seconds from 0 to `most`, written as a plain number (no nan, no trailing text), with a
// bound a person can read.
CLI::Validator Seconds(double most) {
    char range[48];
    std::snprintf(range, sizeof range, "0 to %g", most);
    const std::string bound = range;
    return CLI::Validator(
        [most, bound](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (end != text.c_str() && *end == '\0' && value >= 0.0 && value <= most) return {};
            return "must be a number of seconds from " + bound;
        },
        bound);
}
constexpr int32_t kMaxLevelOption = 1000;
// Exit status when the session's progress could not be saved.
constexpr int kExitNotSaved = 4;

}  // namespace

std::string CurrentLevelFile(Engine& engine) {
    if (const GameManager* game = engine.scenes().FindObjectOfType<GameManager>()) {
        const std::string& file = game->currentLevelDataSO().file;
        if (!file.empty()) return file;
    }
    return "the current level";
}

// A scripted Back may quit the game as the window's would; a headless loop then stops where it is.
bool QuitBy(Engine& engine) {
    if (const int signal = StopSignal(); signal != 0) {
        std::printf("munch-lanes: stopped by %s at %.2f s\n", SignalName(signal), engine.time().gameTime);
        std::fflush(stdout);
        return true;
    }
    if (!engine.quitRequested) return false;
    std::printf("munch-lanes: the game quit at %.2f s\n", engine.time().gameTime);
    std::fflush(stdout);
    return true;
}

bool FrameLimitReached(Engine& engine, const AppOptions& options, int32_t& ran) {
    if (options.frames <= 0 || ++ran < options.frames) return false;
    std::printf("munch-lanes: stopped after %d frame%s at %.2f s\n", options.frames,
                options.frames == 1 ? "" : "s", engine.time().gameTime);
    std::fflush(stdout);
    return true;
}

namespace {

// The last save of the session: a session whose progress did not reach the disk must not end as if
// it had.
int FinishSession(Engine& engine, StoreProblemReporter& problems, int status) {
    PreferenceStore& store = engine.prefs();
    if (store.dirty()) store.Flush();
    problems.ReportNew(engine);
    if (status == 0 && store.unsavedChanges()) {
        std::fprintf(stderr, "munch-lanes: the progress of this session was not saved\n");
        return kExitNotSaved;
    }
    // Saved, but stopped from outside before the end: the shell's status for death by that signal.
    if (status == 0 && StopSignal() != 0) return 128 + StopSignal();
    return status;
}

bool HasLevels(const fs::path& assets) {
    std::error_code ec;
    return !assets.empty() && fs::is_regular_file(assets / "levels" / "levels.json", ec);
}

void PrintRace(int index, const RaceWatch& watch, const AppOptions& options) {
    std::printf("race %d: level %d (%s), target %d\n", index, watch.levelNumber, watch.levelName.c_str(),
                watch.targetScore);
    int place = 1;
    for (const RaceWatch::Place& p : watch.ranking)
        std::printf("  %d. %-10s %4d%s\n", place++, p.name.c_str(), p.score, p.isPlayer ? "  (you)" : "");
    const bool won = !watch.ranking.empty() && watch.ranking.front().isPlayer;
    std::printf("  %s after %.2f s of race time (%lld frames)\n", won ? "you win" : "you lose",
                watch.raceSeconds(), static_cast<long long>(watch.endFrame - watch.startFrame));
    // Counted from 1, as the level line above; the store holds them counted from 0.
    std::printf("  stored level: current %lld, unlocked %lld\n",
                static_cast<long long>(GameProgressManagerSettings::currentLevel()) + 1,
                static_cast<long long>(GameProgressManagerSettings::unlockedLevel()) + 1);
    if (options.reportPacing) {
        if (watch.firstReachSeconds() >= 0.0)
            std::printf("  pacing: first leaf in reach %.2f s after GO, race %.2f s after GO\n",
                        watch.firstReachSeconds(), watch.endTime - watch.goTime);
        else
            std::printf("  pacing: no leaf came in reach before the race ended\n");
    }
    if (options.reportEvents) std::printf("  class events: %zu\n", ClassEventCensus::TotalEntries());
    std::fflush(stdout);
}

// The fixed-step loop: as fast as the machine goes, the same frames for the same seed.
int RunHeadless(Engine& engine, const AppOptions& options, StoreProblemReporter& problems, TraceHash& trace) {
    // Nothing would press the start menu's buttons: the loop would wait on the menu for ever.
    if (!options.autoplay && !options.race) {
        std::fprintf(stderr, "munch-lanes: %s\n", kHeadlessNeedsAPlayer);
        return 2;
    }
    // Without --race, autoplay plays whole sessions: splash, menu, races and end panels.
    if (options.autoplay && !options.race) return RunSession(engine, options, problems, trace);
    std::unique_ptr<AutoplayBot> bot = options.autoplay ? std::make_unique<AutoplayBot>() : nullptr;
    std::unique_ptr<EyesBot> eyes = options.autoplayEyes ? MakeEyesBot(options) : nullptr;
    std::string eyesError;
    if (eyes && !eyes->Start(engine, eyesError)) {
        std::fprintf(stderr, "munch-lanes: --autoplay-eyes: %s\n", eyesError.c_str());
        return 1;
    }
    Ref<RaceWatch> watch;
    engine.SetSceneLoadedHook([&watch, &options](Scene& scene) {
        if (scene.buildIndex() != kRaceScene) return;
        watch = &scene.CreateObject("RaceWatch").AddComponent<RaceWatch>();
        watch->watchPacing = options.reportPacing;
    });
    engine.scenes().LoadScene(options.race ? kRaceScene : kSplashScene);
    PressScript presses(options.presses);

    int finished = 0;
    int32_t frames = 0;
    double raceLoadedAt = engine.time().gameTime;
    RaceStallGuard stall;
    BrowserTurns turns;
    while (finished < options.races) {
        engine.Step(kFrame);
        trace.AfterFrame(engine);
        turns.AfterFrame();
        problems.ReportNew(engine);
        if (FrameLimitReached(engine, options, frames)) break;
        if (bot) bot->AfterFrame(engine);
        presses.AfterFrame(engine);
        if (QuitBy(engine)) break;
        if (const std::string stalled = stall.AfterFrame(engine); !stalled.empty()) {
            std::fprintf(stderr, "munch-lanes: race %d: %s\n", finished + 1, stalled.c_str());
            return 3;
        }
        if (eyes && !eyes->AfterFrame(engine, eyesError)) {
            std::fprintf(stderr, "munch-lanes: --autoplay-eyes: cannot draw a frame: %s\n",
                         eyesError.c_str());
            return 1;
        }
        if (!watch) {
            raceLoadedAt = engine.time().gameTime;
            continue;
        }
        if (watch->ended()) {
            // Each race runs through its ceremony until the overlay has opened on the podium.
            if (!watch->overlayOpen()) {
                if (engine.time().gameTime - watch->endTime <= kCeremonyLimitSeconds) continue;
                std::fprintf(stderr, "munch-lanes: race %d: the race-end ceremony did not finish in %.0f s\n",
                             finished + 1, kCeremonyLimitSeconds);
                return 3;
            }
            PrintRace(++finished, *watch, options);
            watch = nullptr;
            // Every race is a fresh load of the race scene, as the end panel's buttons do it.
            if (finished < options.races) engine.scenes().LoadScene(kRaceScene);
            continue;
        }
        if (engine.time().gameTime - raceLoadedAt > kRaceLimitSeconds) {
            std::fprintf(stderr, "munch-lanes: race %d on %s: no hamster reached the target in %.0f s\n",
                         finished + 1, CurrentLevelFile(engine).c_str(), kRaceLimitSeconds);
            return 3;
        }
    }
    engine.SetSceneLoadedHook({});
    return 0;
}

// The window's loop: real frame times, the backend's input and drawing, until the player closes it.
int RunWindowed(Engine& engine, Backend& backend, const AppOptions& options, StoreProblemReporter& problems) {
    std::unique_ptr<AutoplayBot> bot = options.autoplay ? std::make_unique<AutoplayBot>() : nullptr;
    KeyboardControls keys;
    RaceStallGuard stall;
    std::unique_ptr<FrameTimes> times = options.reportPacing ? std::make_unique<FrameTimes>() : nullptr;
    int shown = -1;          // the scene the last frame showed
    bool stillWait = false;  // whether the last frame ended in a still-picture wait
    engine.SetRenderHook([&engine, &backend] { backend.Render(engine); });
    engine.scenes().LoadScene(options.race ? kRaceScene : kSplashScene);
    double last = backend.Now();
    int status = 0;
    while (!engine.quitRequested && StopSignal() == 0 && backend.PumpEvents(engine)) {
        const double now = backend.Now();
        const double dt = backend.paused() ? 0.0 : now - last;
        if (times && shown >= 0) times->Add(now - last, shown, stillWait);
        last = now;
        engine.Step(dt);
        stillWait = backend.stillPicture();
        if (const Scene* active = engine.scenes().activeScene()) shown = active->buildIndex();
        problems.ReportNew(engine);
        keys.AfterFrame(engine);
        if (bot) bot->AfterFrame(engine);
        if (const std::string stalled = stall.AfterFrame(engine); !stalled.empty()) {
            std::fprintf(stderr, "munch-lanes: %s\n", stalled.c_str());
            status = 3;
            break;
        }
    }
    engine.SetRenderHook({});
    // A stalled session's frame times are the ones most worth seeing.
    if (times) std::printf("%s", times->Report().c_str());
    return status;
}

// One offscreen frame at a set game time, for the README's pictures and for looking at the game on a
// machine without a display.
int RunScreenshot(Engine& engine, const AppOptions& options, TraceHash& trace) {
    std::string error;
    // Asked before playing up to the moment, not found out after it.
    if (!window::OffscreenAvailable(error)) {
        std::fprintf(stderr, "munch-lanes: cannot write %s: %s\n", options.screenshot.c_str(), error.c_str());
        return 1;
    }
    std::unique_ptr<AutoplayBot> bot = options.autoplay ? std::make_unique<AutoplayBot>() : nullptr;
    const int scene = options.scene >= 0 ? options.scene : (options.race ? kRaceScene : kSplashScene);
    engine.input().SetScreenSize(static_cast<float>(options.width), static_cast<float>(options.height));
    engine.scenes().LoadScene(scene);
    PressScript presses(options.presses);
    while (engine.time().gameTime + 1e-9 < options.screenshotAt) {
        engine.Step(1.0 / 60.0);
        trace.AfterFrame(engine);
        if (bot) bot->AfterFrame(engine);
        presses.AfterFrame(engine);
        if (QuitBy(engine)) break;
    }
    // Stopped from outside before the asked moment: no picture of some other moment.
    if (StopSignal() != 0) return 128 + StopSignal();
    if (!window::RenderScreenshot(engine, options.screenshot, options.width, options.height, error)) {
        std::fprintf(stderr, "munch-lanes: cannot write %s: %s\n", options.screenshot.c_str(), error.c_str());
        return 1;
    }
    std::printf("munch-lanes: wrote %s (%dx%d, %.2f s)\n", options.screenshot.c_str(), options.width,
                options.height, engine.time().gameTime);
    return 0;
}

}  // namespace

void StoreProblemReporter::ReportNew(Engine& engine) {
    const std::vector<std::string>& problems = engine.prefs().diagnostics();
    for (; shown_ < problems.size(); ++shown_)
        std::fprintf(stderr, "munch-lanes: %s\n", problems[shown_].c_str());
    const std::vector<std::string>& analytics = engine.analytics().diagnostics();
    for (; analyticsShown_ < analytics.size(); ++analyticsShown_)
        std::fprintf(stderr, "munch-lanes: %s\n", analytics[analyticsShown_].c_str());
}

fs::path FindAssets(const fs::path& given, const fs::path& executable) {
    if (!given.empty()) return given;
    if (!executable.empty()) {
        const fs::path beside = executable.parent_path() / "assets";
        if (HasLevels(beside)) return beside;
    }
    return fs::path(MUNCH_SOURCE_ASSETS);
}

int RunGame(const AppOptions& options, const fs::path& executable) {
    if (options.hasWindow) {
        std::string why;
        return window::Available(why) ? 0 : 1;
    }

    const fs::path assets = FindAssets(options.assets, executable);
    const fs::path storeDir = options.dataDir.empty() ? PreferenceStore::DefaultDataDir() : options.dataDir;
    const bool levelOverride = options.level > 0;
    if (storeDir.empty())
        std::fprintf(stderr,
                     "munch-lanes: neither HOME nor XDG_DATA_HOME is set, so progress is kept for this "
                     "session only (--data-dir DIR keeps it in DIR)\n");

    // The content first: a broken level must stop the start before anything could touch the store.
    // It is checked on an engine without a data directory, so not even the directory's lock is taken.
    std::size_t levelCount = 0;
    {
        Engine check(EngineConfig{});
        ContentOptions content{assets};
        content.levelCount = &levelCount;
        if (const auto error = RegisterContent(check, content)) {
            std::fprintf(stderr, "munch-lanes: %s\n", error->Message().c_str());
            return 2;
        }
    }
    if (levelOverride && static_cast<std::size_t>(options.level) > levelCount) {
        std::fprintf(stderr, "munch-lanes: --level %d: the game has %zu levels (1 to %zu)\n", options.level,
                     levelCount, levelCount);
        return 2;
    }

    // Opened before the engine, so a trace that cannot be written stops the run before it starts.
    TraceHash trace;
    if (!options.traceHash.empty()) {
        std::string error;
        if (!trace.Open(options.traceHash, error)) {
            std::fprintf(stderr, "munch-lanes: --trace-hash: %s\n", error.c_str());
            return 2;
        }
    }
    const auto finishTrace = [&trace](int status) {
        std::string error;
        if (trace.Close(error)) return status;
        std::fprintf(stderr, "munch-lanes: --trace-hash: %s\n", error.c_str());
        return status == 0 ? 1 : status;
    };

    EngineConfig config;
    config.seed = options.seedGiven ? options.seed : std::random_device{}();
    config.dataDir = storeDir;
    // An explicit level, and the frames before a screenshot, play on a copy of the stored progress: the
    // outfit and coins are the player's while nothing the run does (coins, progress, analytics) reaches
    // the disk.
    config.storeCopy = levelOverride || !options.screenshot.empty();
    // From here on a SIGTERM or Ctrl-C ends the loops after their frame and the session is saved.
    InstallStopSignals();
    Engine engine(config);
    if (const auto error = RegisterContent(engine, ContentOptions{assets})) {
        std::fprintf(stderr, "munch-lanes: %s\n", error->Message().c_str());
        return 2;
    }
    if (levelOverride) GameProgressManagerSettings::currentLevel(options.level - 1);
    StoreProblemReporter problems;
    problems.ReportNew(engine);
    // The renderers draw the game's own meshes and sprites.
    ProvideAssets(&GameAssets());

    if (options.mute) AudioSettings::masterMute = true;
    if (!options.screenshot.empty()) return finishTrace(RunScreenshot(engine, options, trace));
    if (!options.headless) {
        std::string why;
        std::unique_ptr<Backend> screen = window::Available(why) ? window::CreateBackend() : nullptr;
        if (!screen && why.empty()) why = "this build has no window";
        BackendConfig windowConfig;
        windowConfig.width = options.width;
        windowConfig.height = options.height;
        windowConfig.fullscreen = options.fullscreen;
        windowConfig.mute = options.mute;
        if (screen && screen->Open(windowConfig, why))
            return FinishSession(engine, problems, RunWindowed(engine, *screen, options, problems));
        if (!options.autoplay && !options.race) {
            std::fprintf(stderr, "munch-lanes: %s; without a window only --autoplay or --race can run\n",
                         why.c_str());
            return FinishSession(engine, problems, 1);
        }
        std::fprintf(stderr, "munch-lanes: %s; running headless instead\n", why.c_str());
    }
    return finishTrace(FinishSession(engine, problems, RunHeadless(engine, options, problems, trace)));
}

int RunGuarded(const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "munch-lanes: stopped by an internal error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "munch-lanes: stopped by an internal error\n");
    }
    return 1;
}

int RunApp(int argc, char** argv) {
    CLI::App cli{"Munch Lanes: lean left and right to eat the leaves before the other hamsters do."};
    AppOptions options;
    std::string dataDir, assets;
    cli.add_flag("--headless", options.headless, "run without a window or sound, at a fixed frame step");
    cli.add_flag("--race", options.race, "go straight to the race, skipping the splash and the start menu");
    cli.add_option("--level", options.level,
                   "play this level (counted from 1) on a copy of the stored progress that is never saved")
        ->check(CLI::Range(1, kMaxLevelOption));
    auto* seed =
        cli.add_option("--seed", options.seed, "seed of the game's random generator (same seed, same race)");
    cli.add_flag("--autoplay", options.autoplay, "let the bot play the player's hamster");
    cli.add_flag("--autoplay-eyes", options.autoplayEyes,
                 "headless race played by a bot that only sees the drawn frames (540x960, offscreen) "
                 "and taps the on-screen buttons");
    auto* reaction = cli.add_option("--reaction", options.reaction,
                                    "with --autoplay-eyes: seconds between a frame being drawn and the bot "
                                    "acting on it (default 0.25, at most 2: the frames wait in memory)")
                         ->check(Seconds(kMaxReaction));
    auto* races = cli.add_option("--races", options.races, "headless: how many races to run before quitting")
                      ->check(CLI::Range(1, kMaxRaces));
    auto* frames = cli.add_option("--frames", options.frames,
                                  "headless: stop after this many frames, saving as on quit (times start-up)")
                       ->check(CLI::Range(1, kMaxFrames));
    cli.add_flag("--report-events", options.reportEvents,
                 "also print, per race, the entries of the class-wide event lists");
    cli.add_flag("--report-pacing", options.reportPacing,
                 "with --headless --race: also print, per race, when the first leaf came in the player's "
                 "reach after GO; in a window: the frame times at the end (median, p99, worst, per scene)");
    cli.add_option("--data-dir", dataDir, "where the progress, coins and settings are stored");
    cli.add_option("--assets", assets, "the assets folder to load the levels from");
    cli.add_flag("--has-window", options.hasWindow, "exit 0 when this build can open a window");
    std::string windowSize;
    cli.add_option("--window", windowSize, "window size in pixels, WxH (default 540x960)");
    cli.add_flag("--fullscreen", options.fullscreen, "start fullscreen (F11 toggles)");
    cli.add_flag("--mute", options.mute, "start silent without changing the stored sound setting");
    cli.add_option("--screenshot", options.screenshot, "render one frame offscreen into this PNG and quit");
    cli.add_option("--at", options.screenshotAt, "with --screenshot: game seconds to run first (default 3)")
        ->check(Seconds(kMaxScreenshotAt));
    cli.add_option("--scene", options.scene,
                   "with --screenshot: build index to start in (0 splash, 1 menu, 2 race)")
        ->check(CLI::Range(0, 2));
    std::vector<std::string> presses;
    cli.add_option("--press", presses,
                   "with --headless or --screenshot: press a button at a game time, as a finger would, "
                   "NAME@SECONDS (left, right, play, next, retry, menu, shop, settings, back); repeatable")
        ->allow_extra_args(false)
        ->type_name("NAME@SECONDS");
    std::string traceHash;
    cli.add_option("--trace-hash", traceHash,
                   "with --headless or --screenshot: write one line per frame, the frame's number and a "
                   "hash of the game's state, to this file (compares runs across builds and machines)")
        ->type_name("FILE");
    CLI11_PARSE(cli, argc, argv);
    // The eyes bot plays races, headless, looking at offscreen frames.
    if (options.autoplayEyes) options.race = options.headless = true;
    // Checked before anything opens the store: a bad script loses nothing.
    for (const std::string& text : presses) {
        ScriptedPress press;
        if (const auto error = ParsePress(text, press)) {
            std::fprintf(stderr, "munch-lanes: %s\n", error->c_str());
            return 2;
        }
        options.presses.push_back(press);
    }
    if (!options.presses.empty() && !options.headless && options.screenshot.empty()) {
        std::fprintf(stderr, "munch-lanes: --press works with --headless and --screenshot runs\n");
        return 2;
    }
    if (!traceHash.empty() && !options.headless && options.screenshot.empty()) {
        std::fprintf(stderr, "munch-lanes: --trace-hash works with --headless and --screenshot runs\n");
        return 2;
    }
    options.traceHash = traceHash;
    if (!windowSize.empty()) {
        int w = 0, h = 0, end = 0;
        char x = 0;
        if (std::sscanf(windowSize.c_str(), "%d%c%d%n", &w, &x, &h, &end) != 3 ||
            static_cast<std::size_t>(end) != windowSize.size() || (x != 'x' && x != 'X') || w < 64 ||
            h < 64 || w > 16384 || h > 16384) {
            std::fprintf(stderr, "munch-lanes: --window wants WxH, for example 540x960\n");
            return 2;
        }
        options.width = w;
        options.height = h;
    }
    if (options.headless && !options.autoplay && !options.race && options.screenshot.empty()) {
        std::fprintf(stderr, "munch-lanes: %s\n", kHeadlessNeedsAPlayer);
        return 2;
    }
    if (frames->count() > 0 && (!options.headless || !options.screenshot.empty())) {
        std::fprintf(stderr, "munch-lanes: --frames goes with --headless runs (--autoplay or --race)\n");
        return 2;
    }
    options.seedGiven = seed->count() > 0;
    if (reaction->count() > 0 && !options.autoplayEyes) {
        std::fprintf(stderr,
                     "munch-lanes: --reaction is the eyes bot's reaction time: "
                     "it goes with --autoplay-eyes\n");
        return 2;
    }
    if (options.autoplayEyes && options.autoplay) {
        std::fprintf(stderr,
                     "munch-lanes: --autoplay-eyes and --autoplay are two different players: pick one\n");
        return 2;
    }
    // A session shows a few races, the menu's shop and the end panel's choices unless told otherwise.
    if (options.autoplay && !options.race && races->count() == 0) options.races = kSessionRaces;
    options.dataDir = dataDir;
    options.assets = assets;

    std::error_code ec;
    fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec && argc > 0) executable = fs::absolute(argv[0], ec);
    return RunGame(options, executable);
}

}  // namespace munch
