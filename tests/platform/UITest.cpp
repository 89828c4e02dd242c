// UI layout on the reference screen, slider clamping, and touch delivery to buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/UI.h"

namespace munch {
namespace {

// The tables below fill this by position, so the order of the fields matters: lower anchor, upper
// anchor, pivot, position, size. Left empty, it is a 100 by 100 rectangle centred in its parent.
struct Placement {
    Vec2 anchorMin{0.5f};
    Vec2 anchorMax{0.5f};
    Vec2 pivot{0.5f};
    Vec2 position{0.0f};
    Vec2 size{100.0f};
};

// Adds the rectangle and copies the placement into it; o should not have a UIRect yet. The size is
// added to the span between the anchors: with equal anchors it is the size itself, while with
// anchors 0 to 1 on a 1080 wide parent, -40 gives 1040.
UIRect& Place(SceneObject& o, const Placement& p) {
    auto& r = o.AddComponent<UIRect>();
    r.anchorMin = p.anchorMin;
    r.anchorMax = p.anchorMax;
    r.pivot = p.pivot;
    r.anchoredPosition = p.position;
    r.sizeDelta = p.size;
    return r;
}

// The canvas object gets no rectangle of its own; its children lay out against the size of the
// canvas. A higher sortingOrder puts a canvas in front, and equal ones are ordered by their place
// in the hierarchy.
SceneObject& MakeCanvas(Scene& s, const std::string& name = "Canvas", int sortingOrder = 0) {
    SceneObject& o = s.CreateObject(name);
    o.AddComponent<Canvas>().sortingOrder = sortingOrder;
    return o;
}

// Takes the lower-left corner and the size. The y axis points up, so a rectangle hanging from the
// top of the screen has a large min.y.
void ExpectRect(const Rect& r, Vec2 min, Vec2 size) {
    EXPECT_NEAR(r.min.x, min.x, 1e-3f);
    EXPECT_NEAR(r.min.y, min.y, 1e-3f);
    EXPECT_NEAR(r.size.x, size.x, 1e-3f);
    EXPECT_NEAR(r.size.y, size.y, 1e-3f);
}

class UITest : public ::testing::Test {
protected:
    Engine engine;
};

TEST_F(UITest, RectsLayOutAgainstTheReferenceScreen) {
    struct Case {
        const char* name;
        Placement placement;
        Vec2 min, size;
    };
    // The first row: the anchor is the middle, (540, 960), and the offset lifts the centre to
    // (540, 1260). Half of 200 by 100 off that gives the corner (440, 1210). In the third the
    // pivot is the top-left corner, so it sits at (10, 1910) and the bottom is 50 lower, at 1860.
    const Case cases[] = {
        {"centre point anchor",
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 300}, {200, 100}},
         {440, 1210},
         {200, 100}},
        {"stretched with margins",
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -60}},
         {20, 30},
         {1040, 1860}},
        {"top-left corner, pivot at its corner",
         {{0, 1}, {0, 1}, {0, 1}, {10, -10}, {100, 50}},
         {10, 1860},
         {100, 50}},
        {"bottom strip", {{0, 0}, {1, 0}, {0.5f, 0}, {0, 50}, {0, 200}}, {0, 50}, {1080, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIRect* rect = nullptr;
        engine.scenes().OpenScene(
            [&](Scene& s) { rect = &Place(MakeCanvas(s).CreateChild("R"), c.placement); });
        ExpectRect(rect->ComputeRect(), c.min, c.size);
        // On a screen of the reference size the scale is 1, so canvas units and pixels agree and
        // both calls must return the same rectangle.
        ExpectRect(rect->ScreenRect(), c.min, c.size);
    }
}

TEST_F(UITest, ChildLaysOutInsideItsStretchedParent) {
    UIRect* child = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& parent = MakeCanvas(s).CreateChild("Panel");
        Place(parent, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-80, -120}});  // 40 and 60 margins
        // An object without a rectangle in between does not change the frame.
        SceneObject& group = parent.CreateChild("Group");
        child = &Place(group.CreateChild("Badge"), {{1, 1}, {1, 1}, {1, 1}, {-5, 0}, {100, 100}});
    });
    // The panel spans (40, 60) to (1040, 1860). The badge hangs by its top-right corner 5 to the
    // left of the panel's, at (1035, 1860), and taking off its 100 by 100 size gives (935, 1760).
    ExpectRect(child->ComputeRect(), {935, 1760}, {100, 100});
}

