#include "app/SessionBot.h"

#include <cstdio>
#include <string>

#include "app/App.h"
#include "app/BrowserTurns.h"
#include "app/PressScript.h"
#include "app/RaceStallGuard.h"
#include "app/TraceHash.h"
#include "content/Content.h"
#include "content/ScreenKit.h"
#include "platform/ClassEvent.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "wardrobe/CoinManager.h"

namespace munch {

namespace {

constexpr double kFrame = 1.0 / 60.0;
// No scene of the game waits anything like this long for a press; past it the session has stalled.
constexpr double kStallSeconds = 15.0 * 60.0;
// Between two presses in the same scene: the first one's effect (a purchase, a price update) lands.
constexpr int kPressCooldownFrames = 6;

void PrintRace(const SessionRace& race, bool reportEvents) {
    std::printf("race %d: level %d:", race.number, race.level);
    int place = 1;
    for (const RaceWatch::Place& p : race.ranking)
        std::printf(" %d. %s %d%s", place++, p.name.c_str(), p.score, p.isPlayer ? " (you)" : "");
    std::printf(" | %s, coins %d", race.won ? "won" : "lost", race.coins);
    if (reportEvents) std::printf(" | class events %zu", race.classEventEntries);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

SessionBot::SessionBot(Policy policy) : policy_(std::move(policy)) {}

// The bot asks for the same few buttons every frame; a search of the whole scene by name each time
// would cost more than the frame. The object found is kept until the next load or its destruction, and
// so is its button: an object's components stay with it for its life and are never taken away, so its
// first button stays its first. An object that had none is asked again, in case one has been added.
Button* SessionBot::FindButton(Scene& scene, const char* name) {
    Found* slot = nullptr;
    for (Found& f : found_)
        if (f.name == name || !f.name) {
            slot = &f;
            break;
        }
    if (slot && slot->name == name && slot->load == loads_ && slot->object) {
        if (!slot->button) slot->button = slot->object->GetComponent<Button>();
        return slot->button;
    }
    SceneObject* object = scene.FindObject(name);
    Button* button = object ? object->GetComponent<Button>() : nullptr;
    if (slot && object) *slot = Found{name, object, button, loads_};
    return button;
}

void SessionBot::Attach(Engine& engine, std::function<void(Scene&)> alsoOnLoad) {
    engine.SetSceneLoadedHook([this, alsoOnLoad = std::move(alsoOnLoad)](Scene& scene) {
        ++loads_;
        cooldown_ = 0;
        purchasesThisVisit_ = 0;
        reported_ = false;
        watch_ = nullptr;
        if (scene.buildIndex() == kRaceScene)
            watch_ = &scene.CreateObject("RaceWatch").AddComponent<RaceWatch>();
        if (alsoOnLoad) alsoOnLoad(scene);
    });
}

void SessionBot::Detach(Engine& engine) {
    engine.SetSceneLoadedHook({});
}

bool SessionBot::Reachable(Engine& engine, Button* button) const {
    if (!button || !button->interactable || !button->sceneObject().activeInHierarchy()) return false;
    Vec2 centre;
    // ButtonAt also keeps to the screen: a panel still sliding in from below its edge is out of reach.
    return UiSystem::ScreenCentre(*button, centre) && engine.ui().ButtonAt(centre) == button;
}

bool SessionBot::Press(Engine& engine, Button* button) {
    if (!Reachable(engine, button) || !engine.ui().PressAt(*button)) return false;
    cooldown_ = kPressCooldownFrames;
    return true;
}

void SessionBot::AfterFrame(Engine& engine) {
    Scene* scene = engine.scenes().activeScene();
    if (!scene || pressedAtLoad_ == loads_) return;
    if (cooldown_ > 0) {
        --cooldown_;
        return;
    }
    if (scene->buildIndex() == kStartMenuScene) InMenu(engine);
    if (scene->buildIndex() == kRaceScene) InRace(engine);
}

void SessionBot::InMenu(Engine& engine) {
    Scene& scene = *engine.scenes().activeScene();
    // The button greys itself out once the purse no longer covers the next outfit.
    if (policy_.buyOutfits && purchasesThisVisit_ < policy_.maxPurchasesPerVisit) {
        Button* buy = FindButton(scene, screens::kOutfitButton);
        if (Reachable(engine, buy)) {
            if (Press(engine, buy)) {
                ++purchases_;
                ++purchasesThisVisit_;
            }
            return;
        }
    }
    if (Press(engine, FindButton(scene, screens::kStartButton))) pressedAtLoad_ = loads_;
}

void SessionBot::InRace(Engine& engine) {
    Scene& scene = *engine.scenes().activeScene();
    const int number = racesReported_ + (reported_ ? 0 : 1);
    if (!reported_ && (!policy_.plays || policy_.plays(number))) racer_.AfterFrame(engine);

    // The race is over for the bot once the end panel is up and its buttons take touches.
    Button* retry = FindButton(scene, screens::kRetryButton);
    if (!Reachable(engine, retry)) return;
    Button* next = FindButton(scene, screens::kNextLevelButton);
    if (!reported_) {
        SessionRace race;
        race.number = number;
        if (watch_) {
            race.level = watch_->levelNumber;
            race.ranking = watch_->ranking;
            race.won = !race.ranking.empty() && race.ranking.front().isPlayer;
        }
        race.coins = CoinManager::coinCount();
        race.classEventEntries = ClassEventCensus::TotalEntries();
        const bool shop = policy_.menuEvery > 0 && race.number % policy_.menuEvery == 0;
        race.choice = shop ? "menu" : Reachable(engine, next) ? "next" : "retry";
        if (policy_.keepRaces > 0 && races_.size() >= policy_.keepRaces)
            races_.erase(races_.begin(), races_.end() - static_cast<std::ptrdiff_t>(policy_.keepRaces - 1));
        races_.push_back(race);
        ++racesReported_;
        reported_ = true;
        if (onRaceEnd) onRaceEnd(races_.back());
    }
    const std::string& choice = races_.back().choice;
    Button* target = choice == "menu"   ? FindButton(scene, screens::kMenuButton)
                     : choice == "next" ? next
                                        : retry;
    if (Press(engine, target)) pressedAtLoad_ = loads_;
}

int RunSession(Engine& engine, const AppOptions& options, StoreProblemReporter& problems, TraceHash& trace) {
    SessionBot::Policy policy;
    policy.keepRaces = 8;
    SessionBot bot(policy);
    bool stop = false;
    bot.onRaceEnd = [&](const SessionRace& race) {
        PrintRace(race, options.reportEvents);
        if (race.number >= options.races) stop = true;
    };
    bot.Attach(engine);
    engine.scenes().LoadScene(kSplashScene);
    PressScript presses(options.presses);
    double lastProgress = engine.time().gameTime;
    int seen = 0;
    int32_t frames = 0;
    RaceStallGuard stall;
    BrowserTurns turns;
    while (!stop) {
        engine.Step(kFrame);
        trace.AfterFrame(engine);
        turns.AfterFrame();
        problems.ReportNew(engine);
        if (stop || FrameLimitReached(engine, options, frames)) break;
        bot.AfterFrame(engine);
        presses.AfterFrame(engine);
        if (QuitBy(engine)) break;
        if (const std::string stalled = stall.AfterFrame(engine); !stalled.empty()) {
            std::fprintf(stderr, "munch-lanes: race %d: %s\n", seen + 1, stalled.c_str());
            bot.Detach(engine);
            return 3;
        }
        if (bot.racesReported() != seen) {
            seen = bot.racesReported();
            lastProgress = engine.time().gameTime;
        }
        if (engine.time().gameTime - lastProgress > kStallSeconds) {
            std::fprintf(stderr, "munch-lanes: race %d on %s: no end panel after %.0f s\n", seen + 1,
                         CurrentLevelFile(engine).c_str(), kStallSeconds);
            bot.Detach(engine);
            return 3;
        }
    }
    bot.Detach(engine);
    return 0;
}

}  // namespace munch
