// The frame loop's list: order, idle components, and changes made by the calls themselves, over a list
// long enough to span several words of its bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LifecycleLog.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

namespace munch {
namespace {

// The calls in the order they happened, in the log the lifecycle tests share.
std::vector<std::string>& Calls() {
    return test::Log();
}

class Ticker : public Component {
    MUNCH_COMPONENT(Ticker)
public:
    std::string tag;
    explicit Ticker(std::string t = "") : tag(std::move(t)) {}
    void OnFirstFrame() override { Calls().push_back(tag + ".first"); }
    void OnFrame() override { Calls().push_back(tag); }
};

// Changes the list from inside its own frame call, once armed.
class Switcher : public Component {
    MUNCH_COMPONENT(Switcher)
public:
    bool armed = false;
    std::vector<Ticker*> wake, idle;
    SceneObject* hide = nullptr;
    std::vector<ParticleEffect*> play, stop;
    void OnFrame() override {
        Calls().push_back("switch");
        if (!armed) return;
        armed = false;
        for (Ticker* t : wake) t->SetFrameIdle(false);
        for (Ticker* t : idle) t->SetFrameIdle(true);
        if (hide) hide->SetActive(false);
        for (ParticleEffect* fx : play) fx->Play();
        for (ParticleEffect* fx : stop) fx->Stop();
        Engine::Get().scenes().activeScene()->CreateObject("Late").AddComponent<Ticker>("late");
    }
};

// Makes another component live from its own first-frame call.
class Spawner : public Component {
    MUNCH_COMPONENT(Spawner)
public:
    void OnFirstFrame() override {
        Calls().push_back("spawner.first");
        Engine::Get().scenes().activeScene()->CreateObject("Child").AddComponent<Ticker>("child");
    }
};

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override { Calls().clear(); }
    std::vector<std::string> Frame() {
        Calls().clear();
        engine.Step(1.0 / 60);
        return Calls();
    }
    Engine engine;
};

TEST_F(FrameLoopTest, CallsMadeFromTheLoopTakeEffectWhereTheirTargetsStandInTheOrder) {
    // Slots 0 to 150 in activation order, the switcher at 70; only a few tickers want frame calls.
    constexpr int kSlots = 151;
    constexpr int kSwitcherSlot = 70;
    const std::vector<int> busy = {0, 63, 64, 127, 128, 150};
    std::vector<Ticker*> tickers(kSlots, nullptr);
    Switcher* switcher = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        for (int slot = 0; slot < kSlots; ++slot) {
            SceneObject& o = s.CreateObject("O" + std::to_string(slot));
            if (slot == kSwitcherSlot) {
                switcher = &o.AddComponent<Switcher>();
                continue;
            }
            tickers[slot] = &o.AddComponent<Ticker>("t" + std::to_string(slot));
        }
    });
    engine.Step(1.0 / 60);  // every first frame
    for (int slot = 0; slot < kSlots; ++slot)
        if (tickers[slot] && std::find(busy.begin(), busy.end(), slot) == busy.end())
            tickers[slot]->SetFrameIdle(true);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"t0", "t63", "t64", "switch", "t127", "t128", "t150"}));

    // Woken before the switcher: from the next frame on. Woken after it, in its own word or a later one:
    // this frame. Idled or hidden after it: not this frame. Made live now: first frame next frame.
    switcher->armed = true;
    switcher->wake = {tickers[10], tickers[100], tickers[140]};
    switcher->idle = {tickers[127]};
    switcher->hide = &tickers[128]->sceneObject();
    EXPECT_EQ(Frame(), (std::vector<std::string>{"t0", "t63", "t64", "switch", "t100", "t140", "t150"}));
    EXPECT_EQ(Frame(), (std::vector<std::string>{"late.first", "t0", "t10", "t63", "t64", "switch", "t100",
                                                 "t140", "t150", "late"}));

    // Shown again, it joins at the end of the order.
    tickers[128]->sceneObject().SetActive(true);
    EXPECT_EQ(Frame(), (std::vector<std::string>{"t0", "t10", "t63", "t64", "switch", "t100", "t140", "t150",
                                                 "late", "t128"}));
    EXPECT_EQ(engine.liveComponentCount(), static_cast<std::size_t>(kSlots + 1));
}

TEST_F(FrameLoopTest, AnEffectPlayedFromTheLoopCountsGameTimeFromItsPlayWhereverItStands) {
    ParticleEffect* earlier = nullptr;
    ParticleEffect* later = nullptr;
    Switcher* switcher = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        earlier = &s.CreateObject("Earlier").AddComponent<ParticleEffect>();
        earlier->SetLoop(true);
        // Idle effects between, so that the three sit in different words of the list.
        for (int i = 0; i < 70; ++i) s.CreateObject("Idle").AddComponent<ParticleEffect>();
        switcher = &s.CreateObject("Switcher").AddComponent<Switcher>();
        for (int i = 0; i < 70; ++i) s.CreateObject("Idle").AddComponent<ParticleEffect>();
        later = &s.CreateObject("Later").AddComponent<ParticleEffect>();
        later->SetLoop(true);
        later->SetSimulationSpeed(2.0f);
    });
    engine.Step(1.0 / 60);
    switcher->armed = true;
    switcher->play = {earlier, later};
    engine.Step(1.0 / 60);
    const double step = static_cast<double>(static_cast<float>(1.0 / 60));
    // Before or after the switcher in the order, a play made during a frame starts at that frame's
    // game time.
    EXPECT_EQ(earlier->elapsed(), 0.0f);
    EXPECT_EQ(later->elapsed(), 0.0f);
    engine.Step(1.0 / 60);
    EXPECT_FLOAT_EQ(earlier->elapsed(), static_cast<float>(step));
    EXPECT_FLOAT_EQ(later->elapsed(), static_cast<float>(step * 2.0));
    EXPECT_TRUE(earlier->isPlaying());
    EXPECT_TRUE(later->isPlaying());
}