TEST_F(UITest, ScreenSpaceCanvasScalesToTheScreen) {
    using Mode = Canvas::ScreenMatchMode;
    struct Case {
        Vec2 screen;
        float match;
        float scale;
        Mode mode = Mode::MatchWidthOrHeight;
    };
    // Screen over reference gives two ratios, for 1080 x 2400 these are 1 in width and 1.25 in
    // height. A match of 0 takes the first and 1 the second; 0.5 blends them as a geometric mean,
    // the root of 1 x 1.25, and not as the average 1.125.
    const Case cases[] = {
        {{540, 960}, 0.0f, 0.5f},
        {{1080, 2400}, 0.0f, 1.0f},
        {{1080, 2400}, 1.0f, 1.25f},
        {{1080, 2400}, 0.5f, std::sqrt(1.25f)},
        // Expand: the smaller ratio, so the whole reference fits (match is ignored).
        {{540, 960}, 1.0f, 0.5f, Mode::Expand},
        {{1080, 2400}, 1.0f, 1.0f, Mode::Expand},
        {{1536, 2048}, 0.0f, 2048.0f / 1920.0f, Mode::Expand},
        {{960, 540}, 0.0f, 540.0f / 1920.0f, Mode::Expand},
        {{540, 600}, 0.0f, 600.0f / 1920.0f, Mode::Expand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << " match " << c.match << " mode "
                                        << static_cast<int>(c.mode));
        // The screen size is a setting of the engine and stays from one pass to the next, so each
        // case sets its own before opening its scene.
        engine.input().SetScreenSize(static_cast<int>(c.screen.x), static_cast<int>(c.screen.y));
        Canvas* canvas = nullptr;
        UIRect* rect = nullptr;
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& o = MakeCanvas(s);
            canvas = o.GetComponent<Canvas>();
            canvas->matchWidthOrHeight = c.match;
            canvas->screenMatchMode = c.mode;
            rect =
                &Place(o.CreateChild("R"), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 300}, {200, 100}});
        });
        EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-4f);
        // The element keeps its place relative to the screen's centre, in scaled pixels.
        const Rect r = rect->ScreenRect();
        EXPECT_NEAR(r.center().x, c.screen.x / 2, 1e-2f);
        // The offset of 300 is in canvas units and is scaled along with the element. At 1080 x
        // 2400 with a scale of 1.25 the centre lands at 1200 + 375 = 1575 pixels.
        EXPECT_NEAR(r.center().y, c.screen.y / 2 + 300 * c.scale, 1e-2f);
        EXPECT_NEAR(r.size.x, 200 * c.scale, 1e-2f);
        if (c.mode == Mode::Expand) {
            // The canvas size is the screen divided by the scale. For 540 x 600 the scale is
            // 0.3125, which gives 1728 x 1920: the height fits exactly and the width has room to
            // spare.
            const Vec2 size = canvas->CanvasSize();
            EXPECT_GE(size.x, 1080.0f - 1e-2f);
            EXPECT_GE(size.y, 1920.0f - 1e-2f);
            // At least one side has to match the reference, otherwise the content would have been
            // shrunk more than it needed to be.
            EXPECT_TRUE(std::abs(size.x - 1080.0f) < 1e-2f || std::abs(size.y - 1920.0f) < 1e-2f);
        }
    }
}

TEST_F(UITest, WorldSpaceCanvasLaysOutOnItsOwnSizeAndHasNoScreenRect) {
    UIRect* bar = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        SceneObject& o = s.CreateObject("World");
        o.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
        // Here the rectangle on the canvas object itself sets the layout area, 400 by 100, in
        // place of the screen.
        Place(o, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 100}});
        bar = &Place(o.CreateChild("Bar"), {{0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {-20, 30}});
    });
    // The bar stretches along the bottom edge: 400 - 20 = 380 wide, which leaves 10 on either
    // side, and its lower edge is raised by 10.
    ExpectRect(bar->ComputeRect(), {10, 10}, {380, 30});
    // A zero size stands for having no place on the screen, so callers can test for it without
    // asking about the canvas mode.
    EXPECT_EQ(bar->ScreenRect().size, Vec2{0.0f});
}

