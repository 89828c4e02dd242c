// A headless race the benchmarks drive frame by frame: the real race scene, the autoplay bot pressing
// the real buttons, and the watch the program itself uses to see the race start, end and close.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/AutoplayBot.h"
#include "app/RaceWatch.h"
#include "content/Content.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/GameProgressManager.h"
#include "vines/VineController.h"

namespace munch::bench {

inline constexpr double kFrame = 1.0 / 60.0;

class HeadlessRace {
public:
    explicit HeadlessRace(uint32_t seed) : engine_(Config(seed)) {
        if (const auto error = RegisterContent(engine_, ContentOptions{MUNCH_SOURCE_ASSETS})) {
            std::fprintf(stderr, "bench: %s\n", error->Message().c_str());
            std::exit(2);
        }
        engine_.SetSceneLoadedHook([this](Scene& scene) {
            conveyors_.clear();
            if (scene.buildIndex() == kRaceScene)
                watch_ = &scene.CreateObject("RaceWatch").AddComponent<RaceWatch>();
        });
    }
    ~HeadlessRace() { engine_.SetSceneLoadedHook({}); }

    Engine& engine() { return engine_; }
    RaceWatch* watch() const { return watch_.Get(); }

    // The default race: level 1 every time, whatever the last race's win stored.
    void Load() {
        GameProgressManager::currentLevel(0);
        LoadScene(kRaceScene);
    }
    // Any scene by build index, loaded at the start of the next frame.
    void LoadScene(int buildIndex) {
        watch_ = nullptr;
        engine_.scenes().LoadScene(buildIndex);
    }
    // The race at `level` (counted from 0), unlocked and run until every conveyor moves.
    void StartRace(int level) {
        GameProgressManager::unlockedLevel(level);
        GameProgressManager::currentLevel(level);
        LoadScene(kRaceScene);
        for (int i = 0; i < 60 * 60 && !Running(); ++i) Frame();
    }
    // One frame of the program's headless loop: the engine's step, then the bot.
    void Frame() {
        engine_.Step(kFrame);
        bot_.AfterFrame(engine_);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Every conveyor runs: the countdown is over.
    bool Running() {
        if (!watch_ || watch_->ended()) return false;
        if (conveyors_.empty())
            for (VineController* c : engine_.scenes().FindObjectsOfType<VineController>())
                conveyors_.emplace_back(c);
        if (conveyors_.empty()) return false;
        for (const Ref<VineController>& c : conveyors_)
            if (!c || !c->countdownHasEnded) return false;
        return true;
    }
    // Loads the race and runs it until every conveyor moves.
    void LoadAndRunPastCountdown() {
        Load();
        for (int i = 0; i < 60 * 60 && !Running(); ++i) Frame();
    }
    // The race is over and the overlay has opened on the podium.
    bool Closed() const { return watch_ && watch_->ended() && watch_->overlayOpen(); }

private:
    static EngineConfig Config(uint32_t seed) {
        EngineConfig config;
        config.seed = seed;  // no data directory: the store stays in memory
        return config;
    }

    Engine engine_;
    AutoplayBot bot_;
    Ref<RaceWatch> watch_;
    std::vector<Ref<VineController>> conveyors_;
};

inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t i =
        std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// One line of the summary table scripts/bench prints: BUDGET|name|measured|aim|pass.
inline void PrintBudget(const std::string& name, const std::string& measured, const std::string& aim,
                        bool ok) {
    std::printf("BUDGET|%s|%s|%s|%s\n", name.c_str(), measured.c_str(), aim.c_str(), ok ? "pass" : "FAIL");
    std::fflush(stdout);
}

inline double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace munch::bench
