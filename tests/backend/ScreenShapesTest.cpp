// Every screen of a session on every phone shape, from the player's seat: one session from the splash
// through the menu (its settings drawer shut and open), the countdown, the race, the admiration shot
// and the ranking with its end panel, and the transitions between them. At each of those moments the
// screen is looked at in each size: no picture, label or bar runs off it, no two buttons overlap and a
// touch at each button's centre reaches it, every label's ink stays in its box (as the text path lays
// it out), and while a transition runs its cover holds the whole screen and its colour reaches all
// four corners of the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/AutoplayBot.h"
#include "app/RaceWatch.h"
#include "content/Content.h"
#include "content/ScreenKit.h"
#include "hamsters/Character.h"
#include "hamsters/HamsterPlatform.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "race/GameManager.h"
#include "screens/CountdownTimerUI.h"
#include "screens/CutoutHole_UITransition.h"
#include "screens/CutoutMaskUI_Background.h"
#include "screens/SettingsWidget.h"
#include "screens/StartScreenManager.h"
#include "support/OffscreenSkip.h"

#ifdef MUNCH_HAVE_WINDOW
#include "backend/sdl/Offscreen.h"
#include "backend/sdl/Png.h"
#endif

namespace munch {
namespace {

constexpr double kFrame = 1.0 / 60.0;
// The player's hamster wins the first level with this seed under the autoplay bot.
constexpr uint32_t kSeed = 3;

struct ScreenSize {
    int width, height;
};
// Phones from 9:16 to 9:22, a 3:4 tablet, a desktop window turned landscape and a small squarish one.
constexpr ScreenSize kSizes[] = {{540, 960},   {720, 1280},  {1080, 1920}, {1080, 2340},
                                 {1440, 3200}, {1536, 2048}, {960, 540},   {540, 600}};

// What the screen shows, in pixels from the bottom-left corner.
struct Shown {
    std::string name;
    Rect rect;
};

std::string PathOf(const SceneObject& object) {
    std::string path = object.name();
    for (const Node* n = object.node().parent(); n; n = n->parent())
        path = n->sceneObject().name() + "/" + path;
    return path;
}

bool Inside(const Rect& inner, const Rect& outer, float slack) {
    return inner.min.x >= outer.min.x - slack && inner.min.y >= outer.min.y - slack &&
           inner.max().x <= outer.max().x + slack && inner.max().y <= outer.max().y + slack;
}

float OverlapArea(const Rect& a, const Rect& b) {
    const float w = std::min(a.max().x, b.max().x) - std::max(a.min.x, b.min.x);
    const float h = std::min(a.max().y, b.max().y) - std::max(a.min.y, b.min.y);
    return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

std::string Describe(const Rect& r) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f) %.1f x %.1f", r.min.x, r.min.y, r.size.x, r.size.y);
    return buffer;
}

// The screen-space canvases on active objects of both scenes.
std::vector<Canvas*> ScreenCanvases(Engine& engine) {
    std::vector<Canvas*> out;
    for (Canvas* c : engine.scenes().FindObjectsOfType<Canvas>())
        if (c->enabled && c->isScreenSpace() && c->sceneObject().activeInHierarchy()) out.push_back(c);
    return out;
}

// Everything visible on the screen's canvases: pictures (not the overlay's hole and cover, which are
// looked at on their own), labels with text, and bars. A nested canvas is walked on its own.
void CollectShown(const SceneObject& object, bool root, std::vector<Shown>& out) {
    if (!object.activeSelf()) return;
    if (!root && object.GetComponent<Canvas>()) return;
    if (const UIRect* rect = object.GetComponent<UIRect>()) {
        bool visible = false;
        if (const Image* image = object.GetComponent<Image>())
            visible = image->enabled && image->color.w > 0.0f && image->maskRole == MaskRole::None &&
                      !object.GetComponent<CutoutMaskUI_Background>();
        if (const Text* text = object.GetComponent<Text>()) visible |= text->enabled && !text->text.empty();
        if (object.GetComponent<Slider>()) visible = true;
        if (visible) out.push_back({PathOf(object), rect->ScreenRect()});
    }
    for (const auto& child : object.node().childObjects()) CollectShown(*child, false, out);
}

std::vector<Button*> LiveButtons(Engine& engine) {
    std::vector<Button*> out;
    for (Button* b : engine.scenes().FindObjectsOfType<Button>()) {
        const UIRect* rect = b->GetComponent<UIRect>();
        const Canvas* canvas = rect ? rect->canvas() : nullptr;
        if (b->isLive() && b->interactable && canvas && canvas->isScreenSpace() && canvas->enabled)
            out.push_back(b);
    }
    return out;
}

Button* FindButton(Engine& engine, const std::string& name) {
    for (Button* b : LiveButtons(engine))
        if (b->sceneObject().name() == name) return b;
    return nullptr;
}

CutoutHole_UITransition* Hole(Engine& engine) {
    return engine.scenes().FindObjectOfType<CutoutHole_UITransition>();
}

class ScreenShapesTest : public ::testing::Test {
protected:
    void SetUp() override { MUNCH_SKIP_WITHOUT_OFFSCREEN(); }