TEST(UISliderTest, ValueStaysInsideTheRange) {
    struct Case {
        float min, max;
        bool whole;
        float set, expected;
    };
    // NaN is neither below the minimum nor above the maximum, so plain comparisons would let it
    // through; it has to end up at the minimum.
    const Case cases[] = {
        {0, 1, false, 0.25f, 0.25f},    {0, 1, false, 1.5f, 1.0f}, {0, 1, false, -0.5f, 0.0f},
        {0, 1, false, NAN, 0.0f},       {0, 10, true, 3.6f, 4.0f}, {2, 5, false, 0.0f, 2.0f},
        {0.5f, 3.5f, true, 0.6f, 1.0f},  // rounding stays inside a range with fractional ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.min << ", " << c.max << "] set " << c.set);
        // The slider is used on its own, without an object or a scene, so the range rules must not
        // depend on either.
        Slider s;
        s.minValue = c.min;
        s.maxValue = c.max;
        s.wholeNumbers = c.whole;
        s.SetValue(c.set);
        EXPECT_FLOAT_EQ(s.value(), c.expected);
    }
    Slider s;
    s.SetValue(0.75f);
    EXPECT_FLOAT_EQ(s.normalizedValue(), 0.75f);
    s.maxValue = 0.5f;  // a narrowed range still holds the value
    EXPECT_FLOAT_EQ(s.value(), 0.5f);
    // The position is taken within the current range: 0.5 out of 0 to 0.5 is the far end.
    EXPECT_FLOAT_EQ(s.normalizedValue(), 1.0f);
}

// A screen with one 200x100 button in the middle that logs what it receives.
class UIButtonTest : public UITest {
public:  // the case tables below set the fixture up through it
    // Events in the order they arrived, written as the button's name followed by .down or .click.
    std::vector<std::string> log;
    // Set anew by each Open(), which replaces the scene, so a pointer copied from an earlier scene
    // must not be used afterwards.
    Button* button = nullptr;
    // The middle of the 1080 by 1920 reference screen, and so the middle of the default button.
    const Vec2 centre{540, 960};

    Button& MakeButton(SceneObject& parent, const std::string& name,
                       Placement p = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}}) {
        SceneObject& o = parent.CreateChild(name);
        Place(o, p);
        // The image is what catches touches for the button; with it disabled or not a raycast
        // target, the button cannot be reached.
        o.AddComponent<Image>();
        auto& b = o.AddComponent<Button>();
        // The name is captured by value because the listener outlives the reference passed in.
        b.onPointerDown.SubscribeCallback([this, name] { log.push_back(name + ".down"); });
        b.onClick.SubscribeCallback([this, name] { log.push_back(name + ".click"); });
        return b;
    }
    // The optional extra runs after the button is made. Objects it adds therefore come later in
    // the hierarchy and lie on top among equals, and it may already use the button member.
    void Open(const std::function<void(Scene&, SceneObject& canvas)>& extra = {}) {
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& canvas = MakeCanvas(s);
            button = &MakeButton(canvas, "button");
            if (extra) extra(s, canvas);
        });
    }
    // Returns what was logged since the last call and empties the log, so each check sees only new
    // events. The copy leaves the log's own storage in place, which the allocation test relies on.
    std::vector<std::string> Take() {
        auto out = log;
        log.clear();
        return out;
    }
    using Log = std::vector<std::string>;
};

TEST_F(UIButtonTest, PressActsOnTouchDownAndClicksOnlyOnReleaseOverTheSameButton) {
    Open();
    // Nothing in MakeButton assigns the target graphic, so the button has to have found the image
    // on its own object.
    EXPECT_TRUE(button->targetGraphic);
    engine.input().PushPointerDown(centre + Vec2{90, 40});  // inside, near the corner
    engine.Step(1.0 / 60);
    EXPECT_EQ(Take(), Log{"button.down"});
    EXPECT_TRUE(button->pressed());
    engine.input().PushPointerMove(centre + Vec2{0, 400});
    engine.Step(1.0 / 60);  // holding does nothing more; the pressed look follows the finger
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(button->pressed());
    // Two separate states: the button still owns the touch while the finger is away, but shows
    // itself as pressed only while the finger is over it. That ownership is what allows the click
    // after the finger returns.
    EXPECT_EQ(engine.ui().pressedButton(), button);
    engine.input().PushPointerMove(centre);
    engine.Step(1.0 / 60);
    EXPECT_TRUE(button->pressed());
    engine.input().PushPointerUp(centre);
    engine.Step(1.0 / 60);
    EXPECT_EQ(Take(), Log{"button.click"});
    EXPECT_FALSE(button->pressed());

    // Released away from the button: no click.
    engine.input().PushPointerDown(centre);
    // All three events fall into one frame and have to be handled in order; looking only at the
    // final position would lose the press.
    engine.input().PushPointerMove(centre + Vec2{0, 400});
    engine.input().PushPointerUp(centre + Vec2{0, 400});
    engine.Step(1.0 / 60);
    EXPECT_EQ(Take(), Log{"button.down"});

    // Outside its rectangle (the right edge is exclusive): nothing.
    engine.input().PushPointerDown(centre + Vec2{100, 0});
    // The button spans 440 to 640 in x, and this point is at exactly 640. Leaving the right edge
    // out means that two buttons side by side never both claim the line between them.
    engine.input().PushPointerUp(centre + Vec2{100, 0});
    engine.Step(1.0 / 60);
    EXPECT_TRUE(Take().empty());
}

