// The mix of a whole session as a player hears it: the splash, the menu music, a race with its
// bites, boosts, stuns and music, and the ceremony, mixed frame by frame through the mixer's core
// exactly as the device thread would take them. Nothing of it may reach the edge of the range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/SessionBot.h"
#include "backend/sdl/AudioMixer.h"
#include "content/Content.h"
#include "hamsters/EatController.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/GameProgressManager.h"

namespace munch {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kRate = 44100;
constexpr std::size_t kFramesPerStep = kRate / 60;

// Counts every bite of the race, so the mix is known to hold them.
class BiteCount : public Component {
    MUNCH_COMPONENT(BiteCount)
public:
    int bites = 0;
    int boosts = 0;
    int stuns = 0;
    void OnActivate() override { EatController::OnEatEvent.Subscribe(this, &BiteCount::OnEat); }
    void OnDeactivate() override { EatController::OnEatEvent.Unsubscribe(this, &BiteCount::OnEat); }
    void OnEat(Character*, FoodAttributes food) {
        ++bites;
        if (food.foodEffectDuration > 0.0f) (food.animSpeedModifier > 1.0f ? boosts : stuns)++;
    }
};

struct SessionMix {
    float peak = 0.0f;
    int nearFull = 0;  // samples at 0.98 or above
    std::size_t samples = 0;
    int bites = 0, boosts = 0, stuns = 0;
    bool raced = false;
};

SessionMix MixOneRace(int32_t levelIndex, uint32_t seed) {
    SessionMix out;
    EngineConfig config;
    config.seed = seed;
    Engine engine(config);
    if (const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS})) {
        ADD_FAILURE() << error->Message();
        return out;
    }
    GameProgressManager::currentLevel(levelIndex);
    Ref<BiteCount> count;
    SessionBot bot;
    bot.Attach(engine, [&count](Scene& scene) {
        if (scene.buildIndex() == kRaceScene)
            count = &scene.CreateObject("BiteCount").AddComponent<BiteCount>();
    });
    engine.scenes().LoadScene(kSplashScene);

    MixCore core(kRate);
    std::vector<SoundSource*> scratch;
    std::vector<MixInput> inputs;
    std::vector<std::shared_ptr<const std::vector<float>>> clips;
    std::vector<float> block(2 * kFramesPerStep);
    for (int frame = 0; frame < 60 * 120 && bot.races().empty(); ++frame) {
        engine.Step(kFrame);
        bot.AfterFrame(engine);
        GatherMixInputs(engine.scenes(), scratch, inputs, clips);
        core.SetInputs(inputs.data(), inputs.size());
        core.Mix(block.data(), kFramesPerStep);
        for (std::size_t f = 0; f < kFramesPerStep; ++f) {
            const float s = std::fabs(block[2 * f]);
            out.peak = std::max(out.peak, s);
            if (s >= 0.98f) ++out.nearFull;
        }
        out.samples += kFramesPerStep;
        if (count) out.bites = count->bites, out.boosts = count->boosts, out.stuns = count->stuns;
    }
    out.raced = !bot.races().empty();
    bot.Detach(engine);
    return out;
}

TEST(RaceMixTest, ARaceWithItsBitesBoostsStunsAndMusicNeverReachesFullScale) {
    struct Case {
        const char* what;
        int32_t levelIndex;
        uint32_t seed;
    };
    // The first level, all plain bites; the fourth and the tenth, with boosts and stuns among them.
    const Case cases[] = {{"level 1", 0, 1}, {"level 4", 3, 7}, {"level 10", 9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SessionMix mix = MixOneRace(c.levelIndex, c.seed);
        ASSERT_TRUE(mix.raced) << "the race never reached its end panel";
        EXPECT_GT(mix.bites, 10);
        std::printf(
            "[ mix      ] %s: %zu samples, %d bites (%d boosts, %d stuns), peak %.4f, %d samples >= 0.98\n",
            c.what, mix.samples, mix.bites, mix.boosts, mix.stuns, static_cast<double>(mix.peak),
            mix.nearFull);
        EXPECT_LT(mix.peak, 0.98f);
        EXPECT_EQ(mix.nearFull, 0);
        // Loud enough to be a game: the limiter holds the mix, it does not smother it.
        EXPECT_GT(mix.peak, 0.5f);
    }
}

}  // namespace
}  // namespace munch
