// The autoplay session: plays the whole game loop like a player, from the splash through menus and races.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/AutoplayBot.h"
#include "app/RaceWatch.h"
#include "platform/Object.h"

namespace munch {

class Engine;
class Scene;
class SceneObject;
struct AppOptions;
class StoreProblemReporter;
class TraceHash;

// What one race of a session came to, read when its end panel is up.
struct SessionRace {
    int number = 0;  // counted from 1
    int level = 0;   // counted from 1, as players count
    std::vector<RaceWatch::Place> ranking;
    bool won = false;
    int32_t coins = 0;   // the purse once the race has paid out
    std::string choice;  // the end panel's button the bot pressed: "next", "retry" or "menu"
    // Entries of the class-wide event lists while the end panel is up; the same after every race
    // unless something subscribes without unsubscribing.
    std::size_t classEventEntries = 0;
};

// It waits at the splash, buys outfits in the menu while the purse covers one (a few per visit at most),
// presses start, lets the AutoplayBot race, and at each end panel presses next level when it can and
// retry otherwise, going back to the menu every few races to shop. Every press goes through the UI's
// pointer path, and only once a touch at the button's centre would reach it, so the overlay and slides
// are respected.
class SessionBot {
public:
    struct Policy {
        // Every this many races the bot goes back to the menu instead of on.
        int menuEvery = 3;
        bool buyOutfits = true;
        // Outfits bought per visit to the menu at most, so a purse of millions does not keep the
        // session shopping instead of racing.
        int maxPurchasesPerVisit = 5;
        // How many of the latest races races() keeps; 0 keeps them all. A long session keeps a few,
        // so that its memory stays flat.
        std::size_t keepRaces = 0;
        // Whether the bot races for the player in race `number` (counted from 1); a race it sits out
        // is one the player loses.
        std::function<bool(int number)> plays;
    };

    explicit SessionBot(Policy policy);
    SessionBot() : SessionBot(Policy{}) {}

    // Installs the engine's scene-loaded hook; `alsoOnLoad` runs after the bot's own handling.
    void Attach(Engine& engine, std::function<void(Scene&)> alsoOnLoad = {});
    void Detach(Engine& engine);
    // Call after every frame. Queues at most one press, which the next frame delivers.
    void AfterFrame(Engine& engine);

    // The races so far, or the latest Policy::keepRaces of them, oldest first.
    const std::vector<SessionRace>& races() const { return races_; }
    // Every race reported so far, however many races() still holds.
    int racesReported() const { return racesReported_; }
    int purchases() const { return purchases_; }
    int loads() const { return loads_; }
    // Raised once per race, when its end panel has come up and before the bot presses on.
    std::function<void(const SessionRace&)> onRaceEnd;

private:
    Button* FindButton(Scene& scene, const char* name);
    bool Reachable(Engine& engine, Button* button) const;
    bool Press(Engine& engine, Button* button);
    void InMenu(Engine& engine);
    void InRace(Engine& engine);

    Policy policy_;
    AutoplayBot racer_;
    Ref<RaceWatch> watch_;
    std::vector<SessionRace> races_;
    int racesReported_ = 0;
    int purchases_ = 0;
    int purchasesThisVisit_ = 0;
    int loads_ = 0;
    int pressedAtLoad_ = -1;  // a press that leaves the scene waits for the next load
    int cooldown_ = 0;        // frames before the next press in the same scene
    bool reported_ = false;   // this race's line is out
    struct Found {
        const char* name = nullptr;
        Ref<SceneObject> object;
        Button* button = nullptr;  // the object's, so it lives while `object` does
        int load = -1;
    };
    Found found_[8];
};

// `--headless --autoplay` without `--race`: runs options.races races of a session, printing one line
// per race and each new problem of the preference store. Returns the program's exit code.
int RunSession(Engine& engine, const AppOptions& options, StoreProblemReporter& problems, TraceHash& trace);

}  // namespace munch
