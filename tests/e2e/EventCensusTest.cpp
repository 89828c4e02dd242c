// Class-wide events across scene loads: every component that subscribes on activation must take its
// entry back when its scene goes, or the lists grow with every race of a long session.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "app/SessionBot.h"
#include "content/Content.h"
#include "platform/ClassEvent.h"
#include "platform/Engine.h"
#include "platform/Scene.h"

using namespace munch;

namespace {

// A class-wide event is a constant-initialised static, whatever its payload.
constinit ClassEvent<int, const std::string&> probe{"EventCensusTest.probe"};
static_assert(std::atomic<detail::ClassWideLink*>::is_always_lock_free);

struct Listener : Component {
    MUNCH_COMPONENT(Listener)
    void Hear(int, const std::string&) {}
};

constexpr double kFrame = 1.0 / 60.0;
constexpr int kFrameLimit = 60 * 60 * 30;

TEST(EventCensus, EveryRaceOfALevelEndsWithTheSameClassWideEntries) {
    EngineConfig config;
    config.seed = 7;
    Engine engine(config);
    ASSERT_FALSE(RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS}));

    // Sitting out every other race makes each level come round twice: once through retry, once
    // through the next-level button or the menu, so each way into a race is compared with another.
    SessionBot::Policy policy;
    policy.plays = [](int number) { return number % 2 == 0; };
    SessionBot bot(policy);
    bot.Attach(engine);
    engine.scenes().LoadScene(kSplashScene);
    constexpr std::size_t kRaces = 6;
    for (int frame = 0; frame < kFrameLimit && bot.races().size() < kRaces; ++frame) {
        engine.Step(kFrame);
        bot.AfterFrame(engine);
    }
    bot.Detach(engine);
    ASSERT_EQ(bot.races().size(), kRaces);

    std::map<int, std::size_t> firstByLevel;
    std::map<int, int> racesByLevel;
    for (const SessionRace& race : bot.races()) {
        SCOPED_TRACE("race " + std::to_string(race.number) + ", level " + std::to_string(race.level) + ", " +
                     race.choice);
        EXPECT_GT(race.classEventEntries, 0u);
        const auto [first, isNew] = firstByLevel.emplace(race.level, race.classEventEntries);
        EXPECT_EQ(race.classEventEntries, first->second);
        ++racesByLevel[race.level];
    }
    for (const auto& [level, count] : racesByLevel) EXPECT_EQ(count, 2) << "level " << level;
    // The census counted from the lists themselves.
    EXPECT_EQ(bot.races().back().classEventEntries, ClassEventCensus::TotalEntries());
}

TEST(EventCensus, AnEventJoinsTheCensusOnItsFirstSubscriptionAndOnlyOnce) {
    Engine engine;
    Listener& a = engine.scenes().templates().CreateObject("a").AddComponent<Listener>();
    const auto listed = [] {
        int times = 0;
        std::size_t entries = 0;
        ClassEventCensus::ForEach([&](const char* name, std::size_t n) {
            if (std::string(name) == probe.name()) {
                ++times;
                entries = n;
            }
        });
        return std::make_pair(times, entries);
    };
    EXPECT_EQ(listed(), std::make_pair(0, std::size_t{0}));
    const std::size_t before = ClassEventCensus::TotalEntries();
    probe.Subscribe(&a, &Listener::Hear);
    probe.Subscribe(&a, &Listener::Hear);
    EXPECT_EQ(listed(), std::make_pair(1, std::size_t{2}));
    EXPECT_EQ(ClassEventCensus::TotalEntries(), before + 2);
    probe.Unsubscribe(&a, &Listener::Hear);
    probe.Unsubscribe(&a, &Listener::Hear);
    EXPECT_EQ(listed(), std::make_pair(1, std::size_t{0}));
    EXPECT_EQ(ClassEventCensus::TotalEntries(), before);
}

}  // namespace
