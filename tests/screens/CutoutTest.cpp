/*
 * Builds a small overlay in an engine of its own for each test, calls its manager or one hole, and
 * steps the game clock to see when holes reach their sizes and follow-ups run. Expected times come
 * from the transition time given to a hole: a close takes it once, an opening three times. The
 * race-end test adds a component that logs events with their times, and the last two tests compare
 * the cover and the hole with the screen. Pointers into the overlay belong to the scene, so they
 * are used only while the engine lives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "race/EventManager.h"
#include "screens/CutoutHole_UITransition.h"
#include "screens/CutoutMaskUI_Background.h"
#include "screens/CutoutMaskUI_Manager.h"

using namespace munch;

namespace {

// What a test waits for is noticed after a whole step, so most time checks allow one frame; the
// extra one percent absorbs rounding.
constexpr double kFrame = 1.0 / 60.0;

// Listens to the overlay's and the event manager's race-end events and notes when they came.
class Witness : public Component {
    MUNCH_COMPONENT(Witness)
public:
    // Must be set before the first event arrives, since Note uses it unchecked.
    std::vector<std::string>* log = nullptr;
    void Note(const char* what) { log->push_back(std::string(what) + "@" + std::to_string(Time::time())); }
    void OnActivate() override {
        // Two classes raise an event of the same name, so each gets its own handler and label;
        // otherwise the log could not show which came first.
        CutoutMaskUI_Manager::OnGameEndBoosterEnd.Subscribe(this, &Witness::Overlay);
        EventManager::OnGameEndBoosterEnd.Subscribe(this, &Witness::Manager);
        CutoutMaskUI_Manager::OnWinnerBoosterEndDelayDone.Subscribe(this, &Witness::DelayDone);
    }
    // The events are static members and outlive the scene, so a subscription left behind would
    // point at a destroyed component in a later test.
    void OnDeactivate() override {
        CutoutMaskUI_Manager::OnGameEndBoosterEnd.Unsubscribe(this, &Witness::Overlay);
        EventManager::OnGameEndBoosterEnd.Unsubscribe(this, &Witness::Manager);
        CutoutMaskUI_Manager::OnWinnerBoosterEndDelayDone.Unsubscribe(this, &Witness::DelayDone);
    }
    void Overlay() { Note("overlay"); }
    void Manager() { Note("manager"); }
    void DelayDone() { Note("delay"); }
};

struct Overlay {
    CutoutMaskUI_Manager* manager = nullptr;
    std::vector<CutoutHole_UITransition*> holes;
};

// Holes are added in the order of `times`, so times[0] belongs to hole 0, the one whose tween
// decides when a follow-up runs. An empty list gives a manager without holes.
Overlay BuildOverlay(Scene& s, const std::vector<float>& times) {
    Overlay o;
    auto& root = s.CreateObject("Overlay");
    root.AddComponent<Canvas>();
    o.manager = &root.AddComponent<CutoutMaskUI_Manager>();
    for (float t : times) {
        auto& holeObj = root.CreateChild("Hole");
        holeObj.AddComponent<UIRect>();
        auto& hole = holeObj.AddComponent<CutoutHole_UITransition>();
        hole.transitionTime = t;
        o.manager->cutouts.emplace_back(&hole);
        o.holes.push_back(&hole);
    }
    return o;
}

Vec2 SizeOf(CutoutHole_UITransition* h) {
    return h->GetComponent<UIRect>()->sizeDelta;
}

// Steps until `done` or `limit` seconds; returns the game time it became true.
template <class F>
double RunUntil(Engine& e, F done, double limit = 10.0) {
    while (!done() && Time::time() < limit) e.Step(kFrame);
    // The limit is compared with the game clock itself, not with the time since the call. A
    // timeout also returns normally, so the caller's own check has to catch it.
    return Time::time();
}

TEST(CutoutTest, HoleClosesInItsTimeAndOpensInThreeTimesIt) {
    Engine engine;
    Overlay o;
    engine.scenes().OpenScene([&](Scene& s) { o = BuildOverlay(s, {0.5f}); });
    o.holes[0]->SetOpen();
    bool closed = false, opened = false;
    const double start = Time::time();
    o.manager->OnCloseAction([&] { closed = true; });
    EXPECT_NEAR(RunUntil(engine, [&] { return closed; }) - start, 0.5, kFrame * 1.01);
    EXPECT_EQ(SizeOf(o.holes[0]), Vec2(0.0f));
    const double openStart = Time::time();
    o.manager->OnOpenAction([&] { opened = true; });
    EXPECT_NEAR(RunUntil(engine, [&] { return opened; }) - openStart, 1.5, kFrame * 1.01);
    EXPECT_EQ(SizeOf(o.holes[0]), o.holes[0]->OpenSizeOnScreen());
}

TEST(CutoutTest, FollowUpRunsOnceOnHoleZeroWhateverTheOthersTake) {
    Engine engine;
    Overlay o;
    engine.scenes().OpenScene([&](Scene& s) { o = BuildOverlay(s, {0.5f, 0.2f, 1.0f}); });
    o.manager->SetClose();
    int calls = 0;
    double at = 0;
    o.manager->OnOpenAction([&] {
        ++calls;
        at = Time::time();
    });
    // Five seconds outlast the 3 s of hole 2, so a follow-up run once per hole would show up in
    // `calls`.
    engine.StepSeconds(5.0);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(at, 1.5, kFrame * 1.01) << "hole 0 opens in 1.5 s; hole 2 takes 3 s";
}

TEST(CutoutTest, TwoQuickClosesEachRunTheirOwnFollowUpOnce) {
    Engine engine;
    Overlay o;
    engine.scenes().OpenScene([&](Scene& s) { o = BuildOverlay(s, {0.5f}); });
    o.manager->SetOpen();
    std::vector<double> first, second;
    o.manager->OnCloseAction([&] { first.push_back(Time::time()); });
    // Six frames are 0.1 s, so the second close starts with 0.4 s of the first still to go. The
    // follow-ups are due 0.5 s and 0.6 s after the first call, hence the gap of six frames below.
    engine.StepFrames(6);
    o.manager->OnCloseAction([&] { second.push_back(Time::time()); });
    engine.StepSeconds(2.0);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NEAR(second[0] - first[0], 6 * kFrame, 1e-6);
}

// A close while the overlay is still opening runs beside the opening: the opening is not stopped,
// the follow-up runs once, when hole 0's own close completes (its time after the call, not after the
// opening), and the hole is shut at that moment; the opening, still running, then takes the hole on
// to its open size in its own time.
TEST(CutoutTest, ACloseDuringTheOpeningRunsBesideItAndFollowsUpWhenItsOwnTweenEnds) {
    Engine engine;
    Overlay o;
    engine.scenes().OpenScene([&](Scene& s) { o = BuildOverlay(s, {0.5f}); });
    o.manager->SetClose();
    const double openStart = Time::time();
    bool opened = false;
    o.manager->OnOpenAction([&] { opened = true; });
    // The opening runs from 0 to 1.5 s. The close starts at 0.3 s and ends at about 0.8 s, well
    // inside it; the two size checks prove that the hole really is part-way.
    engine.StepSeconds(0.3);
    ASSERT_GT(SizeOf(o.holes[0]).x, 0.0f);
    ASSERT_LT(SizeOf(o.holes[0]).x, o.holes[0]->OpenSizeOnScreen().x);

    std::vector<double> closedAt;
    const double closeStart = Time::time();
    o.manager->OnCloseAction([&] { closedAt.push_back(Time::time()); });
    RunUntil(engine, [&] { return !closedAt.empty(); });
    ASSERT_EQ(closedAt.size(), 1u);
    EXPECT_NEAR(closedAt[0] - closeStart, 0.5, kFrame * 1.01);
    // The size is read after the whole step, so zero also means that the running opening did not
    // overwrite the close's last value in that step.
    EXPECT_EQ(SizeOf(o.holes[0]), Vec2(0.0f)) << "shut when the follow-up runs";
    EXPECT_FALSE(opened);

    const double done = RunUntil(engine, [&] { return opened; });
    EXPECT_NEAR(done - openStart, 1.5, kFrame * 1.01) << "the opening was not stopped";
    EXPECT_EQ(SizeOf(o.holes[0]), o.holes[0]->OpenSizeOnScreen());
    EXPECT_EQ(closedAt.size(), 1u);
}

TEST(CutoutTest, EmptyOverlayStillRunsTheFollowUp) {
    Engine engine;
    Overlay o;
    engine.scenes().OpenScene([&](Scene& s) { o = BuildOverlay(s, {}); });
    int calls = 0;
    // No step follows, so the follow-up has to run inside this very call: with no hole there is no
    // tween whose end could trigger it.
    o.manager->OnCloseAction([&] { ++calls; });
    EXPECT_EQ(calls, 1) << "a scene change waiting on a closed overlay must not hang";
}

// Expected times after the event: closing starts at 1.5 s, the hole is shut at 1.5 + 0.5 = 2.0 s,
// the delay ends at 2.25 s, and the reopening, three times 0.5 s long, ends at 3.75 s.
TEST(CutoutTest, RaceEndTimelineFromAdmirationEnd) {
    Engine engine;
    Overlay o;
    std::vector<std::string> log;
    engine.scenes().OpenScene([&](Scene& s) {
        o = BuildOverlay(s, {0.5f});
        s.CreateObject("Witness").AddComponent<Witness>().log = &log;
    });
    o.manager->SetOpen();
    engine.Step(kFrame);
    const double t0 = Time::time();
    EventManager::TriggerOnAdmirationModeEnd();

    // Read before anything moves, because it serves twice: a smaller width marks the start of the
    // closing, and reaching it again marks the end of the reopening.
    const float open = o.holes[0]->OpenSizeOnScreen().x;
    RunUntil(engine, [&] { return SizeOf(o.holes[0]).x < open; });
    // The extra frame is there because a smaller width can first be seen one step after the
    // closing has started.
    EXPECT_NEAR(Time::time() - t0, 1.5 + kFrame, kFrame * 1.01) << "closing starts 1.5 s after the event";
    RunUntil(engine, [&] { return log.size() >= 3; });
    ASSERT_EQ(log.size(), 3u);
    auto when = [&](std::size_t i) { return std::stod(log[i].substr(log[i].find('@') + 1)) - t0; };
    EXPECT_EQ(log[0].substr(0, 7), "overlay");
    EXPECT_EQ(log[1].substr(0, 7), "manager") << "the overlay's event comes first, in the same step";
    EXPECT_NEAR(when(0), 2.0, kFrame * 1.01);
    EXPECT_DOUBLE_EQ(when(0), when(1));
    EXPECT_EQ(log[2].substr(0, 5), "delay");
    EXPECT_NEAR(when(2), 2.25, kFrame * 1.01);
    RunUntil(engine, [&] { return SizeOf(o.holes[0]).x >= open; });
    // Two frames are allowed here, as the delay and the reopening can each end a little late and
    // the lateness adds up.
    EXPECT_NEAR(Time::time() - t0, 3.75, 2 * kFrame * 1.01);
}

TEST(CutoutTest, BackgroundFollowsItsHoleAndInvertsTheStencil) {
    Engine engine;
    CutoutMaskUI_Background* bg = nullptr;
    UIRect* holeRect = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        Overlay o = BuildOverlay(s, {0.5f});
        holeRect = o.holes[0]->GetComponent<UIRect>();
        // The cover is a child of the hole and would move along with it. To stay put on the screen
        // it must take the opposite offset, (-120, 40).
        holeRect->anchoredPosition = {120.0f, -40.0f};
        auto& bgObj = o.holes[0]->sceneObject().CreateChild("Cover");
        bgObj.AddComponent<UIRect>();
        bg = &bgObj.AddComponent<CutoutMaskUI_Background>();
    });
    engine.Step(kFrame);
    const UIRect* own = bg->GetComponent<UIRect>();
    EXPECT_EQ(own->anchoredPosition, Vec2(-120.0f, 40.0f));
    EXPECT_EQ(bg->MaterialForRendering()->GetInt("_StencilComp"), 6);
    EXPECT_NE(bg->MaterialForRendering(), bg->MaterialForRendering()) << "a new copy at every query";
}

// Whether `r` holds the whole screen, to a hundredth of a pixel.
bool HoldsScreen(const Rect& r, Vec2 screen) {
    // An edge that falls short by 0.005 pixels passes and one short by 0.02 fails, so float
    // rounding in the layout does not count as a gap.
    return r.min.x <= 0.01f && r.min.y <= 0.01f && r.max().x >= screen.x - 0.01f &&
           r.max().y >= screen.y - 0.01f;
}

// Whether the ellipse filling `r` holds every corner of the screen.
bool EllipseHoldsCorners(const Rect& r, Vec2 screen) {
    // Measures each corner in half-axes of the ellipse; it is inside when the squares add up to 1
    // at most. A rect exactly as large as the screen fails, since its corners give 1 + 1 = 2, so
    // the hole has to be clearly larger than the screen.
    const Vec2 c = r.center(), half = r.size * 0.5f;
    // A shut hole has no extent; leaving here avoids dividing by zero.
    if (half.x <= 0.0f || half.y <= 0.0f) return false;
    for (const Vec2 corner : {Vec2(0.0f), Vec2(screen.x, 0.0f), Vec2(0.0f, screen.y), screen}) {
        const Vec2 q = (corner - c) / half;
        if (q.x * q.x + q.y * q.y > 1.0f) return false;
    }
    return true;
}

// The cover is sized in its canvas's units, which are the screen's pixels only where the canvas's
// scale is 1; and the hole opens past every corner whatever the screen's shape, also after the window
// changed size while it stood open.
TEST(CutoutTest, CoverFillsAndOpenHoleClearsEveryScreenShape) {
    // Tall, wide and nearly square shapes, since a hole that clears the corners of one shape can
    // miss those of another.
    const Vec2 screens[] = {{540, 960},   {720, 1280}, {1080, 1920}, {1080, 2340}, {1440, 3200},
                            {1536, 2048}, {960, 540},  {540, 600},   {2560, 1080}};
    for (const auto mode : {Canvas::ScreenMatchMode::MatchWidthOrHeight, Canvas::ScreenMatchMode::Expand}) {
        for (const Vec2 screen : screens) {
            SCOPED_TRACE(testing::Message()
                         << screen.x << "x" << screen.y << " mode " << static_cast<int>(mode));
            Engine engine;
            // Set before the scene opens, so that the cover meets this screen size at its
            // activation; the first check below runs without a step in between.
            engine.input().SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
            CutoutMaskUI_Background* bg = nullptr;
            CutoutHole_UITransition* hole = nullptr;
            engine.scenes().OpenScene([&](Scene& s) {
                Overlay o = BuildOverlay(s, {0.5f});
                o.manager->GetComponent<Canvas>()->screenMatchMode = mode;
                hole = o.holes[0];
                // Smaller than several of these screens, so the hole must grow beyond it there;
                // the last check before the turn treats it as a lower bound.
                hole->openSize = {1080.0f, 1080.0f};
                auto& bgObj = hole->sceneObject().CreateChild("Cover");
                bgObj.AddComponent<UIRect>();
                bg = &bgObj.AddComponent<CutoutMaskUI_Background>();
            });
            const UIRect* cover = bg->GetComponent<UIRect>();
            const UIRect* holeRect = hole->GetComponent<UIRect>();
            hole->SetClose();
            EXPECT_TRUE(HoldsScreen(cover->ScreenRect(), screen)) << "closed, from its activation on";
            hole->Open();
            engine.StepSeconds(0.3);
            EXPECT_TRUE(HoldsScreen(cover->ScreenRect(), screen)) << "while opening";
            // Together with the 0.3 s above this makes 1.8 s, past the 1.5 s that the opening
            // takes.
            engine.StepSeconds(1.5);
            EXPECT_TRUE(hole->standingOpen());
            EXPECT_TRUE(EllipseHoldsCorners(holeRect->ScreenRect(), screen)) << "open";
            EXPECT_GE(holeRect->sizeDelta.x, hole->openSize.x) << "never smaller than its own open size";

            // Turned to the other orientation while open.
            engine.input().SetScreenSize(static_cast<int>(screen.y), static_cast<int>(screen.x));
            // A single step is all the standing hole gets to fit the turned screen.
            engine.Step(kFrame);
            const Vec2 turned{screen.y, screen.x};
            EXPECT_TRUE(EllipseHoldsCorners(holeRect->ScreenRect(), turned)) << "open, turned";
            hole->Close();
            // Half of the 0.5 s close, so the cover is checked while the hole is still shrinking.
            engine.StepSeconds(0.25);
            EXPECT_TRUE(HoldsScreen(cover->ScreenRect(), turned)) << "closing, turned";
        }
    }
}

}  // namespace
