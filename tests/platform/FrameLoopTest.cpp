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
    std::vector<ParticleEffect*> play;
    void OnFrame() override {
        Calls().push_back("switch");
        if (!armed) return;
        armed = false;
        for (Ticker* t : wake) t->SetFrameIdle(false);
        for (Ticker* t : idle) t->SetFrameIdle(true);
        if (hide) hide->SetActive(false);
        for (ParticleEffect* fx : play) fx->Play();
        Engine::Get().scenes().activeScene()->CreateObject("Late").AddComponent<Ticker>("late");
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

TEST_F(FrameLoopTest, AnEffectPlayedFromTheLoopAdvancesThisFrameOnlyIfItComesLater) {
    ParticleEffect* earlier = nullptr;
    ParticleEffect* later = nullptr;
    Switcher* switcher = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        earlier = &s.CreateObject("Earlier").AddComponent<ParticleEffect>();
        earlier->loop = true;
        // Idle effects between, so that the three sit in different words of the list.
        for (int i = 0; i < 70; ++i) s.CreateObject("Idle").AddComponent<ParticleEffect>();
        switcher = &s.CreateObject("Switcher").AddComponent<Switcher>();
        for (int i = 0; i < 70; ++i) s.CreateObject("Idle").AddComponent<ParticleEffect>();
        later = &s.CreateObject("Later").AddComponent<ParticleEffect>();
        later->loop = true;
        later->simulationSpeed = 2.0f;
    });
    engine.Step(1.0 / 60);
    switcher->armed = true;
    switcher->play = {earlier, later};
    engine.Step(1.0 / 60);
    const double step = static_cast<double>(static_cast<float>(1.0 / 60));
    EXPECT_EQ(earlier->elapsed(), 0.0f);
    EXPECT_EQ(later->elapsed(), static_cast<float>(step * 2.0));
    engine.Step(1.0 / 60);
    EXPECT_EQ(earlier->elapsed(), static_cast<float>(step));
    EXPECT_EQ(later->elapsed(), static_cast<float>(step * 2.0 + step * 2.0));
    EXPECT_TRUE(earlier->isPlaying());
    EXPECT_TRUE(later->isPlaying());
}

}  // namespace
}  // namespace munch
