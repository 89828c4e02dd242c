/*
 * Checks the sliding UI elements, the drawer and the canvas that persists across scene loads. The
 * two slide components behave alike but differ in method names and duration, so SlideOf maps both
 * to one interface and the typed SlideTest suite runs each slide test on both. Those tests open a
 * scene, step for a slide time and compare anchored positions with the table of sides. The drawer
 * test interrupts one move with another, and the canvas tests look at a static instance that
 * outlives single scenes and engines.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "screens/PersistingCanvas.h"
#include "screens/ScreenTestSupport.h"
#include "screens/UISlideAnimation.h"
#include "screens/UISlideAnimation_Drawer.h"
#include "screens/UISlideAnimation_Screen.h"

using namespace munch;
using namespace munch::test;

namespace {

// The resting y is not zero, so a sideways slide that loses the other coordinate, or a vertical
// one that adds the resting offset to its distance, gives a visibly wrong position.
constexpr Vec2 kRest{0.0f, 100.0f};
constexpr Vec2 kSize{600.0f, 300.0f};

// Where a 600 x 300 element resting at (0, 100) waits off a 1080 x 1920 screen; an unknown type has
// no such place, so the element stays where it rests.
struct SideCase {
    SlideType type;
    Vec2 offscreen;
    // False when the type names no side: the element then has no journey and is not deactivated by
    // SlideOut either.
    bool moves;
};
// The waiting place is the screen's size plus the element's size along the moving axis: 1080 + 600
// = 1680 sideways and 1920 + 300 = 2220 vertically. It replaces the resting coordinate on that
// axis, so the top is at 2220 and not 2320, while the other coordinate stays.
const std::vector<SideCase> kSides = {
    {SlideType::RightSlideIn, {1680.0f, 100.0f}, true}, {SlideType::LeftSlideIn, {-1680.0f, 100.0f}, true},
    {SlideType::TopSlideIn, {0.0f, 2220.0f}, true},     {SlideType::BottonSlideIn, {0.0f, -2220.0f}, true},
    {static_cast<SlideType>(7), kRest, false},
};

// The two slide components do the same moves under different names and durations.
template <class T>
struct SlideOf;
// The general template has no body, so adding a component to the typed suite without a
// specialisation here fails to compile.
template <>
struct SlideOf<UISlideAnimation> {
    static constexpr double kDuration = 0.5;
    static void In(UISlideAnimation& s) { s.Slide(); }
};
// The screen variant takes twice as long, so tests must step by kDuration and not by a fixed time.
template <>
struct SlideOf<UISlideAnimation_Screen> {
    static constexpr double kDuration = 1.0;
    static void In(UISlideAnimation_Screen& s) { s.SlideIn(); }
};

template <class T>
class SlideTest : public ::testing::Test {
protected:
    Engine engine;

    // Opens a scene with one element; it is created and activated (and so starts sliding in) at once.
    T& Open(SlideType type, bool slideOutDisable = true) {
        // The size must be set before the scene opens, because activation already computes the
        // waiting place from it.
        engine.input().SetScreenSize(1080, 1920);
        T* slide = nullptr;
        engine.scenes().OpenScene([&](Scene& s) {
            auto& o = s.CreateObject("Element");
            AddRect(o, kSize, kRest);
            // The type and the flag are set after AddComponent yet before the callback returns,
            // and the slide that begins on opening already uses them.
            slide = &o.AddComponent<T>();
            slide->slideType = type;
            slide->slideOutDisable = slideOutDisable;
        });
        return *slide;
    }
    static Vec2 Pos(T& s) { return s.template GetComponent<UIRect>()->anchoredPosition; }
    // Steps relative to the current time, so one test can open several scenes in a row on the same
    // engine, whose clock keeps running.
    void StepFor(double seconds) { StepUntil(engine, Time::time() + seconds); }
};

using SlideTypes = ::testing::Types<UISlideAnimation, UISlideAnimation_Screen>;
TYPED_TEST_SUITE(SlideTest, SlideTypes);

TYPED_TEST(SlideTest, ActivationSlidesInFromItsSideToTheRestingPositionInTheSlideTime) {
    constexpr double d = SlideOf<TypeParam>::kDuration;
    for (const SideCase& c : kSides) {
        SCOPED_TRACE(static_cast<int>(c.type));
        TypeParam& slide = this->Open(c.type);
        EXPECT_EQ(slide.origPos, kRest);
        // Checked before any frame is stepped: the element must be at its waiting place at once,
        // or it would flash at its resting position first.
        EXPECT_EQ(this->Pos(slide), c.offscreen);
        this->StepFor(d / 2);
        // For the unknown type the waiting place equals the resting one, so this check has to be
        // left out while the others hold as they are.
        if (c.moves) {
            EXPECT_NE(this->Pos(slide), kRest) << "still on its way halfway through";
        }
        this->StepFor(d / 2);
        // The comparison is exact, so the animation must finish on the target itself and not
        // merely close to it.
        EXPECT_EQ(this->Pos(slide), kRest);
    }
}

TYPED_TEST(SlideTest, SlideOutSnapsToRestThenLeavesTowardsItsSide) {
    constexpr double d = SlideOf<TypeParam>::kDuration;
    for (const bool disable : {true, false})
        for (const SideCase& c : kSides) {
            SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << " disable " << disable);
            TypeParam& slide = this->Open(c.type, disable);
            this->StepFor(d);
            UIRect& rect = *slide.template GetComponent<UIRect>();
            // Moves the element to a place that is neither its rest nor a waiting place, so the
            // snap back can only come from the remembered position.
            rect.anchoredPosition = {333.0f, -50.0f};
            slide.SlideOut();
            EXPECT_EQ(rect.anchoredPosition, kRest) << "at rest at once, wherever it was";
            this->StepFor(d);
            EXPECT_EQ(rect.anchoredPosition, c.offscreen);
            // Only a finished slide-out may deactivate it; an unknown type never slides.
            EXPECT_EQ(slide.sceneObject().activeSelf(), !(disable && c.moves));
        }
}

// On a scaled canvas the element leaves the screen by the canvas's size, not the screen's pixels: an
// element resting in the middle of a small squarish window slides all the way off on every side.
TYPED_TEST(SlideTest, ElementInTheMiddleOfAScaledCanvasLeavesTheScreenEntirely) {
    constexpr double d = SlideOf<TypeParam>::kDuration;
    for (const SideCase& c : kSides) {
        // The unknown type never leaves its place, so it cannot meet the expectation of this test.
        if (!c.moves) continue;
        SCOPED_TRACE(static_cast<int>(c.type));
        this->engine.input().SetScreenSize(540, 600);
        TypeParam* slide = nullptr;
        this->engine.scenes().OpenScene([&](Scene& s) {
            auto& root = s.CreateObject("Canvas");
            root.AddComponent<Canvas>().screenMatchMode = Canvas::ScreenMatchMode::Expand;
            auto& o = root.CreateChild("Element");
            AddRect(o, kSize, kRest);
            slide = &o.template AddComponent<TypeParam>();
            slide->slideType = c.type;
            // Keeps the object active after the slide-out, so that its screen rectangle is read
            // from a live element.
            slide->slideOutDisable = false;
        });
        this->StepFor(d);
        slide->SlideOut();
        this->StepFor(d);
        const Rect r = slide->template GetComponent<UIRect>()->ScreenRect();
        // Off means wholly beyond one edge; an element that only touches the edge counts as off.
        // The test is in pixels, after the canvas scaling, so it does not depend on which distance
        // in canvas units was used.
        const bool off = r.max().x <= 0.0f || r.min.x >= 540.0f || r.max().y <= 0.0f || r.min.y >= 600.0f;
        EXPECT_TRUE(off) << "still on the screen at (" << r.min.x << ", " << r.min.y << ") " << r.size.x
                         << " x " << r.size.y;
    }
}

TYPED_TEST(SlideTest, ReactivationAfterSlideOutSlidesInAgainToTheFirstRestingPosition) {
    constexpr double d = SlideOf<TypeParam>::kDuration;
    TypeParam& slide = this->Open(SlideType::TopSlideIn);
    this->StepFor(d);
    slide.SlideOut();
    this->StepFor(d);
    ASSERT_FALSE(slide.sceneObject().activeSelf());
    // At this moment the element still sits at its waiting place. If activation recorded the
    // resting position again it would store (0, 2220), and the element would never come back on
    // screen.
    slide.sceneObject().SetActive(true);
    EXPECT_EQ(this->Pos(slide), Vec2(0.0f, 2220.0f));
    this->StepFor(d);
    EXPECT_EQ(this->Pos(slide), kRest);
    EXPECT_EQ(slide.origPos, kRest);
}

TYPED_TEST(SlideTest, SlideOnEnableOffLeavesTheElementWhereItRests) {
    this->engine.input().SetScreenSize(1080, 1920);
    TypeParam* slide = nullptr;
    this->engine.scenes().OpenScene([&](Scene& s) {
        auto& o = s.CreateObject("Element");
        AddRect(o, kSize, kRest);
        slide = &o.template AddComponent<TypeParam>();
        slide->slideOnEnable = false;
    });
    EXPECT_EQ(this->Pos(*slide), kRest);
    SlideOf<TypeParam>::In(*slide);
    // No slide type was set, so this also fixes the default side as the right one. A direct call
    // works although sliding on activation is off.
    EXPECT_EQ(this->Pos(*slide), Vec2(1680.0f, 100.0f));
}

TEST(DrawerTest, ContentsAppearOnOpenAndStayUntilAnInterruptingCloseCompletes) {
    Engine engine;
    UISlideAnimation_Drawer* drawer = nullptr;
    std::vector<SceneObject*> contents;
    engine.scenes().OpenScene([&](Scene& s) {
        auto& o = s.CreateObject("Drawer");
        AddRect(o, {200.0f, 600.0f}, {0.0f, 0.0f});
        o.AddComponent<Image>().enabled = false;
        drawer = &o.AddComponent<UISlideAnimation_Drawer>();
        // Only the first two coordinates count: the positions expected below are plain x and y,
        // and the 9 has no effect on them.
        drawer->openAnchorPos = {0.0f, -400.0f, 9.0f};
        drawer->closeAnchorPos = {0.0f, 0.0f, 9.0f};
        for (const char* name : {"Vibration", "Sound"}) {
            auto& c = o.CreateChild(name);
            c.SetActive(false);
            contents.push_back(&c);
            drawer->toggleOnOpen.emplace_back(&c);
        }
    });
    auto shown = [&] {
        bool all = drawer->image->enabled;
        for (auto* c : contents) all = all && c->activeSelf();
        return all;
    };
    // Not the opposite of shown: a drawer with only some parts visible satisfies neither, so a
    // half-finished toggle fails either check.
    auto hidden = [&] {
        bool none = !drawer->image->enabled;
        for (auto* c : contents) none = none && !c->activeSelf();
        return none;
    };
    UIRect& rect = *drawer->GetComponent<UIRect>();

    drawer->Open();
    EXPECT_TRUE(shown()) << "contents show as soon as the drawer starts to open";
    StepUntil(engine, 0.3);
    drawer->Close();
    // The close began at 0.3 s and is due at 1.3 s. At 1.25 s it is still running, so the contents
    // must not have been hidden yet.
    StepUntil(engine, 1.25);
    EXPECT_TRUE(shown()) << "the close takes a full second; the open finishing meanwhile hides nothing";
    EXPECT_NE(rect.anchoredPosition, Vec2(0.0f, 0.0f));
    // Two frames beyond the due time leave room for the close to be completed on a whole frame.
    StepUntil(engine, 1.3 + 2 * kFrame);
    EXPECT_TRUE(hidden());
    EXPECT_EQ(rect.anchoredPosition, Vec2(0.0f, 0.0f)) << "the later close wins over the earlier open";

    drawer->Open();
    StepUntil(engine, 3.0);
    EXPECT_EQ(rect.anchoredPosition, Vec2(0.0f, -400.0f));
    EXPECT_TRUE(shown());
}

TEST(PersistingCanvasTest, ReloadingTheSceneTwiceLeavesOnlyTheFirstCanvas) {
    Engine engine;
    engine.scenes().Register(1, "Menu", [](Scene& s) {
        auto& o = s.CreateObject("Canvas");
        o.AddComponent<Canvas>();
        o.AddComponent<PersistingCanvas>();
    });
    engine.scenes().LoadScene(1);
    engine.Step(kFrame);
    PersistingCanvas* first = PersistingCanvas::instance.Get();
    // The later checks call through this pointer, so the test must stop here if no canvas
    // registered itself.
    ASSERT_NE(first, nullptr);
    // Every reload creates another canvas with the same component; the newcomer has to give way,
    // not the one already kept.
    for (int reload = 0; reload < 2; ++reload) {
        engine.scenes().LoadScene(1);
        engine.Step(kFrame);
    }
    const auto canvases = engine.scenes().FindObjectsOfType<PersistingCanvas>();
    ASSERT_EQ(canvases.size(), 1u);
    EXPECT_EQ(canvases[0], first);
    EXPECT_EQ(PersistingCanvas::instance.Get(), first);
    // The kept canvas survives because it has moved to the persistent scene, which a load does not
    // clear.
    EXPECT_EQ(first->sceneObject().scene(), &engine.scenes().persistentScene());
}

TEST(PersistingCanvasTest, ANewEngineStartsWithoutAKeptCanvas) {
    // The kept canvas of an earlier run is gone with its engine; the next first canvas must take over.
    for (int run = 0; run < 2; ++run) {
        // Declared inside the loop so that the first engine is destroyed before the second one
        // starts. The static instance survives that, and must not make the second run's canvas
        // look like a duplicate.
        Engine engine;
        PersistingCanvas* canvas = nullptr;
        engine.scenes().OpenScene(
            [&](Scene& s) { canvas = &s.CreateObject("Canvas").AddComponent<PersistingCanvas>(); });
        engine.Step(kFrame);
        EXPECT_EQ(PersistingCanvas::instance.Get(), canvas);
        EXPECT_EQ(engine.scenes().FindObjectsOfType<PersistingCanvas>().size(), 1u);
    }
}

}  // namespace