    // Steps until `done` (checked after every frame) or `limit` game seconds have passed.
    bool RunUntil(Engine& engine, const std::function<bool()>& done, double limit) {
        const double until = Time::time() + limit;
        while (Time::time() < until) {
            engine.Step(kFrame);
            bot_.AfterFrame(engine);
            if (done()) return true;
        }
        return false;
    }
    void RunFor(Engine& engine, double seconds) {
        RunUntil(
            engine, [] { return false; }, seconds);
    }

    // Looks at the screen as it stands now, in every size. `transition`: the cover is closing or
    // opening, so it must hold the screen and no button is reachable through it. `keepClear`: the
    // names of the screen elements that must leave the hamsters in view (with their score displays):
    // in the race the player's own, which the camera follows (the others' scores are on the
    // scoreboard), on the podium every one of them.
    enum class Watched { Player, Everyone };
    void LookAtEverySize(Engine& engine, const std::string& moment, bool transition,
                         std::vector<std::string> keepClear = {}, Watched watched = Watched::Player) {
        keepClear_ = std::move(keepClear);
        watched_ = watched;
        const Vec2 home = engine.input().screenSize();
        for (const ScreenSize size : kSizes) {
            SCOPED_TRACE(moment + " at " + std::to_string(size.width) + "x" + std::to_string(size.height));
            engine.input().SetScreenSize(size.width, size.height);
            // A frame without time, so what follows the screen's size (the cover, an open hole) has
            // seen it, and nothing else moves on.
            engine.Step(0.0);
            LookAt(engine, moment, size, transition);
        }
        engine.input().SetScreenSize(static_cast<int>(home.x), static_cast<int>(home.y));
        engine.Step(0.0);
    }

    void LookAt(Engine& engine, const std::string& moment, ScreenSize size, bool transition) {
        const Vec2 pixels{static_cast<float>(size.width), static_cast<float>(size.height)};
        const Rect screen{Vec2(0.0f), pixels};

        std::vector<Shown> shown;
        for (Canvas* c : ScreenCanvases(engine)) CollectShown(c->sceneObject(), true, shown);
        EXPECT_FALSE(shown.empty());
        // While the cover is closing or opening the screen's edges are under it, and the new scene's
        // elements are still sliding in from beyond them.
        if (!transition) {
            for (const Shown& s : shown)
                EXPECT_TRUE(Inside(s.rect, screen, 0.5f))
                    << s.name << " runs off the screen: " << Describe(s.rect);
        }

        const std::vector<Button*> buttons = LiveButtons(engine);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const Rect a = buttons[i]->GetComponent<UIRect>()->ScreenRect();
            if (!transition) {
                EXPECT_TRUE(Inside(a, screen, 0.5f))
                    << PathOf(buttons[i]->sceneObject()) << " off the screen";
            }
            for (std::size_t j = i + 1; j < buttons.size(); ++j) {
                const Rect b = buttons[j]->GetComponent<UIRect>()->ScreenRect();
                EXPECT_EQ(OverlapArea(a, b), 0.0f)
                    << PathOf(buttons[i]->sceneObject()) << " overlaps " << PathOf(buttons[j]->sceneObject());
            }
            if (!transition) {
                EXPECT_EQ(engine.ui().ButtonAt(a.center()), buttons[i])
                    << "a touch at the centre of " << PathOf(buttons[i]->sceneObject()) << " misses it";
            }
        }

        if (!keepClear_.empty()) HamstersInView(engine, shown, screen);