TEST_F(FrameLoopTest, ALongListOfEffectsKeepsTheOrderAndAdvancesEachPlayingEffectOnce) {
    // Tens of thousands of slots, as a race of many hamsters has: words holding nothing but playing
    // effects, and a few words where tickers and the switcher sit among them.
    constexpr int kSlots = 70000;
    constexpr int kSwitcherSlot = 2500;
    const std::vector<int> tickerSlots = {0, 700, 1401, 4095, 4096, 69999};
    enum class Fate { PlaysOn, NeverPlays, PlayedBySwitcher, StoppedBySwitcher };
    struct Effect {
        int slot;
        Fate fate;
    };
    // Every other effect plays from the start. The switcher's plays and stops take effect at once,
    // wherever the effect stands in the order.
    const std::vector<Effect> special = {
        {100, Fate::PlayedBySwitcher},    // before the switcher
        {2600, Fate::PlayedBySwitcher},   // after it, in a word of effects only
        {2501, Fate::StoppedBySwitcher},  // right after it, in its own word
        {4000, Fate::StoppedBySwitcher},  // in a later word of effects only
        {5000, Fate::NeverPlays},        {66000, Fate::PlayedBySwitcher},  // far after it
    };
    auto fateOf = [&](int slot) {
        for (const Effect& e : special)
            if (e.slot == slot) return e.fate;
        return Fate::PlaysOn;
    };
    std::vector<ParticleEffect*> effects(kSlots, nullptr);
    Switcher* switcher = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        for (int slot = 0; slot < kSlots; ++slot) {
            SceneObject& o = s.CreateObject("O");
            if (slot == kSwitcherSlot) {
                switcher = &o.AddComponent<Switcher>();
            } else if (std::find(tickerSlots.begin(), tickerSlots.end(), slot) != tickerSlots.end()) {
                o.AddComponent<Ticker>("t" + std::to_string(slot));
            } else {
                ParticleEffect& fx = o.AddComponent<ParticleEffect>();
                fx.SetLoop(true);
                const Fate fate = fateOf(slot);
                fx.playOnActivate = fate == Fate::PlaysOn || fate == Fate::StoppedBySwitcher;
                effects[static_cast<std::size_t>(slot)] = &fx;
            }
        }
        s.CreateObject("Spawner").AddComponent<Spawner>();
    });
    const std::vector<std::string> frameCalls = {"t0", "t700", "t1401", "switch", "t4095", "t4096", "t69999"};
    std::vector<std::string> expected = {"t0.first",    "t700.first",   "t1401.first",  "t4095.first",
                                         "t4096.first", "t69999.first", "spawner.first"};
    expected.insert(expected.end(), frameCalls.begin(), frameCalls.end());
    EXPECT_EQ(Frame(), expected);
    // Made live in a first-frame call: its own first frame comes next frame, before the frame calls.
    expected = {"child.first"};
    expected.insert(expected.end(), frameCalls.begin(), frameCalls.end());
    expected.push_back("child");
    EXPECT_EQ(Frame(), expected);

    switcher->armed = true;
    for (const Effect& e : special) {
        if (e.fate == Fate::PlayedBySwitcher)
            switcher->play.push_back(effects[static_cast<std::size_t>(e.slot)]);
        if (e.fate == Fate::StoppedBySwitcher)
            switcher->stop.push_back(effects[static_cast<std::size_t>(e.slot)]);
    }
    expected = frameCalls;
    expected.push_back("child");
    EXPECT_EQ(Frame(), expected);

    // The effect time is the game time since the play.
    const double step = static_cast<double>(static_cast<float>(1.0 / 60));
    const double threeFrames = step + step + step;
    for (int slot = 0; slot < kSlots; ++slot) {
        const ParticleEffect* fx = effects[static_cast<std::size_t>(slot)];
        if (!fx) continue;
        const Fate fate = fateOf(slot);
        const bool playing = fate == Fate::PlaysOn || fate == Fate::PlayedBySwitcher;
        const double elapsed = fate == Fate::PlaysOn ? threeFrames : 0.0;
        ASSERT_EQ(fx->isPlaying(), playing) << "slot " << slot;
        ASSERT_EQ(fx->elapsed(), static_cast<float>(elapsed)) << "slot " << slot;
    }
}

}  // namespace
}  // namespace munch
