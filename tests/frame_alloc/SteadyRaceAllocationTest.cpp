// A race in its steady state allocates nothing per frame: the real race scene, headless, with the
// autoplay bot pressing the real buttons, counted over a thousand frames once the countdown is over.
// Counted is every frame in which the conveyors run, the leaves are swept against the mouths, the
// animations, tweens and sequences advance and the bot judges the lanes: the bot's presses, the bites
// with their coins and the glows flying into the eaters included. Set aside are only the frames in
// which a vine loops back (it reshuffles its leaves).
// This program replaces the global operator new with the platform suite's counting one.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/AutoplayBot.h"
#include "app/RaceWatch.h"
#include "content/Content.h"
#include "hamsters/EatController.h"
#include "platform/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/Object.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "platform/Sequence.h"
#include "race/GameProgressManager.h"
#include "vines/Vine.h"
#include "vines/VineController.h"

using namespace munch;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kCountedFrames = 1000;
struct Counted {
    std::size_t allocations = 0;   // over the frames counted
    std::size_t objectBlocks = 0;  // scene objects, components and tokens made in the frames counted
    int frames = 0;                // frames counted
    int setAside = 0;              // frames with a loop-back
    int bites = 0;                 // bites in the frames counted
    int presses = 0;               // presses the bot queued in the frames counted
    bool endedEarly = false;
};

// Counts the bites of every hamster.
class BiteProbe : public Component {
    MUNCH_COMPONENT(BiteProbe)
public:
    int bites = 0;
    void OnActivate() override { EatController::OnEatEvent.Subscribe(this, &BiteProbe::OnEat); }
    void OnDeactivate() override { EatController::OnEatEvent.Unsubscribe(this, &BiteProbe::OnEat); }
    void OnEat(Character*, FoodAttributes) { ++bites; }
};

Counted CountSteadyRace(int32_t levelIndex, uint32_t seed) {
    Counted out;
    EngineConfig config;
    config.seed = seed;
    Engine engine(config);
    const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS});
    if (error) {
        ADD_FAILURE() << error->Message();
        return out;
    }
    GameProgressManager::currentLevel(levelIndex);
    // A returning player's store: the purse is there, so the first bite updates it in place. (A brand
    // new store makes its entry on the first coin ever, once.)
    engine.prefs().SetInt("coinCount", 0);
    Ref<RaceWatch> watch;
    Ref<BiteProbe> probe;
    engine.SetSceneLoadedHook([&watch, &probe](Scene& scene) {
        if (scene.buildIndex() != kRaceScene) return;
        watch = &scene.CreateObject("RaceWatch").AddComponent<RaceWatch>();
        probe = &scene.CreateObject("BiteProbe").AddComponent<BiteProbe>();
    });
    engine.scenes().LoadScene(kRaceScene);
    AutoplayBot bot;

    std::vector<Ref<VineController>> conveyors;
    auto running = [&] {
        if (conveyors.empty())
            for (VineController* c : engine.scenes().FindObjectsOfType<VineController>())
                conveyors.emplace_back(c);
        if (conveyors.empty()) return false;
        for (const Ref<VineController>& c : conveyors)
            if (!c || !c->countdownHasEnded) return false;
        return true;
    };
    for (int i = 0; i < 60 * 30 && !running(); ++i) {
        engine.Step(kFrame);
        bot.AfterFrame(engine);
    }
    EXPECT_TRUE(running()) << "the countdown never ended";
    // A second into the race every list the frame uses has grown to its size.
    for (int i = 0; i < 60; ++i) {
        engine.Step(kFrame);
        bot.AfterFrame(engine);
    }

    std::vector<Vine*> vines;
    for (const Ref<VineController>& c : conveyors)
        for (const Ref<Vine>& v : c->spawnedVines)
            if (v) vines.push_back(v.Get());
    std::vector<float> before(vines.size());
    for (int frame = 0; frame < kCountedFrames; ++frame) {
        for (std::size_t i = 0; i < vines.size(); ++i) before[i] = vines[i]->node().localPosition().z;
        const int bites = probe ? probe->bites : 0;
        const int presses = bot.presses();
        const std::size_t blocksBefore = detail::ObjectBlocksTaken();
        test::AllocationScope scope;
        engine.Step(kFrame);
        bot.AfterFrame(engine);
        const std::size_t made = scope.count();
        const std::size_t blocks = detail::ObjectBlocksTaken() - blocksBefore;
        bool loopBack = false;
        for (std::size_t i = 0; i < vines.size(); ++i)
            if (vines[i]->node().localPosition().z < before[i]) loopBack = true;
        if (loopBack) {
            ++out.setAside;
        } else {
            ++out.frames;
            out.allocations += made;
            out.objectBlocks += blocks;
            out.bites += (probe ? probe->bites : 0) - bites;
            out.presses += bot.presses() - presses;
        }
        if (!watch || watch->ended()) {
            out.endedEarly = true;
            break;
        }
    }
    engine.SetSceneLoadedHook({});
    return out;
}

TEST(SteadyRaceAllocation, AThousandRaceFramesAllocateNothing) {
    // Sanitizer builds give every sequence its own block on purpose, so use-after-end is caught there.
    if (!detail::SequenceMemoryIsPooled()) GTEST_SKIP() << "sequence memory is not pooled in this build";
    struct Case {
        const char* what;
        int32_t levelIndex;
        uint32_t seed;
    };
    // The first level, as a new player races it; and the fourth, which has boosts and stuns as well.
    // Seeds whose races outlast the counted frames.
    const Case cases[] = {{"level 1", 0, 1}, {"level 4", 3, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Counted counted = CountSteadyRace(c.levelIndex, c.seed);
        EXPECT_FALSE(counted.endedEarly) << "the race ended within the counted frames";
        EXPECT_EQ(counted.frames + counted.setAside, kCountedFrames);
        // Loop-backs come a few times a second across four conveyors; most frames have none.
        EXPECT_GT(counted.frames, kCountedFrames / 2);
        // The counted frames have to hold the eventful moments, or they would prove little.
        EXPECT_GT(counted.bites, 0);
        EXPECT_GT(counted.presses, 0);
        EXPECT_EQ(counted.allocations, 0u) << "over " << counted.frames << " frames with " << counted.bites
                                           << " bites and " << counted.presses << " presses";
        // Scene objects come from the engine's own free lists, which the count above does not see.
        EXPECT_EQ(counted.objectBlocks, 0u)
            << "scene objects, components or tokens made in the counted frames";
    }
}

}  // namespace