        if (transition) {
            const CutoutMaskUI_Background* cover =
                engine.scenes().FindObjectOfType<CutoutMaskUI_Background>();
            ASSERT_NE(cover, nullptr);
            const Rect r = cover->GetComponent<UIRect>()->ScreenRect();
            EXPECT_TRUE(Inside(screen, r, 0.01f))
                << "the cover " << Describe(r) << " leaves some of the screen";
        }

#ifndef MUNCH_HAVE_WINDOW
        (void)moment;  // names the kept frames, which only a build with a window draws
#else
        std::vector<std::uint8_t> rgba;
        std::vector<DrawnText> texts;
        std::string error;
        ASSERT_TRUE(RenderFrameToPixels(engine, size.width, size.height, rgba, error, nullptr, &texts))
            << error;
        // MUNCH_TEST_FRAMES=<folder> keeps every picture looked at.
        if (const char* folder = std::getenv("MUNCH_TEST_FRAMES"); folder && *folder) {
            std::vector<std::uint8_t> opaque = rgba;
            for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
            WritePng(std::string(folder) + "/" + moment + "-" + std::to_string(size.width) + "x" +
                         std::to_string(size.height) + ".png",
                     size.width, size.height, opaque, error);
        }
        for (const DrawnText& t : texts) {
            if (t.ink.size.x <= 0.0f) continue;
            const std::string name = PathOf(t.text->sceneObject()) + " \"" + t.text->text + "\"";
            // A pixel and a half for the glyphs' smoothed edges.
            EXPECT_TRUE(Inside(t.ink, t.box, 1.5f))
                << name << ": its ink " << Describe(t.ink) << " leaves its box " << Describe(t.box);
            if (!transition) {
                EXPECT_TRUE(Inside(t.ink, screen, 0.5f)) << name << " is cut off by the screen's edge";
            }
        }
        if (transition) {
            // Rows from the top; the cover's colour (0.09, 0.07, 0.12).
            const int corners[4][2] = {
                {1, 1}, {size.width - 2, 1}, {1, size.height - 2}, {size.width - 2, size.height - 2}};
            for (const auto& corner : corners) {
                const std::size_t i =
                    (static_cast<std::size_t>(corner[1]) * static_cast<std::size_t>(size.width) +
                     static_cast<std::size_t>(corner[0])) *
                    4;
                const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
                EXPECT_TRUE(std::abs(r - 23) <= 4 && std::abs(g - 18) <= 4 && std::abs(b - 31) <= 4)
                    << "the corner (" << corner[0] << ", " << corner[1] << ") shows " << r << "," << g << ","
                    << b << " instead of the cover";
            }
        }
#endif
    }

    // The watched hamsters' bodies and their score displays by the platform, drawn where the camera
    // puts them, are on the screen and under none of the elements named in keepClear_.
    void HamstersInView(Engine& engine, const std::vector<Shown>& shown, const Rect& screen) {
        const Camera* camera = engine.scenes().FindObjectOfType<Camera>();
        ASSERT_NE(camera, nullptr);
        struct Point {
            std::string what;
            Vec3 world;
        };
        std::vector<Point> points;
        for (const Character* c : engine.scenes().FindObjectsOfType<Character>()) {
            if (!c->charTransform) continue;
            if (watched_ == Watched::Player && !dynamic_cast<const PlayerController*>(c)) continue;
            const std::string name = c->sceneObject().name();
            points.push_back({name, c->charTransform->position() + Vec3(0.0f, 0.5f, 0.0f)});
            const Platform* platform = c->sceneObject().GetComponentInChildren<Platform>();
            if (platform && platform->worldCanvas &&
                platform->worldCanvas->sceneObject().activeInHierarchy()) {
                const Node& display = *platform->worldCanvas;
                // The middle and both ends of the display's pill, a little inside its rounded ends.
                const UIRect* rect = display.sceneObject().GetComponent<UIRect>();
                const float half = rect ? 0.45f * rect->sizeDelta.x * display.lossyScale().x : 0.0f;
                for (const float along : {-half, 0.0f, half})
                    points.push_back(
                        {name + "'s score display", display.position() + display.right() * along});
            }
        }
        EXPECT_FALSE(points.empty());
        for (const Point& p : points) {
            const Vec3 at = camera->WorldToScreenPoint(p.world, screen.size);
            const Vec2 pixel{at.x, at.y};
            EXPECT_TRUE(at.z > 0.0f && screen.Contains(pixel)) << p.what << " is off the screen";
            for (const Shown& s : shown)
                for (const std::string& name : keepClear_)
                    if (s.name.find(name) != std::string::npos && s.rect.Contains(pixel)) {
                        ADD_FAILURE() << p.what << " is under " << s.name;
                        break;
                    }
        }
    }