TEST_F(UIButtonTest, PressAtTapsThroughTheInputInOrder) {
    Open();
    // Queues a press and a release at the button without calling its listeners, so the tap takes
    // the same path as a real touch.
    ASSERT_TRUE(engine.ui().PressAt(*button));
    EXPECT_TRUE(Take().empty());  // delivered with the next frame's input
    engine.Step(1.0 / 60);
    EXPECT_EQ(Take(), (Log{"button.down", "button.click"}));
    EXPECT_FALSE(button->pressed());
}

TEST_F(UIButtonTest, TouchReachesOnlyAnUncoveredLiveInteractableButton) {
    struct Case {
        const char* name;
        std::function<void(Scene&, SceneObject& canvas, UIButtonTest& t)> setup;
        bool reaches;
    };
    // Adds a full-size image as the last child of the given parent, which places it over what is
    // already there; raycast decides whether it catches touches.
    const auto cover = [](SceneObject& parent, bool raycast) -> Image& {
        SceneObject& o = parent.CreateChild("Cover");
        Place(o, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
        Image& img = o.AddComponent<Image>();
        img.raycastTarget = raycast;
        return img;
    };
    // A full-screen dark cover cut by a hole of the given size around the button.
    const auto overlay = [](Scene& s, Vec2 holeSize) {
        SceneObject& canvas = MakeCanvas(s, "Overlay", 10);
        SceneObject& hole = canvas.CreateChild("Hole");
        Place(hole, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, holeSize});
        // The hole and the background work as a pair: the background is a child of the hole's
        // image and catches touches only outside the hole's rectangle. Its fixed size keeps it
        // covering the full screen whatever the size of the hole.
        hole.AddComponent<Image>().maskRole = MaskRole::MaskHole;
        SceneObject& background = hole.CreateChild("Background");
        Place(background, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1080, 1920}});
        background.AddComponent<Image>().maskRole = MaskRole::OutsideMask;
    };
    const Case cases[] = {
        {"plain button", [](Scene&, SceneObject&, UIButtonTest&) {}, true},
        {"not interactable", [](Scene&, SceneObject&, UIButtonTest& t) { t.button->interactable = false; },
         false},
        {"inactive", [](Scene&, SceneObject&, UIButtonTest& t) { t.button->sceneObject().SetActive(false); },
         false},
        {"image not a raycast target",
         [](Scene&, SceneObject&, UIButtonTest& t) {
             t.button->GetComponent<Image>()->raycastTarget = false;
         },
         false},
        {"image disabled",
         [](Scene&, SceneObject&, UIButtonTest& t) { t.button->GetComponent<Image>()->enabled = false; },
         false},
        {"covered by a later sibling", [&](Scene&, SceneObject& c, UIButtonTest&) { cover(c, true); }, false},
        {"under a cover that catches nothing",
         [&](Scene&, SceneObject& c, UIButtonTest&) { cover(c, false); }, true},
        {"covered by a canvas sorted above",
         [&](Scene& s, SceneObject&, UIButtonTest&) { cover(MakeCanvas(s, "Top", 1), true); }, false},
        {"above a later canvas sorted below",
         [&](Scene& s, SceneObject&, UIButtonTest&) { cover(MakeCanvas(s, "Bottom", -1), true); }, true},
        {"under a closed cutout",
         [&](Scene& s, SceneObject&, UIButtonTest&) {
             // With no area in the hole the whole background is outside it, so the touch is caught
             // everywhere, the middle of the screen included.
             overlay(s, {0, 0});
         },
         false},
        {"inside an open cutout's hole",
         [&](Scene& s, SceneObject&, UIButtonTest&) {
             // Centred on the screen, this hole reaches 540 up and down from y = 960, so the
             // button lies well within it.
             overlay(s, {1080, 1080});
         },
         true},
        {"a covering button that cannot take touches blocks",
         [](Scene&, SceneObject& c, UIButtonTest& t) { t.MakeButton(c, "upper").interactable = false; },
         false},
        {"a label child that catches touches passes them up",
         [](Scene&, SceneObject&, UIButtonTest& t) {
             // The text lies over the whole button and is hit first. It is not a button, so the
             // touch has to climb from it to the parent.
             SceneObject& label = t.button->sceneObject().CreateChild("Label");
             Place(label, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
             label.AddComponent<Text>().raycastTarget = true;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open([&](Scene& s, SceneObject& canvas) { c.setup(s, canvas, *this); });
        // Compared with the expected button and not with null, since a covering button could be
        // the one that is found.
        EXPECT_EQ(engine.ui().ButtonAt(centre) == button, c.reaches);
        engine.input().PushPointerDown(centre);
        engine.input().PushPointerUp(centre);
        engine.Step(1.0 / 60);
        EXPECT_EQ(Take(), (c.reaches ? Log{"button.down", "button.click"} : Log{}));
        // The two direct calls follow the same rules as a touch: they refuse a button that a
        // finger could not reach and say so in their result. They call the listeners at once,
        // which is why no frame is stepped before the log is read.
        EXPECT_EQ(engine.ui().ClickButton(*button), c.reaches);
        EXPECT_EQ(engine.ui().PointerDownButton(*button), c.reaches);
        EXPECT_EQ(Take(), (c.reaches ? Log{"button.click", "button.down"} : Log{}));
    }
}

// The canvases a touch reaches change between touches in a scene that stays loaded: whatever way a
// canvas comes, goes, moves or changes, the next touch sees it. Each case touches once before the
// change and twice after it.
TEST_F(UIButtonTest, TouchFollowsCanvasesChangedBetweenTouches) {
    // What a case keeps between building the scene and changing it. It is made afresh for each
    // case and must outlive the change, because it owns the extra scene.
    struct World {
        SceneObject* cover = nullptr;  // a canvas with a full-screen graphic that catches touches
        SceneObject* holder = nullptr;
        std::unique_ptr<Scene> elsewhere;  // live, but neither loaded nor kept across loads
    };
    struct Case {
        const char* name;
        std::function<void(Scene&, World&)> build;
        std::function<void(Scene&, World&)> change;
        // Whether a touch at the centre reaches the button before and after the change.
        bool before, after;
    };
    // Turns an existing object into a covering canvas. The canvas goes on the object and the image
    // on a child, so moving or switching the object takes both along.
    const auto coverCanvas = [](SceneObject& o, int sortingOrder) -> SceneObject& {
        o.AddComponent<Canvas>().sortingOrder = sortingOrder;
        SceneObject& graphic = o.CreateChild("Graphic");
        Place(graphic, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
        graphic.AddComponent<Image>();
        return o;
    };
    // A cover at the button's own sorting order, put ahead of the button's canvas in the hierarchy.
    const auto coverBelow = [&](Scene& s, World& w) {
        // Among canvases with equal sorting order the later one in the hierarchy is in front.
        // Moved to the first place, this one starts behind the button.
        w.cover = &coverCanvas(s.CreateObject("Cover"), 0);
        w.cover->node().SetSiblingIndex(0);
    };
    const auto coverAbove = [&](Scene& s, World& w) { w.cover = &coverCanvas(s.CreateObject("Cover"), 1); };
    const Case cases[] = {
        {"a covering canvas made", [](Scene&, World&) {}, [&](Scene& s, World& w) { coverAbove(s, w); }, true,
         false},
        {"a canvas added to an object already covering the screen",
         [](Scene& s, World& w) {
             // An image with no canvas above it takes no part in touches, so the button is
             // reachable until the change adds one.
             w.holder = &s.CreateObject("Later");
             Place(*w.holder, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
             w.holder->AddComponent<Image>();
         },
         [](Scene&, World& w) { w.holder->AddComponent<Canvas>().sortingOrder = 1; }, true, false},
        {"the covering canvas switched on",
         [&](Scene& s, World& w) {
             coverAbove(s, w);
             w.cover->SetActive(false);
         },
         [](Scene&, World& w) { w.cover->SetActive(true); }, true, false},
        {"the covering canvas switched off", coverAbove, [](Scene&, World& w) { w.cover->SetActive(false); },
         false, true},
        {"the covering canvas's parent switched off",
         [&](Scene& s, World& w) {
             w.holder = &s.CreateObject("Holder");
             w.cover = &coverCanvas(w.holder->CreateChild("Cover"), 1);
         },
         [](Scene&, World& w) { w.holder->SetActive(false); }, false, true},
        {"the covering canvas destroyed", coverAbove,
         [&](Scene&, World& w) {
             // Destroy leaves the actual removal for later; flushing right away lets the next
             // touch meet a scene without the canvas and without a frame in between.
             Destroy(*w.cover);
             engine.scenes().FlushDestroyed();
         },
         false, true},
        {"the covering canvas disabled", coverAbove,
         [](Scene&, World& w) { w.cover->GetComponent<Canvas>()->enabled = false; }, false, true},
        {"the covering canvas sorted below", coverAbove,
         [](Scene&, World& w) { w.cover->GetComponent<Canvas>()->sortingOrder = -1; }, false, true},
        {"the covering canvas made a world panel", coverAbove,
         [](Scene&, World& w) {
             // A world-space canvas has no place on the screen, so its graphic can no longer catch
             // a screen touch.
             w.cover->GetComponent<Canvas>()->renderMode = Canvas::RenderMode::WorldSpace;
         },
         false, true},
        {"an equal canvas moved ahead of the button's among the roots",
         [&](Scene& s, World& w) { w.cover = &coverCanvas(s.CreateObject("Cover"), 0); },
         [](Scene&, World& w) { w.cover->node().SetSiblingIndex(0); }, false, true},
        {"an equal canvas moved under an object after the button's", coverBelow,
         [](Scene& s, World& w) { w.cover->node().SetParent(&s.CreateObject("Late").node()); }, true, false},
        {"an equal canvas moved to the scene that outlives loads", coverBelow,
         [&](Scene&, World& w) { engine.scenes().DontDestroyOnLoad(*w.cover); }, true, false},
        {"the covering canvas moved into a scene of its own", coverAbove,
         [](Scene&, World& w) {
             w.elsewhere = std::make_unique<Scene>("Elsewhere", -1, Scene::Kind::Regular);
             w.elsewhere->Awaken();
             // Giving the canvas a parent in another scene moves it out of the loaded one. It is
             // still alive and active, but touches look only at the loaded scene and at the one
             // kept across loads.
             w.cover->node().SetParent(&w.elsewhere->CreateObject("Root").node());
         },
         false, true},
        // Nothing about the canvases changes here; the order among equals still has to come out right.
        {"an equal canvas nested in the button's, with the roots reordered",
         [&](Scene& s, World& w) {
             // The nested canvas is a child of the button's canvas object and comes after the
             // button, so with equal sorting order it stays in front both before and after the
             // roots change places.
             w.cover =
                 &coverCanvas(button->sceneObject().node().parent()->sceneObject().CreateChild("Nested"), 0);
             w.holder = &s.CreateObject("Other");
         },
         [](Scene&, World& w) { w.holder->node().SetSiblingIndex(0); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        Scene* scene = nullptr;
        Open([&](Scene& s, SceneObject&) {
            scene = &s;
            c.build(s, w);
        });
        // This first query also gives the UI a chance to remember the canvases it found, so an
        // answer kept from before the change would show up in the next check.
        EXPECT_EQ(engine.ui().ButtonAt(centre) == button, c.before);
        c.change(*scene, w);
        EXPECT_EQ(engine.ui().ButtonAt(centre) == button, c.after);
        // The second query follows no change at all, so the answer must hold when asked again and
        // not only right after something moved.
        EXPECT_EQ(engine.ui().ButtonAt(centre) == button, c.after);
        // Objects in the persistent scene survive the next Open(), so a cover left there would
        // hide the button in the following case. Because Destroy defers the removal, the loop can
        // walk the list of roots, and the flush then empties it.
        for (const auto& root : engine.scenes().persistentScene().roots()) Destroy(*root);
        engine.scenes().FlushDestroyed();
    }
}

// Calls back when it stops being live, as game code reacting to a panel closing would.
class DeactivationProbe : public Component {
    MUNCH_COMPONENT(DeactivationProbe)
public:
    // May stay empty; the probe then does nothing when it goes down.
    std::function<void()> onDeactivate;
    void OnDeactivate() override {
        if (onDeactivate) onDeactivate();
    }
};

// Switching a panel off takes the components below it down one by one, the panel's own first; a
// touch tested from there already passes through the canvas further down, as it is no longer active.
TEST_F(UIButtonTest, TouchFromAComponentGoingDownSeesTheCanvasBelowItGone) {
    SceneObject* panel = nullptr;
    DeactivationProbe* probe = nullptr;
    Open([&](Scene& s, SceneObject&) {
        panel = &s.CreateObject("Panel");
        probe = &panel->AddComponent<DeactivationProbe>();
        SceneObject& cover = panel->CreateChild("Cover");
        cover.AddComponent<Canvas>().sortingOrder = 1;
        SceneObject& graphic = cover.CreateChild("Graphic");
        Place(graphic, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
        graphic.AddComponent<Image>();
    });
    // The cover's image takes the touch and has no button above it, so the result is null and not
    // the button underneath.
    ASSERT_EQ(engine.ui().ButtonAt(centre), nullptr);
    bool reached = false;
    // Runs inside SetActive(false), while the panel is only partly taken down. The result is kept
    // in a local and checked afterwards, which also proves that the probe was called.
    probe->onDeactivate = [&] { reached = engine.ui().ButtonAt(centre) == button; };
    panel->SetActive(false);
    EXPECT_TRUE(reached);
}

// A touch finds a button where the button's own screen rectangle says it is, through stretched
// parents, objects with no rectangle of their own, pivots and a canvas scaled to the screen.
TEST_F(UIButtonTest, TouchLandsWhereTheButtonsScreenRectangleSays) {
    struct Case {
        const char* name;
        Vec2 referenceResolution;
        Placement panel, group, button;
    };
    // The last row in numbers, in canvas units: the panel spans (270, 50) to (670, 550), the group
    // (280, 240) to (480, 540) and the button (385, 245) to (475, 315). A 720 x 1280 reference on
    // the 1080 x 1920 screen scales by 1.5, so the button's pixels start at (577.5, 367.5).
    const Case cases[] = {
        {"point anchors all the way",
         {1080, 1920},
         {},
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {30, -40}, {300, 200}},
         {{0.5f, 0.5f}, {0.5f, 0.5f}, {1, 1}, {-10, 5}, {120, 60}}},
        {"stretched with margins on a scaled canvas",
         {540, 960},
         {{0, 0}, {1, 1}, {0.5f, 0.5f}, {20, 10}, {-100, -300}},
         {{0, 0.5f}, {1, 1}, {0.25f, 0.75f}, {15, 0}, {-40, -20}},
         {{0.5f, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 12}, {-6, 8}}},
        {"pinned to corners",
         {720, 1280},
         {{1, 0}, {1, 0}, {1, 0}, {-50, 50}, {400, 500}},
         {{0, 1}, {0, 1}, {0, 1}, {10, -10}, {200, 300}},
         {{1, 0}, {1, 0}, {1, 0}, {-5, 5}, {90, 70}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Button* target = nullptr;
        engine.scenes().OpenScene([&](Scene& s) {
            SceneObject& canvas = MakeCanvas(s);
            canvas.GetComponent<Canvas>()->referenceResolution = c.referenceResolution;
            SceneObject& panel = canvas.CreateChild("Panel");
            Place(panel, c.panel);
            // No rectangle of its own: its children lay out in the panel's.
            SceneObject& plain = panel.CreateChild("Plain");
            SceneObject& group = plain.CreateChild("Group");
            Place(group, c.group);
            target = &MakeButton(group, "target", c.button);
        });
        // The expected area comes from the layout itself, so the test checks that layout and touch
        // agree; the layout numbers are checked by the tests further up.
        const Rect r = target->GetComponent<UIRect>()->ScreenRect();
        // The points below step half a pixel in from the edges, which only makes sense if the
        // button is larger than that.
        ASSERT_GT(r.size.x, 2.0f);
        ASSERT_GT(r.size.y, 2.0f);
        // The lower and left edges belong to the button, so r.min is used as it is, while the
        // upper and right edges do not and are approached from half a pixel inside.
        const Vec2 inside[] = {r.min, r.center(), r.max() - Vec2{0.5f}, {r.min.x, r.max().y - 0.5f}};
        for (const Vec2 p : inside) EXPECT_EQ(engine.ui().ButtonAt(p), target) << p.x << ", " << p.y;
        // Here the upper and right edges are tested exactly on the line, which already counts as
        // outside.
        const Vec2 outside[] = {r.min - Vec2{0.5f},
                                {r.max().x, r.center().y},
                                {r.center().x, r.max().y},
                                {r.center().x, r.min.y - 0.5f}};
        for (const Vec2 p : outside) EXPECT_NE(engine.ui().ButtonAt(p), target) << p.x << ", " << p.y;
    }
}

TEST_F(UIButtonTest, ListenerThatHidesTheButtonOnTouchDownPreventsTheClick) {
    Open();
    // Subscribed after the logging listener, so the press is still logged before the button
    // disappears.
    button->onPointerDown.SubscribeCallback([this] { button->sceneObject().SetActive(false); });
    engine.ui().PressAt(*button);
    engine.Step(1.0 / 60);
    // Press and release arrive in the same frame, yet the release has to look at the button's
    // state as it is by then: no longer active, so no click.
    EXPECT_EQ(Take(), Log{"button.down"});
}

TEST_F(UIButtonTest, DeliveringTouchesDoesNotAllocateOnceWarm) {
    Open();
    InputState& input = engine.input();
    // Two full taps before measuring let lists and buffers grow to the size they need.
    for (int warm = 0; warm < 2; ++warm) {
        input.PushPointerDown(centre);
        input.PushPointerUp(centre);
        // BeginFrame hands the queued events over to the current frame and ProcessInput delivers
        // them. Calling the two directly leaves the rest of the engine's frame out of the count.
        input.BeginFrame();
        engine.ui().ProcessInput(input);
    }
    Take();
    log.reserve(32);  // the log itself is not what is measured
    test::AllocationScope scope;
    for (int i = 0; i < 10; ++i) {
        input.PushPointerDown(centre);
        // The release is 500 above the button, so each pass logs one press and no click.
        input.PushPointerUp(centre + Vec2{0, 500});
        input.BeginFrame();
        engine.ui().ProcessInput(input);
    }
    EXPECT_EQ(scope.count(), 0u);
    // Proves that the touches really were delivered, as a loop that did nothing would not allocate
    // either. The logged text has 11 characters, which common standard libraries store inside the
    // string object; a much longer button name could make the log itself allocate.
    EXPECT_EQ(log.size(), 10u);  // the touch-downs, none of the releases away
}

}  // namespace
}  // namespace munch

#include "platform/HorizontalLayout.h"

namespace munch {
namespace {

TEST(HorizontalLayoutTest, CentresTheRowInSiblingOrderAndSkipsInactiveChildren) {
    Engine engine;
    HorizontalLayout* row = nullptr;
    std::vector<UIRect*> cards;
    engine.scenes().OpenScene([&](Scene& s) {
        auto& canvas = s.CreateObject("Canvas");
        canvas.AddComponent<Canvas>();
        auto& content = canvas.CreateChild("Row");
        content.AddComponent<UIRect>().StretchToParent();
        row = &content.AddComponent<HorizontalLayout>();
        row->spacing = 20.0f;
        for (int i = 0; i < 3; ++i) {
            auto& card = content.CreateChild("Card" + std::to_string(i)).AddComponent<UIRect>();
            card.sizeDelta = {100.0f, 50.0f};
            cards.push_back(&card);
        }
    });
    // The cards are placed during the frame, not when they are added or changed, so a step is
    // needed before reading positions.
    engine.Step(1.0 / 60);
    // Three cards of 100 with two gaps of 20 take 340, so the row starts at -170 and the first
    // card's centre is at -170 + 50 = -120.
    EXPECT_EQ(cards[0]->anchoredPosition, Vec2(-120.0f, 0.0f));
    EXPECT_EQ(cards[1]->anchoredPosition, Vec2(0.0f, 0.0f));
    EXPECT_EQ(cards[2]->anchoredPosition, Vec2(120.0f, 0.0f));

    // The board's order follows the sibling index, as a race's set-up orders its cards.
    cards[2]->node().SetSiblingIndex(0);
    cards[1]->sceneObject().SetActive(false);
    engine.Step(1.0 / 60);
    // Two cards remain, 220 wide in all, so the centres are at -60 and 60. The inactive card
    // leaves neither a gap nor its spacing behind.
    EXPECT_EQ(cards[2]->anchoredPosition, Vec2(-60.0f, 0.0f));
    EXPECT_EQ(cards[0]->anchoredPosition, Vec2(60.0f, 0.0f));
}

// Reversed, the first sibling stands on the right and every card keeps its own width and pivot.
TEST(HorizontalLayoutTest, ReversedRowMirrorsTheOrderAboutTheCentre) {
    Engine engine;
    std::vector<UIRect*> cards;
    engine.scenes().OpenScene([&](Scene& s) {
        // No canvas is needed here, since the row is centred on zero whatever the size of its
        // parent.
        auto& content = s.CreateObject("Row");
        content.AddComponent<UIRect>();
        auto& row = content.AddComponent<HorizontalLayout>();
        row.spacing = 20.0f;
        row.reverseArrangement = true;
        // Different widths and pivots matter: with equal cards, merely swapping positions would
        // look the same as mirroring the row.
        const struct { float width, pivotX; } shapes[] = {{100.0f, 0.5f}, {60.0f, 0.0f}};
        for (const auto& shape : shapes) {
            auto& card = content.CreateChild("Card").AddComponent<UIRect>();
            card.sizeDelta = {shape.width, 50.0f};
            card.pivot = {shape.pivotX, 0.5f};
            cards.push_back(&card);
        }
    });
    engine.Step(1.0 / 60);
    // In order the two would span [-90, 10] and [30, 90]; mirrored, [-10, 90] and [-90, -30].
    EXPECT_EQ(cards[0]->anchoredPosition, Vec2(40.0f, 0.0f));
    // The position is that of the pivot: the first card's is the middle of its span, (-10 + 90) /
    // 2 = 40, while the second card's is its left edge, -90.
    EXPECT_EQ(cards[1]->anchoredPosition, Vec2(-90.0f, 0.0f));
}

}  // namespace
}  // namespace munch