    AutoplayBot bot_;
    std::vector<std::string> keepClear_;
    Watched watched_ = Watched::Player;
};

TEST_F(ScreenShapesTest, EveryScreenFitsEveryPhoneShape) {
    EngineConfig config;
    config.seed = kSeed;
    Engine engine(config);
    if (const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS}))
        FAIL() << error->Message();
    engine.input().SetScreenSize(540, 960);
    Ref<RaceWatch> watch;
    engine.SetSceneLoadedHook([&watch](Scene& scene) {
        if (scene.buildIndex() == kRaceScene) watch = &scene.CreateObject("Watch").AddComponent<RaceWatch>();
    });
    engine.scenes().LoadScene(kSplashScene);

    RunFor(engine, 0.5);
    LookAtEverySize(engine, "splash", false);

    ASSERT_TRUE(RunUntil(
        engine, [&] { return engine.scenes().activeBuildIndex() == kStartMenuScene; }, 5.0));
    RunFor(engine, 0.4);
    LookAtEverySize(engine, "menu-opening", true);
    ASSERT_TRUE(RunUntil(
        engine, [&] { return Hole(engine) && Hole(engine)->standingOpen(); }, 3.0));
    RunFor(engine, 0.5);
    LookAtEverySize(engine, "menu", false);

    Button* gear = FindButton(engine, "Gear");
    ASSERT_NE(gear, nullptr);
    ASSERT_TRUE(engine.ui().PressAt(*gear));
    RunFor(engine, 0.8);
    ASSERT_NE(FindButton(engine, "SoundButton"), nullptr) << "the drawer has opened";
    LookAtEverySize(engine, "menu-settings", false);
    ASSERT_TRUE(engine.ui().PressAt(*gear));
    RunFor(engine, 0.8);

    Button* play = FindButton(engine, screens::kStartButton);
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(engine.ui().PressAt(*play));
    RunFor(engine, 0.3);
    ASSERT_EQ(engine.scenes().activeBuildIndex(), kStartMenuScene);
    LookAtEverySize(engine, "menu-closing", true);

    ASSERT_TRUE(RunUntil(
        engine, [&] { return engine.scenes().activeBuildIndex() == kRaceScene; }, 3.0));
    RunFor(engine, 0.4);
    LookAtEverySize(engine, "race-opening", true);
    const CountdownTimerUI* countdown = engine.scenes().FindObjectOfType<CountdownTimerUI>();
    ASSERT_NE(countdown, nullptr);
    ASSERT_TRUE(RunUntil(
        engine, [&] { return Hole(engine)->standingOpen(); }, 3.0));
    if (countdown->countText && countdown->sceneObject().activeInHierarchy() &&
        !countdown->countText->text.empty())
        LookAtEverySize(engine, "countdown", false,
                        {"LeftButton", "RightButton", "BiteMeter", "HUD/Countdown"});
    else
        ADD_FAILURE() << "the countdown was over before the overlay had opened";

    ASSERT_TRUE(RunUntil(
        engine, [&] { return watch && watch->started; }, 10.0));
    RunFor(engine, 6.0);
    LookAtEverySize(engine, "race", false,
                    {"LeftButton", "RightButton", "BiteMeter", "Scoreboard", "TapHint"});

    ASSERT_TRUE(RunUntil(
        engine, [&] { return watch && watch->ended(); }, 120.0))
        << "nobody won";
    // The admiration shot: 1.5 s of the camera's move, then 1.5 s on the winner before the cover closes.
    RunFor(engine, 2.2);
    LookAtEverySize(engine, "admiration", false);
    RunFor(engine, 1.05);
    LookAtEverySize(engine, "ranking-closing", true);
    ASSERT_TRUE(RunUntil(
        engine, [&] { return watch->overlayOpen(); }, 5.0));
    RunFor(engine, 1.5);
    ASSERT_NE(FindButton(engine, screens::kRetryButton), nullptr) << "the end panel is up";
    LookAtEverySize(engine, "ranking", false, {"EndPanel", "FacesBanner", "Scoreboard"}, Watched::Everyone);
}

}  // namespace
}  // namespace munch
