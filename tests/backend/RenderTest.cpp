// The renderer, frame by frame offscreen (SDL's offscreen driver with EGL where there is no display):
// scenes show what they hold, the cutout overlay covers and opens, blend shapes and hidden renderers
// reach the picture, the UI draws and tints, text looks the same after the glyph atlas refills, and
// instancing keeps the draw calls flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/Backend.h"
#include "content/ContentIds.h"
#include "content/GameAssets.h"
#include "content/Meshes.h"
#include "content/Sprites.h"
#include "platform/Assets.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/UI.h"
#include "support/OffscreenSkip.h"

#ifdef MUNCH_HAVE_WINDOW
#include "backend/sdl/Offscreen.h"
#include "backend/sdl/Png.h"
#endif

namespace munch {
namespace {

// One hamster's outfit in the test scenes that dress four of them.
struct Look {
    Color fur;
    // This is a material name, not a mesh id: the hamster asks for the general cloth mesh and the
    // material's name picks the outfit, so "Cloth Hoodie" draws hamster_cloth_hoodie. Null leaves
    // the cloth out.
    const char* cloth;
    Color clothColour;
    // Unlike the cloth, the hat is named directly by its mesh id. Null leaves the hamster
    // bareheaded.
    const char* hat;
    Color hatColour;
};

// A quarter of the 1080 by 1920 units a screen canvas is laid out in, so four canvas units make
// one pixel: a rectangle 1000 units wide covers 250 pixels. The pixel positions in the UI tests
// follow from this.
constexpr int kWidth = 270;
constexpr int kHeight = 480;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Each call makes a new material, even for the same name and colour. Scenes that call it once per
// mesh therefore also check that separate but equal materials can be drawn together.
std::shared_ptr<Material> Paint(const char* name, Color color, ShaderKind kind = ShaderKind::Standard) {
    return std::make_shared<Material>(name, color, kind);
}

// R chooses the component: the default MeshRenderer for rigid meshes, SkinnedMesh for those that
// take blend shapes or several materials. The placement is relative to the parent when one is
// given, and to the scene otherwise.
template <class R = MeshRenderer>
R& AddMesh(Scene& scene, const char* mesh, std::shared_ptr<Material> material, Vec3 at,
           Vec3 euler = Vec3(0.0f), Vec3 scale = Vec3(1.0f), Node* parent = nullptr) {
    SceneObject& object = scene.CreateObject(mesh, parent);
    object.node().SetLocalPosition(at);
    object.node().SetLocalEulerAngles(euler);
    object.node().SetLocalScale(scale);
    auto& renderer = object.AddComponent<R>();
    renderer.mesh = mesh;
    renderer.SetMaterial(std::move(material));
    return renderer;
}

// The position is set before LookAt, because the direction to the target is taken from where the
// camera stands. The camera is returned so that a test can change its clear colour.
Camera& AddCamera(Scene& scene, Vec3 at, Vec3 target, float fov = 45.0f) {
    SceneObject& object = scene.CreateObject("Camera");
    object.node().SetPosition(at);
    object.node().LookAt(target);
    auto& camera = object.AddComponent<Camera>();
    camera.fieldOfView = fov;
    return camera;
}

// Every lit scene here shares this one light direction. The colour tests further down look at
// shaded pixels, so turning the sun shifts the counts they are compared with.
void AddSun(Scene& scene) {
    SceneObject& sun = scene.CreateObject("Sun");
    sun.node().SetLocalEulerAngles({50.0f, -30.0f, 0.0f});
    sun.AddComponent<LightSource>();
}

// With both anchors on one point the rectangle does not stretch, and sizeDelta is its whole size.
// The pivot is that same point, so the position runs from a point of the parent to the same point
// of the rectangle: anchor {0.5, 1}, position {0, -40} and size {1000, 200} hang it 40 units below
// the top edge, centred.
UIRect& PlaceRect(SceneObject& object, Vec2 anchor, Vec2 position, Vec2 size) {
    auto& rect = object.AddComponent<UIRect>();
    rect.anchorMin = rect.anchorMax = rect.pivot = anchor;
    rect.anchoredPosition = position;
    rect.sizeDelta = size;
    return rect;
}

// A hamster like the game's: body with its bubble, cheeks, cloth and a hat, facing `yaw`.
SkinnedMesh& AddHamster(Scene& scene, Vec3 at, float yaw, Color fur, const char* cloth, Color clothColour,
                        const char* hat, Color hatColour) {
    // Cheeks, cloth and hat are created as children of this body's node, so moving, turning or
    // mirroring the body carries the whole hamster. The mirroring test relies on that by scaling
    // the body alone.
    SceneObject& body = scene.CreateObject("Body");
    body.node().SetLocalPosition(at);
    body.node().SetLocalEulerAngles({0.0f, yaw, 0.0f});
    auto& mesh = body.AddComponent<SkinnedMesh>();
    mesh.mesh = ids::kHamsterBody;
    const auto furMaterial = Paint("Fur", fur, ShaderKind::Fur);
    // The body mesh has three material slots: the first two take the fur colour and the third the
    // cream one. Part of a hamster is therefore never fur coloured, which the tests that look for
    // orange allow for.
    mesh.SetMaterials(
        {furMaterial, furMaterial, Paint("Fur Cream", {0.99f, 0.92f, 0.8f, 1.0f}, ShaderKind::Fur)});
    // The bubble sits on the body only, yet the cloth below it has to swell along, as the bubble
    // test checks. Tests change its radius after the scene is built.
    auto& bubble = body.AddComponent<BubbleDeformer>();
    bubble.center = {0.0f, 0.35f, 0.0f};
    bubble.falloff = 0.6f;
    auto& cheeks = AddMesh<SkinnedMesh>(scene, ids::kHamsterCheeks,
                                        Paint("Cheeks", {0.98f, 0.72f, 0.7f, 1.0f}, ShaderKind::Fur),
                                        {0.0f, 0.55f, 0.18f}, Vec3(0.0f), Vec3(1.0f), &body.node());
    // Shape 0 is the puffed cheeks, the only blend shape of that mesh. Weights run from 0, slim as
    // here, to 100, full.
    cheeks.SetBlendShapeWeight(0, 0.0f);
    if (cloth)
        AddMesh<SkinnedMesh>(scene, ids::kHamsterCloth, Paint(cloth, clothColour), Vec3(0.0f), Vec3(0.0f),
                             Vec3(1.0f), &body.node());
    if (hat)
        AddMesh(scene, hat, Paint("Hat", hatColour), {0.0f, 0.95f, 0.05f}, Vec3(0.0f), Vec3(1.0f),
                &body.node());
    return mesh;
}

class RenderTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test's body from running at all. The screen size is set to
    // the size Draw uses by default; a test that draws at another size sets it again, so that the
    // UI is laid out for the picture it is drawn into.
    void SetUp() override {
        MUNCH_SKIP_WITHOUT_OFFSCREEN();
        engine_.input().SetScreenSize(kWidth, kHeight);
    }

    // Builds a new scene in place of the one before. Pointers that a test collects inside the
    // callback belong to that scene and are used only until the next Open.
    Scene& Open(const std::function<void(Scene&)>& build) { return engine_.scenes().OpenScene(build); }
    // A hundred frames of one scene, through the ones that build ahead, all alike.
    void ExpectBuildingAheadToChangeNothing(bool hamster);

    // Renders the loaded scene; fails the test when the frame cannot be drawn.
    std::vector<std::uint8_t> Draw(int width = kWidth, int height = kHeight) {
        // Without the window code this stays empty, and it can stay empty when rendering fails,
        // since the expectation below lets the test go on. A test must check for an empty frame
        // before it reads single pixels.
        std::vector<std::uint8_t> rgba;
#ifdef MUNCH_HAVE_WINDOW
        std::string error;
        EXPECT_TRUE(RenderFrameToPixels(engine_, width, height, rgba, error, &stats_)) << error;
        // MUNCH_TEST_FRAMES=<folder> keeps every frame the tests draw, to look at.
        if (const char* folder = std::getenv("MUNCH_TEST_FRAMES"); folder && *folder && !rgba.empty()) {
            // The file name is the test's name and a running number, so a test that draws three
            // frames leaves _0, _1 and _2 in the order they were drawn.
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            const std::string path =
                std::string(folder) + "/" + info->name() + "_" + std::to_string(frames_++) + ".png";
            // Alpha is made opaque in a copy, because a picture viewer would otherwise blend the
            // frame with its own background. The frame handed back to the test keeps the bytes as
            // they were read. A failed write here does not fail the test.
            std::vector<std::uint8_t> opaque = rgba;
            for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
            WritePng(path, width, height, opaque, error);
        }
#endif
        (void)width, (void)height;
        return rgba;
    }

    // x from the left, y from the top.
    static Rgb At(const std::vector<std::uint8_t>& f, int x, int y, int width = kWidth) {
        // Rows follow each other from the top, four bytes a pixel: (3, 2) in a frame 270 wide
        // starts at byte (2 * 270 + 3) * 4 = 2172. Nothing checks the range, and a frame of
        // another width must pass that width or the pixel comes from the wrong row.
        const std::size_t i =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {f[i], f[i + 1], f[i + 2]};
    }
    // Alpha is passed over. An empty frame simply counts 0, so a test that expects 0 needs another
    // check to show that something was drawn.
    static int Count(const std::vector<std::uint8_t>& f, const std::function<bool(Rgb)>& match) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < f.size(); i += 4)
            if (match({f[i], f[i + 1], f[i + 2]})) ++n;
        return n;
    }
    // The tolerance holds for each channel by itself, not for their sum: with 3, {26, 15, 31} is
    // near {23, 18, 31} but {27, 18, 31} is not.
    static bool Near(Rgb c, Rgb want, int tolerance = 12) {
        return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
               std::abs(c.b - want.b) <= tolerance;
    }

    Engine engine_;
    int frames_ = 0;
#ifdef MUNCH_HAVE_WINDOW
    // Holds the figures of the latest Draw only. A test that compares two frames must copy it
    // before drawing the second.
    FrameStats stats_;
#endif
};

// These colour tests compare the channels with each other rather than with one exact colour, so
// light and shade on a surface do not throw it out. The meadow's {140, 204, 107} passes with room
// to spare: 204 is above 140 + 25 and 107 + 25.
bool Greenish(Rgb c) {
    return c.g > c.r + 25 && c.g > c.b + 25;
}
// Orange and Golden overlap: the fur's plain {237, 128, 51} and the boost leaf's {255, 199, 46}
// each pass both. Use either one only where the scene, or the part of the frame looked at, does
// not hold the other.
bool Orange(Rgb c) {
    return c.r > 150 && c.g > 70 && c.g < c.r - 30 && c.b < c.g - 20;
}
bool Golden(Rgb c) {
    return c.r > 150 && c.g > 110 && c.b < c.g - 60 && c.r >= c.g;
}
// Asking for red above green as well as blue above green keeps the sky out: {135, 207, 235} has
// less red than green, while the withered leaf's {133, 82, 158} passes both.
bool Purple(Rgb c) {
    return c.b > c.g + 25 && c.r > c.g + 10;
}
// Many tests take every pixel that fails this as something drawn in front of the sky, so a scene
// measured that way should hold no pale blue objects.
bool Skyish(Rgb c) {
    return c.b > c.r + 25 && c.b > 150;
}

// ---- Scenes in 3D ----

TEST_F(RenderTest, SceneShowsSkyGroundAndHamsterInTheirColours) {
    Open([](Scene& s) {
        AddCamera(s, {0.0f, 1.2f, 3.0f}, {0.0f, 0.45f, 0.0f});
        AddSun(s);
        AddMesh(s, ids::kGround, Paint("Meadow", {0.55f, 0.8f, 0.42f, 1.0f}), Vec3(0.0f), Vec3(0.0f),
                {40.0f, 1.0f, 40.0f});
        AddHamster(s, Vec3(0.0f), 0.0f, {0.93f, 0.5f, 0.2f, 1.0f}, nullptr, {}, nullptr, {});
    });
    const auto frame = Draw();
    ASSERT_FALSE(frame.empty());
    // Two pixels below the top edge and four in from the bottom left corner: both lie well clear
    // of the hamster in the middle, so neither depends on its exact outline.
    EXPECT_TRUE(Skyish(At(frame, kWidth / 2, 2))) << "the top of the frame is sky";
    EXPECT_TRUE(Greenish(At(frame, 4, kHeight - 4))) << "the bottom corner is meadow";
    const int fur = Count(frame, Orange);
    // At 270 by 480 this asks for more than 3240 orange pixels.
    EXPECT_GT(fur, kWidth * kHeight / 40) << "the hamster's fur fills a good part of the middle";
    // Either of two points will do, since one of them may land on the cream or on a painted detail
    // instead of the fur.
    EXPECT_TRUE(Orange(At(frame, kWidth / 2, kHeight / 2 + 20)) ||
                Orange(At(frame, kWidth / 2 + 30, kHeight / 2 + 40)));
}

TEST_F(RenderTest, EachLeafKindDrawsInItsOwnColour) {
    Open([](Scene& s) {
        // From -z, so +x is on the right of the picture.
        AddCamera(s, {0.0f, 2.0f, -1.0f}, {0.0f, 0.0f, 0.0f}, 55.0f);
        AddSun(s);
        AddMesh(s, ids::kLeafNormal, Paint("Leaf", {0.36f, 0.74f, 0.29f, 1.0f}, ShaderKind::Leaf),
                {-0.45f, 0.0f, 0.0f});
        AddMesh(s, ids::kLeafBoost, Paint("Gold", {1.0f, 0.78f, 0.18f, 1.0f}, ShaderKind::Leaf),
                {0.0f, 0.0f, 0.0f});
        AddMesh(s, ids::kLeafStun, Paint("Withered", {0.52f, 0.32f, 0.62f, 1.0f}, ShaderKind::Leaf),
                {0.45f, 0.0f, 0.0f});
    });
    const auto frame = Draw();
    ASSERT_FALSE(frame.empty());
    // Splits the picture into columns 0 to 89, 90 to 179 and 180 to 269 and counts in one of them.
    // The leaves stand at x -0.45, 0 and 0.45, so each has a third to itself, and a colour in the
    // wrong place is caught as well as a missing one.
    auto third = [&](int which, const std::function<bool(Rgb)>& match) {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = which * kWidth / 3; x < (which + 1) * kWidth / 3; ++x)
                if (match(At(frame, x, y))) ++n;
        return n;
    };
    EXPECT_GT(third(0, Greenish), 300);
    EXPECT_GT(third(1, Golden), 300);
    EXPECT_GT(third(2, Purple), 300);
    EXPECT_LT(third(0, Purple) + third(0, Golden), 40)
        << "no other leaf's colour leaks into the normal one's place";
}

// The marks laid on a leaf's face (the normal leaf's pale midrib and veins, the boost's red-rimmed
// bolt, the stun's skull) sit just above the face's surface as it is divided into triangles: seen
// from straight above and from low down the conveyor, each still shows over the face instead of
// sinking into it.
TEST_F(RenderTest, MarksOnALeafShowOverItsFace) {
    struct Case {
        const char* mesh;
        Color material;
        // A lambda without captures converts to a plain function pointer, which lets the table
        // below stay a simple constant array.
        bool (*mark)(Rgb);
        const char* what;
        // Indexed like the views further down: the first number is for the view from above, the
        // second for the low one, where the leaf is foreshortened and less of the mark shows.
        std::array<int, 2> least;  // pixels of the mark's colour from each view: about half of what shows
    };
    // Each mark test has to reject the face it lies on. For the normal leaf the red must be
    // between 0.6 and 0.8 of the green, written in whole numbers: the face's {92, 189, 74} gives
    // 920 against 1134 and is left out, while the paler midrib passes. The boost's gold has far
    // too much green for the red rim, and the stun's purple is too dark for bone.
    const Case cases[] = {
        {ids::kLeafNormal,
         {0.36f, 0.74f, 0.29f, 1.0f},
         [](Rgb c) { return c.g > 120 && c.r * 10 > c.g * 6 && c.r * 10 < c.g * 8 && c.b < c.r; },
         "pale midrib and veins",
         {2500, 900}},
        {ids::kLeafBoost,
         {1.0f, 0.78f, 0.18f, 1.0f},
         [](Rgb c) { return c.r > 120 && c.g * 10 < c.r * 3; },
         "red bolt rim",
         {1400, 600}},
        {ids::kLeafStun,
         {0.52f, 0.32f, 0.62f, 1.0f},
         [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; },
         "bone skull",
         {6000, 2000}},
    };
    struct View {
        Vec3 eye;
        const char* name;
    };
    // The eye is a little off the vertical even in the view from above: looking exactly straight
    // down would leave the camera without a heading to turn to.
    const std::array<View, 2> views{View{{0.0f, 1.1f, -0.02f}, "above"},
                                    View{{0.0f, 0.35f, -0.9f}, "low down the conveyor"}};
    for (const Case& c : cases)
        for (std::size_t v = 0; v < views.size(); ++v) {
            const View& view = views[v];
            // A scene holds one leaf seen from one side, so six scenes are drawn in all and the
            // counts never mix two marks.
            Open([&](Scene& s) {
                AddCamera(s, view.eye, {0.0f, 0.05f, 0.0f}, 30.0f);
                AddSun(s);
                AddMesh(s, c.mesh, Paint("Leaf", c.material, ShaderKind::Leaf), Vec3(0.0f));
            });
            const auto frame = Draw();
            ASSERT_FALSE(frame.empty());
            EXPECT_GT(Count(frame, c.mark), c.least[v])
                << c.mesh << ": " << c.what << " seen from " << view.name;
        }
}

TEST_F(RenderTest, CheekWeightChangesTheSilhouette) {
    SkinnedMesh* cheeks = nullptr;
    Open([&](Scene& s) {
        // Straight from behind, as the race camera sees the hamsters: puffed cheeks stick out sideways.
        AddCamera(s, {0.0f, 0.6f, -5.0f}, {0.0f, 0.55f, 0.0f}, 30.0f);
        AddSun(s);
        AddHamster(s, Vec3(0.0f), 0.0f, {0.93f, 0.5f, 0.2f, 1.0f}, nullptr, {}, nullptr, {});
        // The cheeks are an object of their own below the body, so they are found by mesh id among
        // all the skinned meshes of the scene.
        std::vector<SkinnedMesh*> meshes;
        s.FindObjectsOfType<SkinnedMesh>(meshes);
        for (SkinnedMesh* m : meshes)
            if (m->mesh == ids::kHamsterCheeks) cheeks = m;
    });
    ASSERT_NE(cheeks, nullptr);
    // Measures the loaded scene as it stands now: the width of its widest row of pixels that are
    // not sky, and the number of such pixels. Both are taken from one fresh frame, so calling it
    // again after a change gives a comparable pair.
    auto silhouette = [&] {
        const auto frame = Draw();
        int widest = 0;
        for (int y = 0; y < kHeight; ++y) {
            // The limits start inside out, so a row of nothing but sky gives -1 - 270 = -271 and
            // cannot win against the widest so far.
            int left = kWidth, right = -1;
            for (int x = 0; x < kWidth; ++x)
                if (!Skyish(At(frame, x, y))) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            widest = std::max(widest, right - left);
        }
        return std::pair{widest, Count(frame, [](Rgb c) { return !Skyish(c); })};
    };
    const auto [slimWidth, slimArea] = silhouette();
    // Only the weight changes between the two measurements, with the same scene, camera and
    // hamster, so the difference in outline comes from the blend shape alone.
    cheeks->SetBlendShapeWeight(0, 100.0f);
    const auto [puffedWidth, puffedArea] = silhouette();
    EXPECT_GT(puffedWidth, slimWidth + 6) << "full cheeks widen the hamster";
    EXPECT_GT(puffedArea, slimArea);
}

// The cheeks of every hamster are instances of one mesh, drawn together: each keeps its own weight,
// whichever of them is weighted.
TEST_F(RenderTest, OnlyTheWeightedOfTwoHamstersPuffsItsCheeks) {
    // Each hamster takes its turn, so a weight that is given to every instance, or always to the
    // first or the last one, fails in at least one of the two rounds.
    for (const int puffed : {0, 1}) {
        std::vector<SkinnedMesh*> cheeks;
        Open([&](Scene& s) {
            // From behind (-z): the hamster at -x stands on the left of the picture.
            AddCamera(s, {0.0f, 0.6f, -11.0f}, {0.0f, 0.55f, 0.0f}, 30.0f);
            AddSun(s);
            // The hamster at -x is made first, so cheeks[0] is the one in the left half of the
            // picture. The index of the puffed hamster and the index of the half measured below
            // have to agree.
            for (const float x : {-0.65f, 0.65f}) {
                SkinnedMesh& body =
                    AddHamster(s, {x, 0.0f, 0.0f}, 0.0f, {0.93f, 0.5f, 0.2f, 1.0f}, nullptr, {}, nullptr, {});
                std::vector<SkinnedMesh*> parts;
                // Searches below this body only. That ties each pair of cheeks to its hamster
                // without relying on the order in which a search of the whole scene would list
                // them.
                body.sceneObject().GetComponentsInChildren<SkinnedMesh>(parts);
                for (SkinnedMesh* part : parts)
                    if (part->mesh == ids::kHamsterCheeks) cheeks.push_back(part);
            }
        });
        ASSERT_EQ(cheeks.size(), 2u);
        cheeks[static_cast<std::size_t>(puffed)]->SetBlendShapeWeight(0, 100.0f);
        const auto frame = Draw();
        ASSERT_FALSE(frame.empty());
        // The widest row within columns fromX up to but not including toX. As the limits start
        // inside out, a row with only sky gives a negative width: for 0 to 135 it is -1 - 135 =
        // -136.
        auto widest = [&](int fromX, int toX) {
            int most = 0;
            for (int y = 0; y < kHeight; ++y) {
                int left = toX, right = fromX - 1;
                for (int x = fromX; x < toX; ++x)
                    if (!Skyish(At(frame, x, y))) left = std::min(left, x), right = std::max(right, x);
                most = std::max(most, right - left);
            }
            return most;
        };
        // Left half first, matching the order of the cheeks, so halves[puffed] is the weighted
        // hamster's width and halves[1 - puffed] the other's.
        const int halves[2] = {widest(0, kWidth / 2), widest(kWidth / 2, kWidth)};
        EXPECT_GT(halves[puffed], halves[1 - puffed] + 8) << "hamster " << puffed << " has the full cheeks";
    }
}

// A mirrored instance winds its faces the other way round: it must still show the outside of its
// closed pieces, lit as the unmirrored one is, not their inside.
TEST_F(RenderTest, MirroredHamsterShowsItsOutside) {
    // Returns how many fur pixels show and their mean brightness, the three channels added up, so
    // from 0 to 765. A mirror of -1 flips the body and everything worn on it along x.
    auto fur = [&](float mirror) {
        Open([&](Scene& s) {
            AddCamera(s, {0.0f, 1.0f, 3.0f}, {0.0f, 0.45f, 0.0f}, 40.0f);
            AddSun(s);
            SkinnedMesh& body =
                AddHamster(s, Vec3(0.0f), 0.0f, {0.93f, 0.5f, 0.2f, 1.0f}, nullptr, {}, nullptr, {});
            body.node().SetLocalScale({mirror, 1.0f, 1.0f});
        });
        const auto frame = Draw();
        int count = 0;
        double brightness = 0.0;
        for (std::size_t i = 0; i + 3 < frame.size(); i += 4) {
            const Rgb c{frame[i], frame[i + 1], frame[i + 2]};
            if (!Orange(c)) continue;
            ++count;
            brightness += c.r + c.g + c.b;
        }
        // With no fur in the picture the brightness is 0 instead of a division by zero.
        return std::pair{count, count ? brightness / count : 0.0};
    };
    const auto [plainCount, plainBrightness] = fur(1.0f);
    const auto [mirroredCount, mirroredBrightness] = fur(-1.0f);
    ASSERT_GT(plainCount, kWidth * kHeight / 20);
    // The outline may differ by a tenth, since the flipped hamster need not fall on the same
    // pixels. The brightness is held tighter, to a twentieth: inner faces showing in place of
    // outer ones would catch the sun differently even where the outline stays the same.
    EXPECT_NEAR(mirroredCount, plainCount, plainCount / 10);
    EXPECT_NEAR(mirroredBrightness, plainBrightness, plainBrightness * 0.05);
}

TEST_F(RenderTest, BubbleRadiusSwellsTheBodyAndItsCloth) {
    BubbleDeformer* bubble = nullptr;
    Open([&](Scene& s) {
        AddCamera(s, {0.0f, 0.5f, 3.0f}, {0.0f, 0.45f, 0.0f}, 30.0f);
        AddSun(s);
        SkinnedMesh& body = AddHamster(s, Vec3(0.0f), 0.0f, {0.93f, 0.5f, 0.2f, 1.0f}, "Cloth Overalls",
                                       {0.2f, 0.3f, 0.9f, 1.0f}, nullptr, {});
        bubble = body.GetComponent<BubbleDeformer>();
    });
    ASSERT_NE(bubble, nullptr);
    // The last condition is what keeps the sky out: {135, 207, 235} meets the first three, but has
    // both blue and green above 150. The cloth's {51, 77, 230} has little green and stays in.
    auto blue = [](Rgb c) {
        return c.b > c.r + 40 && c.b > c.g + 20 && c.b < 250 && !(c.b > 150 && c.g > 150);
    };
    const auto before = Draw();
    // The radius is read when the frame is drawn: the engine takes no step between the two
    // pictures.
    bubble->radius = 0.25f;
    const auto after = Draw();
    // More than 500 further pixels of outline are asked for, so that a few changed edge pixels
    // cannot pass for a swollen body.
    EXPECT_GT(Count(after, [](Rgb c) { return !Skyish(c); }),
              Count(before, [](Rgb c) { return !Skyish(c); }) + 500);
    EXPECT_GT(Count(after, blue), Count(before, blue)) << "the cloth swells with the body it is worn on";
}

TEST_F(RenderTest, DisabledRendererDrawsNothing) {
    MeshRenderer* leaf = nullptr;
    Open([&](Scene& s) {
        AddCamera(s, {0.0f, 1.2f, 0.4f}, {0.0f, 0.0f, 0.0f}, 40.0f);
        AddSun(s);
        leaf = &AddMesh(s, ids::kLeafStun, Paint("Withered", {0.52f, 0.32f, 0.62f, 1.0f}, ShaderKind::Leaf),
                        Vec3(0.0f));
    });
    // The same leaf is drawn three times, and this first count shows that it can be seen at all;
    // without it the two zeros below would prove nothing.
    const int shown = Count(Draw(), Purple);
    EXPECT_GT(shown, 1000);
    leaf->enabled = false;
    EXPECT_EQ(Count(Draw(), Purple), 0);
    // The renderer is switched on again before its object is switched off, so the last frame tests
    // the object's state alone.
    leaf->enabled = true;
    leaf->sceneObject().SetActive(false);
    EXPECT_EQ(Count(Draw(), Purple), 0) << "an inactive object is not drawn either";
}

// A decoration draws exactly what a child object at its placement holding the same mesh would draw,
// through its object's own placement, mirroring and bubble, seen-through or opaque; it goes with its
// object when that is switched off, and alone when it is disabled. The same holds for a decoration
// on its object's renderer, down a placed renderer's placement too: a placed renderer draws what a
// child object at its placement would, and a decoration on a renderer hides with it.
TEST_F(RenderTest, DecorationDrawsAsAChildObjectAtItsPlacementWould) {
    struct Placement {
        Vec3 at, euler, scale;
    };
    struct Case {
        const char* what;
        Placement holder;      // the object carrying the decoration, which shows a mesh of its own
        const char* mesh;      // the decoration's
        Placement decoration;  // relative to the holder
        ShaderKind look;
        Color color;
        float bubble;  // the holder's bubble radius; 0 for none
    };
    // Each case adds something a wrong matrix or draw state would get wrong: blending on a tilted
    // and enlarged holder, a turn and an uneven scale on top of a turned holder, a mirrored holder
    // with x scaled by -1.3, and a bubble that has to reach the decoration too.
    const Case cases[] = {
        {"a see-through drop on a tilted, enlarged leaf",
         {{0.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f}, Vec3(1.7f)},
         ids::kLeafDew,
         {LeafDewSpot(ids::kLeafNormal), Vec3(0.0f), Vec3(0.6f)},
         ShaderKind::Glow,
         {0.85f, 0.95f, 1.0f, 0.7f},
         0.0f},
        {"a turned, squashed opaque cap on a turned leaf",
         {{0.1f, 0.0f, 0.0f}, {10.0f, 30.0f, 0.0f}, Vec3(1.2f)},
         ids::kHatCap,
         {{0.05f, 0.08f, 0.1f}, {0.0f, 45.0f, 20.0f}, {0.5f, 0.3f, 0.4f}},
         ShaderKind::Standard,
         {0.9f, 0.25f, 0.25f, 1.0f},
         0.0f},
        {"a cap on a mirrored leaf",
         {{0.0f, 0.0f, 0.0f}, {0.0f, -20.0f, 0.0f}, {-1.3f, 1.3f, 1.3f}},
         ids::kHatCap,
         {{0.12f, 0.05f, 0.0f}, {15.0f, 0.0f, 0.0f}, Vec3(0.4f)},
         ShaderKind::Standard,
         {0.9f, 0.25f, 0.25f, 1.0f},
         0.0f},
        {"a cap swollen by its holder's bubble",
         {{0.0f, -0.1f, 0.0f}, Vec3(0.0f), Vec3(1.0f)},
         ids::kHatCap,
         {{0.0f, 0.12f, 0.05f}, {0.0f, 0.0f, 10.0f}, Vec3(0.45f)},
         ShaderKind::Standard,
         {0.9f, 0.25f, 0.25f, 1.0f},
         0.15f},
    };
    // Child: the reference, the decoration's mesh on a child object of the holder. The others draw it
    // with a decoration: OnNode, on the holder object; OnRenderer, on the holder object's renderer;
    // OnPlaced, on a placed renderer that stands in for the holder object, on the leaf object itself.
    enum class Holder { Child, OnNode, OnRenderer, OnPlaced };
    // Without keeps the holder and leaves the decoration out. HolderOff, DecorationOff and
    // RendererOff build everything and then switch one thing off. Nothing is the empty sky, with
    // only the camera and the sun.
    enum class Way { Shown, Without, HolderOff, DecorationOff, RendererOff, Nothing };
    constexpr Vec3 kBubbleCentre{0.0f, 0.1f, 0.0f};  // in the holder's space
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every picture gets a scene built from scratch, so no state carries over from one way to
        // the next. The figures of the draw stay in stats_ until the next call.
        auto draw = [&](Holder kind, Way way) {
            Open([&](Scene& s) {
                AddCamera(s, {0.0f, 1.6f, 0.9f}, {0.0f, 0.0f, 0.0f}, 40.0f);
                AddSun(s);
                // The camera and the sun are already there, so this picture shows just the
                // background that a hidden holder must leave behind.
                if (way == Way::Nothing) return;
                SceneObject& leafObject = s.CreateObject("Leaf");
                const auto leafPaint = Paint("Leaf", {0.36f, 0.74f, 0.29f, 1.0f}, ShaderKind::Leaf);
                Renderer* leaf = nullptr;
                SceneObject* holder = nullptr;
                // The same placement is written down in two ways. A placed renderer carries it
                // itself and its object stays at the origin, whereas in the other kinds it belongs
                // to a child object of the leaf. Both must come out at the same place, as the
                // pixels are compared exactly.
                if (kind == Holder::OnPlaced) {
                    auto& placed = leafObject.AddComponent<PlacedMeshRenderer>();
                    placed.mesh = ids::kLeafNormal;
                    placed.SetMaterial(leafPaint);
                    placed.localPosition = c.holder.at;
                    placed.SetLocalEulerAngles(c.holder.euler);
                    placed.localScale = c.holder.scale;
                    leaf = &placed;
                    holder = &leafObject;
                } else {
                    MeshRenderer& own = AddMesh(s, ids::kLeafNormal, leafPaint, c.holder.at, c.holder.euler,
                                                c.holder.scale, &leafObject.node());
                    leaf = &own;
                    holder = &own.sceneObject();
                }
                if (c.bubble > 0.0f) {
                    // The bubble's centre is in the space of the object that carries it. In the
                    // one case with a bubble, the holder stands at {0, -0.1, 0}, so for the placed
                    // renderer the centre {0, 0.1, 0} becomes {0, 0, 0} on the leaf object. That
                    // holder's scale is 1, so radius and falloff mean the same length in both
                    // spaces; a scaled holder would need them converted as well.
                    auto& bubble = holder->AddComponent<BubbleDeformer>();
                    bubble.radius = c.bubble;
                    bubble.falloff = 0.2f;
                    // The placed renderer's bubble sits on the leaf object, in its space.
                    bubble.center = kind == Holder::OnPlaced
                                        ? Vec3(static_cast<const PlacedMeshRenderer*>(leaf)->LocalMatrix() *
                                               Vec4(kBubbleCentre, 1.0f))
                                        : kBubbleCentre;
                }
                // This hides the holder's own mesh only and leaves its object active, which sets a
                // decoration on the node apart from one on the renderer.
                leaf->enabled = way != Way::RendererOff;
                const auto paint = Paint("Decoration", c.color, c.look);
                if (kind == Holder::Child) {
                    if (way != Way::Without)
                        AddMesh(s, c.mesh, paint, c.decoration.at, c.decoration.euler, c.decoration.scale,
                                &holder->node());
                } else if (way != Way::Without) {
                    auto& decoration = holder->AddComponent<MeshDecoration>();
                    decoration.mesh = c.mesh;
                    decoration.SetMaterial(paint);
                    decoration.localPosition = c.decoration.at;
                    // The child object takes the same angles through its node. The quaternion made
                    // here has to describe the same turn, or the exact comparison fails.
                    decoration.localRotation = EulerToQuat(c.decoration.euler);
                    decoration.localScale = c.decoration.scale;
                    // On for both OnRenderer and OnPlaced: the decoration then follows the
                    // renderer, with its placement and its enabled state, and not just the
                    // object's node.
                    decoration.onRenderer = kind != Holder::OnNode;
                    decoration.enabled = way != Way::DecorationOff;
                }
                // Switched off once everything is in place, so the decoration goes through the
                // holder and not because it was never made.
                if (way == Way::HolderOff) holder->SetActive(false);
            });
            return Draw();
        };
        // The four pictures with a child object are the references for this case and are drawn
        // once, then compared with each of the three ways to decorate.
        const auto child = draw(Holder::Child, Way::Shown);
        ASSERT_FALSE(child.empty());
#ifdef MUNCH_HAVE_WINDOW
        // Copied now, because each later Draw overwrites stats_.
        const FrameStats childStats = stats_;
#endif
        const auto without = draw(Holder::Child, Way::Without);
        const auto nothing = draw(Holder::Child, Way::Nothing);
        const auto bareLeaf = draw(Holder::Child, Way::RendererOff);
        for (const Holder kind : {Holder::OnNode, Holder::OnRenderer, Holder::OnPlaced}) {
            SCOPED_TRACE(kind == Holder::OnNode       ? "on the node"
                         : kind == Holder::OnRenderer ? "on the renderer"
                                                      : "on a placed renderer");
            const auto decorated = draw(kind, Way::Shown);
#ifdef MUNCH_HAVE_WINDOW
            const FrameStats decoratedStats = stats_;
#endif
            // shown counts the pixels that the child's mesh changes, differing those where the
            // decoration departs from the child. Each comparison adds 0 or 1, so a pixel counts
            // once however many of its channels differ.
            int shown = 0, differing = 0;
            for (std::size_t i = 0; i < child.size(); i += 4) {
                shown += child[i] != without[i] || child[i + 1] != without[i + 1] ||
                         child[i + 2] != without[i + 2];
                differing += child[i] != decorated[i] || child[i + 1] != decorated[i + 1] ||
                             child[i + 2] != decorated[i + 2];
            }
            ASSERT_GT(shown, 150) << "the child's mesh must show for the comparison to mean anything";
            EXPECT_EQ(differing, 0) << "pixels where the decoration is not drawn as the child was";
#ifdef MUNCH_HAVE_WINDOW
            // Equal pixels alone would still allow a decoration to cost a draw of its own; these
            // figures hold it to the same batches, instances and triangles as a child object.
            EXPECT_EQ(decoratedStats.drawCalls, childStats.drawCalls);
            EXPECT_EQ(decoratedStats.meshInstances, childStats.meshInstances);
            EXPECT_EQ(decoratedStats.triangles, childStats.triangles);
#endif
            // From here on whole frames are compared byte for byte, alpha included.
            EXPECT_TRUE(draw(kind, Way::Without) == without)
                << "the holder's own mesh is not drawn as the child object's was";
            EXPECT_TRUE(draw(kind, Way::DecorationOff) == without) << "a disabled decoration draws nothing";
            EXPECT_TRUE(draw(kind, Way::HolderOff) == nothing)
                << "switching the holder off hides its decoration with it";
            // A decoration on the node stays when the holder's mesh is hidden; one on the renderer goes with
            // it.
            EXPECT_TRUE(draw(kind, Way::RendererOff) == (kind == Holder::OnNode ? bareLeaf : nothing))
                << "hiding the holder's renderer does the wrong thing to its decoration";
        }
    }
}

// A placed emitter shows exactly what the same emitter shows on an object moved to where its child at
// that placement would be, through a turned, enlarged or mirrored holder; the placement matters, and
// switching the holder off or stopping the effect hides it.
TEST_F(RenderTest, PlacedParticlesShowWhereAChildObjectAtTheirPlacementWould) {
    struct Case {
        const char* what;
        Vec3 at, euler, scale;  // the holder's
        Vec3 offset;            // the effect's, in the holder's space
        ParticleKind kind;
    };
    const Case cases[] = {
        {"sparkles beside a plain holder",
         {-0.2f, 0.0f, 0.0f},
         Vec3(0.0f),
         Vec3(1.0f),
         {0.5f, 0.2f, 0.0f},
         ParticleKind::Sparkles},
        {"sparkles off a turned, enlarged holder",
         {0.1f, -0.1f, 0.0f},
         {0.0f, 50.0f, 20.0f},
         Vec3(1.6f),
         {-0.4f, 0.3f, 0.1f},
         ParticleKind::Sparkles},
        {"a glow off a mirrored holder",
         {0.0f, 0.0f, 0.0f},
         {0.0f, -20.0f, 0.0f},
         {-1.3f, 1.3f, 1.3f},
         {0.45f, -0.2f, 0.0f},
         ParticleKind::Glow},
    };
    // Placed uses the effect's own offset. Moved puts the holder itself where that offset would
    // land and is the reference. Unplaced drops the offset, to show that it makes a difference.
    enum class Way { Placed, Moved, Unplaced, HolderOff, Stopped, Nothing };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleDecoration* fx = nullptr;
        SceneObject* holder = nullptr;
        Open([&](Scene& s) {
            // A black background lets faint, blended particles show up as changed pixels.
            AddCamera(s, {0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 0.0f}, 40.0f).clearColor = {0.0f, 0.0f, 0.0f,
                                                                                       1.0f};
            holder = &s.CreateObject("Holder");
            fx = &holder->AddComponent<ParticleDecoration>();
            fx->kind = c.kind;
            fx->color = {1.0f, 0.85f, 0.3f, 1.0f};
            fx->SetLoop(true);
            fx->size = 0.8f;
        });
        // One emitter throughout: its particles' paths follow its address.
        fx->Play();
        const Quat rotation = EulerToQuat(c.euler);
        auto draw = [&](Way way) {
            // Every call sets the whole state it needs, so the pictures may be drawn in any order.
            // The engine is never stepped in this test, so no time passes between them.
            holder->SetActive(way != Way::HolderOff);
            if (way == Way::Stopped) fx->Stop();
            if (way == Way::Nothing) holder->SetActive(false);
            // Moved reads the node's whole local matrix, so rotation, scale and position must all
            // be set by then. The position also has to be put back on each call, as an earlier
            // Moved picture left the holder somewhere else.
            holder->node().SetLocalRotation(rotation);
            holder->node().SetLocalScale(c.scale);
            holder->node().SetLocalPosition(c.at);
            // Where the child's origin lands, worked out as the renderer places a child.
            if (way == Way::Moved)
                holder->node().SetLocalPosition(Vec3(holder->node().LocalMatrix() * Vec4(c.offset, 1.0f)));
            // In the first case the holder stands at {-0.2, 0, 0} and the offset is {0.5, 0.2, 0},
            // so Moved puts the holder at {0.3, 0.2, 0}. The effect's own offset must then be
            // zero, or it would be applied twice.
            fx->localPosition =
                way == Way::Placed || way == Way::HolderOff || way == Way::Stopped ? c.offset : Vec3(0.0f);
            const auto frame = Draw();
            // Undoes what HolderOff, Nothing and Stopped did, so the next picture starts from an
            // active holder and a playing effect.
            holder->SetActive(true);
            if (!fx->isPlaying()) fx->Play();
            return frame;
        };
        const auto nothing = draw(Way::Nothing);
        const auto placed = draw(Way::Placed);
        const auto moved = draw(Way::Moved);
        ASSERT_FALSE(placed.empty());
        int shown = 0, differing = 0, unplacedDiffering = 0;
        const auto unplaced = draw(Way::Unplaced);
        for (std::size_t i = 0; i < placed.size(); i += 4) {
            auto differ = [i](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
                return a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
            };
            shown += differ(placed, nothing);
            differing += differ(placed, moved);
            unplacedDiffering += differ(placed, unplaced);
        }
        ASSERT_GT(shown, 100) << "the particles must show for the comparison to mean anything";
        EXPECT_EQ(differing, 0) << "pixels where the placed effect does not show as on the moved holder";
        // At least half of the visible particles' pixels must change when the offset is dropped.
        // Otherwise placed and moved could agree simply because the offset was ignored in both.
        EXPECT_GT(unplacedDiffering, shown / 2) << "the placement must move the particles";
        EXPECT_TRUE(draw(Way::HolderOff) == nothing) << "switching the holder off hides its effect";
        EXPECT_TRUE(draw(Way::Stopped) == nothing) << "a stopped placed effect shows nothing";
    }
}

TEST_F(RenderTest, MeshesOutsideTheViewAreLeftOutButNotThoseReachingIntoIt) {
    Open([](Scene& s) {
        AddCamera(s, {0.0f, 1.2f, 0.4f}, {0.0f, 0.0f, 0.0f}, 40.0f);
        AddSun(s);
        const auto withered = Paint("Withered", {0.52f, 0.32f, 0.62f, 1.0f}, ShaderKind::Leaf);
        AddMesh(s, ids::kLeafStun, withered, Vec3(0.0f));
        // Made from the same mesh and material as the visible leaf, so leaving it out has to be
        // decided for each instance and not for the batch.
        AddMesh(s, ids::kLeafStun, withered, {0.0f, 6.0f, 2.0f});  // behind the camera, which looks down
        // Its centre is far to the right of the view, but it stretches under the whole of it.
        AddMesh(s, ids::kGround, Paint("Meadow", {0.45f, 0.8f, 0.35f, 1.0f}), {40.0f, 0.0f, 0.0f}, Vec3(0.0f),
                {100.0f, 1.0f, 100.0f});
    });
    const auto frame = Draw();
    ASSERT_FALSE(frame.empty());
#ifdef MUNCH_HAVE_WINDOW
    // Three meshes go in: the leaf behind the camera is the one left out, while the near leaf and
    // the ground are drawn. Judging the ground by its centre alone would make it two and one.
    EXPECT_EQ(stats_.culledInstances, 1);
    EXPECT_EQ(stats_.meshInstances, 2);
#endif
    EXPECT_GT(Count(frame, Purple), 1000);
    EXPECT_GT(Count(frame, Greenish), kWidth * kHeight / 4) << "the ground reaching into the view is drawn";
}

// Near the camera a hamster is drawn in full detail, far from it in its distant version: the frame's
// triangles are exactly those of the meshes each case expects (the hat has no distant version).
TEST_F(RenderTest, HamsterSmallOnScreenDrawsItsDistantMeshes) {
    // Builds the mesh anew and counts its triangles, three indices to each, so the expected figure
    // comes from the content and not from the renderer that is being tested.
    auto triangles = [](const std::string& id) {
        MeshData mesh;
        EXPECT_TRUE(BuildMesh(id, mesh)) << id;
        return static_cast<int>(mesh.indices.size() / 3);
    };
    // The cloth is listed by its final id, since the renderer gets from the general cloth mesh and
    // the material name "Cloth Hoodie" to this one.
    const std::string parts[] = {ids::kHamsterBody, ids::kHamsterCheeks, "hamster_cloth_hoodie"};
    struct Case {
        float distance;
        bool distant;
    };
    // Two distances well to either side of the switch, so the test does not pin down where exactly
    // it happens.
    for (const Case& c : {Case{3.5f, false}, Case{25.0f, true}}) {
        Open([&](Scene& s) {
            AddCamera(s, {0.0f, 0.5f, -c.distance}, {0.0f, 0.5f, 0.0f});
            AddSun(s);
            AddHamster(s, Vec3(0.0f), 0.0f, {0.93f, 0.5f, 0.2f, 1.0f}, "Cloth Hoodie",
                       {0.9f, 0.4f, 0.35f, 1.0f}, ids::kHatCap, {0.2f, 0.5f, 0.9f, 1.0f});
        });
        const auto frame = Draw();
        ASSERT_FALSE(frame.empty());
        // The hat is added once at full detail for both distances; the three other parts are added
        // in the version that the distance calls for.
        int expected = triangles(ids::kHatCap);
        for (const std::string& part : parts) expected += triangles(c.distant ? DistantMeshFor(part) : part);
#ifdef MUNCH_HAVE_WINDOW
        // Body, cheeks, cloth and hat. The triangle total must match exactly: a single part drawn
        // in the wrong version changes it.
        EXPECT_EQ(stats_.meshInstances, 4) << "at " << c.distance;
        EXPECT_EQ(stats_.triangles, expected) << "at " << c.distance;
#endif
        EXPECT_GT(Count(frame, Orange), c.distant ? 10 : 2000) << "the fur shows at " << c.distance;
    }
}

TEST_F(RenderTest, TransparentMaterialIsSkippedAndUnknownMeshIsIgnored) {
    Open([](Scene& s) {
        AddCamera(s, {0.0f, 0.6f, 3.0f}, {0.0f, 0.45f, 0.0f}, 30.0f);
        // The bare cloth choice is an invisible material: nothing of it may show.
        AddMesh<SkinnedMesh>(s, ids::kHamsterCloth, Paint("No Cloths", {1.0f, 0.0f, 0.0f, 0.0f}), Vec3(0.0f));
        // An opaque red, so if anything were drawn in place of the unknown mesh it could not be
        // taken for sky.
        AddMesh(s, "no_such_mesh", Paint("Red", {1.0f, 0.0f, 0.0f, 1.0f}), Vec3(0.0f));
    });
    const auto frame = Draw();
    ASSERT_FALSE(frame.empty());
    // Neither mesh may leave a pixel, and the frame must still be drawn without an error.
    EXPECT_EQ(Count(frame, [](Rgb c) { return !Skyish(c); }), 0);
}

// A source of its own: one red square, two units across, facing the camera.
class OneSquare final : public AssetSource {
public:
    // An unknown id returns false before anything is written to out, the same answer the game's
    // own builder gives.
    bool BuildMesh(std::string_view id, MeshData& out) const override {
        if (id != "handed_square") return false;
        for (const Vec2 corner : {Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1)}) {
            MeshVertex v;
            v.position = Vec3(corner, 0.0f);
            v.normal = {0.0f, 0.0f, -1.0f};
            v.color = {1.0f, 0.0f, 0.0f};
            // A tint of 0 marks the vertex colour as fixed paint. The test looks for this red
            // under a white material, so the colour can only have come from this source.
            v.tint = 0.0f;
            out.vertices.push_back(v);
        }
        // Two triangles that share the diagonal from corner 0 to corner 2. Being double sided, the
        // square shows whichever way round its corners run.
        out.indices = {0, 1, 2, 0, 2, 3};
        out.doubleSided = true;
        return true;
    }
    // An empty id says there is no distant version, and the square is drawn as it is at any
    // distance.
    std::string DistantMeshFor(std::string_view) const override { return {}; }
    std::string MeshVariantFor(std::string_view id, std::string_view) const override {
        return std::string(id);
    }
    const std::vector<std::string>& MeshIds() const override { return ids_; }
    bool DescribeSprite(std::string_view, SpriteInfo&) const override { return false; }
    bool PaintSprite(std::string_view, int, std::vector<std::uint8_t>&) const override { return false; }
    const std::vector<std::string>& SpriteIds() const override { return none_; }

private:
    // The lists are members because the interface hands them out by reference: they must live as
    // long as the source does.
    std::vector<std::string> ids_{"handed_square"}, none_;
};

// The renderer knows no game: it draws the meshes it is handed, and an id its source lacks, or no
// source at all, leaves the spot empty.
TEST_F(RenderTest, MeshesComeFromTheSourceTheRendererIsHanded) {
    // The renderer is handed this object's address, so it has to stay alive until the game's own
    // source is put back.
    const OneSquare square;
    struct Case {
        const AssetSource* source;
        const char* mesh;
        bool red;
    };
    // Every case asks for an id that no other case uses, so a mesh already built for one of them
    // cannot stand in for another's.
    for (const Case& c : {Case{&square, "handed_square", true}, Case{&square, "kept_by_the_game", false},
                          Case{nullptr, "asked_with_no_source", false}}) {
        ProvideAssets(c.source);
        Open([&](Scene& s) {
            AddCamera(s, {0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 0.0f}, 40.0f);
            AddMesh(s, c.mesh, Paint("Plain", {1.0f, 1.0f, 1.0f, 1.0f}, ShaderKind::Unlit), Vec3(0.0f));
        });
        const auto frame = Draw();
        // Put back before the first assertion: ASSERT leaves the test at once, and the local
        // square would then be gone while still named as the source.
        ProvideAssets(&GameAssets());
        ASSERT_FALSE(frame.empty()) << c.mesh;
        EXPECT_EQ(Near(At(frame, kWidth / 2, kHeight / 2), {255, 0, 0}), c.red) << c.mesh;
        EXPECT_EQ(Count(frame, [](Rgb p) { return !Skyish(p); }) > 0, c.red) << c.mesh;
    }
}

// The first frames of a run also build ahead (programs drawn with triangles covering nothing, meshes
// and sprites made): every one of them must show what any later frame of the same scene shows. The
// renderer builds ahead once per process, so each scene has its own test (each test runs in a process
// of its own).
void RenderTest::ExpectBuildingAheadToChangeNothing(bool hamster) {
    {
        Open([&](Scene& s) {
            AddCamera(s, {0.0f, 1.2f, 3.0f}, {0.0f, 0.45f, 0.0f});
            AddSun(s);
            AddMesh(s, ids::kGround, Paint("Meadow", {0.55f, 0.8f, 0.42f, 1.0f}), Vec3(0.0f), Vec3(0.0f),
                    {40.0f, 1.0f, 40.0f});
            if (hamster)
                AddHamster(s, Vec3(0.0f), 0.0f, {0.93f, 0.5f, 0.2f, 1.0f}, "Sweater",
                           {0.2f, 0.4f, 0.9f, 1.0f}, nullptr, {});
        });
        // The first frame serves as the reference for the 99 that follow. Nothing moves and the
        // engine is not stepped, so any difference comes from the renderer's own work.
        const auto first = Draw();
        ASSERT_FALSE(first.empty());
        // Past the frames that build ahead (they start after the window's first 40 and take about 30).
        for (int frame = 1; frame < 100; ++frame) {
            const auto again = Draw();
            // The sizes must agree before the next line, which walks both frames by the length of
            // the first. A failed ASSERT leaves this helper only, which is enough because the
            // tests do nothing after calling it.
            ASSERT_EQ(again.size(), first.size());
            // Finds the first byte that differs, so a failure can be traced to a pixel: byte 2172
            // is pixel 543, and in a frame 270 wide that is x 3, y 2.
            const auto differ = std::mismatch(first.begin(), first.end(), again.begin());
            ASSERT_TRUE(differ.first == first.end())
                << (hamster ? "with the hamster, " : "the ground alone, ") << "frame " << frame
                << " differs at byte " << (differ.first - first.begin());
        }
    }
}

// The ground alone: the first mesh any source lists, so the one the programs are drawn with.
TEST_F(RenderTest, FramesThatBuildAheadLookLikeAnyOther) {
    ExpectBuildingAheadToChangeNothing(false);
}

// A hamster on the ground: blend shape, bubble, gloss, every mesh program.
TEST_F(RenderTest, FramesThatBuildAheadLookLikeAnyOtherWithAHamster) {
    ExpectBuildingAheadToChangeNothing(true);
}

TEST_F(RenderTest, ParticlesShowWhilePlayingOnly) {
    ParticleEffect* fx = nullptr;
    Open([&](Scene& s) {
        AddCamera(s, {0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, 0.0f}, 40.0f).clearColor = {0.0f, 0.0f, 0.0f, 1.0f};
        SceneObject& object = s.CreateObject("Glow");
        fx = &object.AddComponent<ParticleEffect>();
        fx->kind = ParticleKind::Glow;
        fx->color = {1.0f, 0.8f, 0.2f, 1.0f};
        fx->SetLoop(true);
        fx->size = 2.0f;
    });
    auto lit = [](Rgb c) { return c.r > 60 && c.g > 40; };
    // The sky gradient is lit too; a black clear colour keeps it dark.
    const int before = Count(Draw(), lit);
    fx->Play();
    // Drawn straight after Play with no engine step between, so a looping effect must already show
    // particles at its very start.
    const int playing = Count(Draw(), lit);
    fx->Stop();
    const int stopped = Count(Draw(), lit);
    EXPECT_GT(playing, before + 500);
    // The stopped effect must return to exactly the first count: no particle may linger after
    // Stop.
    EXPECT_EQ(stopped, before);
}

TEST_F(RenderTest, InstancingKeepsDrawCallsFlatAsLeavesMultiply) {
#ifdef MUNCH_HAVE_WINDOW
    // Hands back the figures by value, so those of the small scene survive the drawing of the
    // large one.
    auto build = [this](int perKind) {
        Open([perKind](Scene& s) {
            AddCamera(s, {0.0f, 6.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, 60.0f);
            AddSun(s);
            const char* kinds[] = {ids::kLeafNormal, ids::kLeafBoost, ids::kLeafStun};
            // Leaves stand in rows of ten, half a unit apart, and each kind has four rows to
            // itself: with 40 of a kind, x runs from -2.5 to 2 and z from -3 to 2.5. Each leaf
            // gets a material of its own, so the batches must form by what the materials say and
            // not by which object they are.
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < perKind; ++i)
                    AddMesh(s, kinds[k], Paint("Leaf", {0.4f, 0.7f, 0.3f, 1.0f}, ShaderKind::Leaf),
                            {static_cast<float>(i % 10) * 0.5f - 2.5f, 0.0f,
                             static_cast<float>(k * 4 + i / 10) * 0.5f - 3.0f});
        });
        Draw();
        return stats_;
    };
    const FrameStats few = build(2);
    const FrameStats many = build(40);
    EXPECT_EQ(many.drawCalls, few.drawCalls);
    // Some of the rows lie outside the view and are left out before drawing.
    EXPECT_EQ(many.meshInstances + many.culledInstances, 120);
    // A bound on the total as well: equal counts alone would also hold if both scenes took far too
    // many draws.
    EXPECT_LT(many.drawCalls, 10);
#endif
}

// ---- The UI ----

// A dark cover with a round hole, the way the scene-change overlay is built.
Image* BuildOverlay(Scene& s, Vec2 holeSize, bool invertByMaterial) {
    SceneObject& overlay = s.CreateObject("Overlay");
    // The high sorting order puts this canvas over the others in the scene, as a cover has to be.
    overlay.AddComponent<Canvas>().sortingOrder = 100;
    SceneObject& hole = overlay.CreateChild("Hole");
    PlaceRect(hole, {0.5f, 0.5f}, Vec2(0.0f), holeSize);
    auto& holeImage = hole.AddComponent<Image>();
    holeImage.sprite = ids::kSpriteCircle;
    holeImage.maskRole = MaskRole::MaskHole;
    // The cover is a child of the hole, so the hole's mask is there when the cover is drawn
    // against it. Its size is fixed at the full 1080 by 1920 and centred on the hole, so shrinking
    // the hole to nothing does not shrink the cover.
    SceneObject& cover = hole.CreateChild("Cover");
    PlaceRect(cover, {0.5f, 0.5f}, Vec2(0.0f), {1080.0f, 1920.0f});
    auto& coverImage = cover.AddComponent<Image>();
    coverImage.sprite = ids::kSpriteSolid;
    // On screen this is about {23, 18, 31}, the dark colour the overlay tests look for.
    coverImage.color = {0.09f, 0.07f, 0.12f, 1.0f};
    if (invertByMaterial) {
        // The overlay's own component says "outside the hole" through the material's stencil test.
        coverImage.material = std::make_shared<Material>("Masked", Color(1.0f), ShaderKind::UI);
        coverImage.material->SetInt("_StencilComp", 6);
    } else {
        coverImage.maskRole = MaskRole::OutsideMask;
    }
    // Only the hole is returned; the tests change its mask group and leave the cover as it is.
    return &holeImage;
}

// Everything here is much lighter than the overlay's colour, so any pixel where the cover fails to
// reach stands out.
void BuildBrightScene(Scene& s) {
    AddCamera(s, {0.0f, 1.2f, 3.0f}, {0.0f, 0.45f, 0.0f}).clearColor = {0.53f, 0.81f, 0.92f, 1.0f};
    AddSun(s);
    AddMesh(s, ids::kGround, Paint("Meadow", {0.55f, 0.8f, 0.42f, 1.0f}), Vec3(0.0f), Vec3(0.0f),
            {40.0f, 1.0f, 40.0f});
}

TEST_F(RenderTest, ClosedOverlayCoversTheWholeScreenInItsColour) {
    // The cover can be told to stay outside the hole by its mask role or by its material, and both
    // must give the same closed screen.
    for (const bool byMaterial : {false, true}) {
        Open([&](Scene& s) {
            BuildBrightScene(s);
            // A hole of zero size marks no pixels at all, so the cover has to fill the frame right
            // to its middle.
            BuildOverlay(s, Vec2(0.0f), byMaterial);
        });
        const auto frame = Draw();
        ASSERT_FALSE(frame.empty());
        const Rgb dark{23, 18, 31};
        EXPECT_EQ(Count(frame, [&](Rgb c) { return !Near(c, dark, 3); }), 0)
            << (byMaterial ? "material" : "mask role");
    }
}

TEST_F(RenderTest, OpenOverlayShowsTheSceneThroughItsHole) {
    Image* hole = nullptr;
    Open([&](Scene& s) {
        BuildBrightScene(s);
        hole = BuildOverlay(s, {700.0f, 700.0f}, false);
    });
    const auto frame = Draw();
    ASSERT_FALSE(frame.empty());
    const Rgb dark{23, 18, 31};
    // Canvas units are half the frame's pixels here (1080 wide on 270): the hole is 175 px across.
    EXPECT_FALSE(Near(At(frame, kWidth / 2, kHeight / 2), dark, 20));
    // 700 units at four to a pixel make a hole with a radius of about 87 pixels, so 70 to the
    // right of the middle is still open.
    EXPECT_FALSE(Near(At(frame, kWidth / 2 + 70, kHeight / 2), dark, 20));
    EXPECT_TRUE(Near(At(frame, 3, 3), dark, 3));
    // 100 pixels below the middle is past that radius and so covered. The corner checked next lies
    // 80 across and 80 down, about 113 from the middle: inside the square around the hole, yet
    // outside the circle.
    EXPECT_TRUE(Near(At(frame, kWidth / 2, kHeight / 2 + 100), dark, 3));
    // The hole is round: its bounding square's corner stays covered.
    EXPECT_TRUE(Near(At(frame, kWidth / 2 + 80, kHeight / 2 + 80), dark, 3));
    // A hole of another mask group cuts nothing out of this cover.
    hole->maskGroup = 3;
    EXPECT_TRUE(Near(At(Draw(), kWidth / 2, kHeight / 2), dark, 3));
}

TEST_F(RenderTest, TextAndImagesDrawInsideTheirRectangles) {
    Open([](Scene& s) {
        SceneObject& hud = s.CreateObject("HUD");
        hud.AddComponent<Canvas>();
        SceneObject& panel = hud.CreateChild("Panel");
        // In pixels this is 250 by 50, starting 10 from the top: columns 10 to 259 and rows 10 to
        // 59.
        PlaceRect(panel, {0.5f, 1.0f}, {0.0f, -40.0f}, {1000.0f, 200.0f});
        auto& image = panel.AddComponent<Image>();
        image.sprite = ids::kSpritePanel;
        image.color = {1.0f, 0.0f, 0.0f, 1.0f};
        SceneObject& label = hud.CreateChild("Label");
        PlaceRect(label, {0.5f, 0.5f}, Vec2(0.0f), {1000.0f, 200.0f});
        auto& text = label.AddComponent<Text>();
        text.text = "MUNCH 123";
        text.fontSize = 120;
        text.color = {1.0f, 1.0f, 1.0f, 1.0f};
    });
    const auto frame = Draw();
    ASSERT_FALSE(frame.empty());
    auto red = [](Rgb c) { return c.r > 200 && c.g < 40 && c.b < 40; };
    // The panel: 250 × 50 px at the top, corners rounded off.
    EXPECT_TRUE(red(At(frame, kWidth / 2, 10 + 25)));
    // Pixel (11, 11) lies one in from the panel's top left corner, inside the rectangle, so it can
    // only be free of red because the corner is rounded.
    EXPECT_FALSE(red(At(frame, kWidth / 2 - 124, 10 + 1))) << "rounded corner";
    // Row 70 is ten below the panel's lower edge, so the panel must not reach it.
    EXPECT_FALSE(red(At(frame, kWidth / 2, 70)));
    int inked = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = At(frame, x, y);
            // The red panel has almost no green and drops out here, so it does not count as ink
            // outside the label.
            if (c.r < 120 || c.g < 120) continue;  // white-ish ink only
            // The label is 200 units high, so 50 pixels about the middle row 240: glyphs may touch
            // rows 216 to 264 only.
            const bool inRect = y > kHeight / 2 - 25 && y < kHeight / 2 + 25;
            (inRect ? inked : outside) += 1;
        }
    EXPECT_GT(inked, 300) << "the label's glyphs are drawn";
    EXPECT_EQ(outside, 0) << "and only inside its rectangle";
}

// The start menu's labels on a plain card, as the menu shows them before and after a race.
constexpr Color kMenuCard{0.2f, 0.45f, 0.25f, 1.0f};
void BuildMenuLabels(Scene& s) {
    SceneObject& hud = s.CreateObject("HUD");
    hud.AddComponent<Canvas>();
    SceneObject& card = hud.CreateChild("Card");
    // The card fills the whole canvas, so each glyph edge blends with one known colour and stray
    // ink on it is easy to tell.
    PlaceRect(card, {0.5f, 0.5f}, Vec2(0.0f), {1080.0f, 1920.0f});
    auto& cardImage = card.AddComponent<Image>();
    cardImage.sprite = ids::kSpriteSolid;
    cardImage.color = kMenuCard;
    struct Label {
        const char* text;
        int fontSize;
        float y;
    };
    // Three labels at three sizes, 300 units apart, so their 200-unit rectangles do not overlap
    // and each can be examined in a band of its own.
    for (const Label& label :
         {Label{"PLAY", 110, 300.0f}, Label{"Player: 0", 56, 0.0f}, Label{"1 2 3 4 5", 44, -300.0f}}) {
        SceneObject& object = hud.CreateChild(label.text);
        PlaceRect(object, {0.5f, 0.5f}, {0.0f, label.y}, {1000.0f, 200.0f});
        auto& text = object.AddComponent<Text>();
        text.text = label.text;
        text.fontSize = label.fontSize;
        text.color = {1.0f, 1.0f, 1.0f, 1.0f};
    }
}

// What a race leaves in the glyph atlas: labels at every size the platform displays pass through as
// the camera moves, more than the atlas holds, so it is emptied and refilled.
void BuildLabelsAtEverySize(Scene& s) {
    SceneObject& hud = s.CreateObject("HUD");
    hud.AddComponent<Canvas>();
    // From 320 down to 12 in steps of 2 makes 155 sizes, and the text holds 20 different
    // characters, so up to 3100 glyph pictures are asked for. Starting with the largest puts big
    // glyphs where small ones come to lie later.
    for (int fontSize = 320; fontSize >= 12; fontSize -= 2) {
        SceneObject& object = hud.CreateChild("Label");
        PlaceRect(object, {0.5f, 0.5f}, Vec2(0.0f), {1000.0f, 200.0f});
        auto& text = object.AddComponent<Text>();
        text.text = "MW#@%&80PLAYer:12345";
        text.fontSize = fontSize;
    }
}

// Back on the menu after a race, the labels look as they did before it: no lines or dots along the edges
// of the glyphs where the atlas held other glyphs before it was emptied.
TEST_F(RenderTest, TextAfterARaceDrawsAsOnAFreshMenu) {
    // Twice the usual size, so two canvas units make a pixel here. Every Draw and At in this test
    // must be given this width and height.
    constexpr int kW = 540, kH = 960;
    engine_.input().SetScreenSize(kW, kH);
    Open(BuildMenuLabels);
    const auto fresh = Draw(kW, kH);
    ASSERT_FALSE(fresh.empty());
    // These frames are drawn and thrown away: only what they leave behind in the glyph atlas
    // matters. The menu is then built again from scratch, so that its glyphs must be looked up
    // afresh.
    Open(BuildLabelsAtEverySize);
    for (int frame = 0; frame < 3; ++frame) Draw(kW, kH);
    Open(BuildMenuLabels);
    const auto after = Draw(kW, kH);
    ASSERT_FALSE(after.empty());

    // Worked out as the frame stores it: 0.2, 0.45 and 0.25 become {51, 115, 64}.
    const Rgb card{static_cast<int>(std::lround(kMenuCard.x * 255.0f)),
                   static_cast<int>(std::lround(kMenuCard.y * 255.0f)),
                   static_cast<int>(std::lround(kMenuCard.z * 255.0f))};
    // PLAY sits 300 units above the middle, which is 150 pixels above row 480. Its centre is thus
    // row 330 and its 100 pixels run from 280 to 380. Rows count downwards while canvas units
    // count upwards.
    struct Band {
        const char* label;
        int top, bottom;  // rows, from the top
    };
    // Each label's 200-unit rectangle is 100 px high; 300 units above or below the centre is 150 px.
    for (const Band& band :
         {Band{"PLAY", 280, 380}, Band{"Player: 0", 430, 530}, Band{"1 2 3 4 5", 580, 680}}) {
        SCOPED_TRACE(band.label);
        int inked = 0, stray = 0, changed = 0;
        for (int y = band.top; y < band.bottom; ++y)
            for (int x = 0; x < kW; ++x) {
                const Rgb was = At(fresh, x, y, kW), now = At(after, x, y, kW);
                // A pixel is judged by the fresh menu: plain card there, or part of a glyph and
                // its soft edge. Plain pixels that take on colour are stray marks; the changed
                // count also catches glyphs that are themselves drawn differently.
                const bool plain = Near(was, card, 2);
                if (!plain) ++inked;
                if (plain && !Near(now, card, 2)) ++stray;
                if (!Near(now, was, 3)) ++changed;
            }
        // Without enough ink on the fresh menu, the two zeros below would hold for a label that
        // was never drawn.
        ASSERT_GT(inked, 100) << "the label is drawn";
        EXPECT_EQ(stray, 0)
            << "pixels of plain card on the fresh menu that carry ink after the atlas refilled";
        EXPECT_EQ(changed, 0) << "pixels of the label that differ from the fresh menu";
    }
}

TEST_F(RenderTest, PressedButtonIsTinted) {
    Image* image = nullptr;
    Open([&](Scene& s) {
        SceneObject& hud = s.CreateObject("HUD");
        hud.AddComponent<Canvas>();
        SceneObject& buttonObject = hud.CreateChild("Button");
        PlaceRect(buttonObject, {0.5f, 0.5f}, Vec2(0.0f), {600.0f, 600.0f});
        image = &buttonObject.AddComponent<Image>();
        image->sprite = ids::kSpriteSolid;
        // The button shares its object with the image, which is the picture it tints. Its pressed
        // colour is left at the default.
        buttonObject.AddComponent<Button>();
    });
    const Rgb idle = At(Draw(), kWidth / 2, kHeight / 2);
    engine_.input().PushPointerDown({kWidth / 2.0f, kHeight / 2.0f});
    // The pointer only waits in the input until the engine takes a step; drawing alone would still
    // show the button idle.
    engine_.Step(1.0 / 60.0);
    const Rgb held = At(Draw(), kWidth / 2, kHeight / 2);
    EXPECT_TRUE(Near(idle, {255, 255, 255}, 2));
    // The untinted image is pure white, so the pixel is the tint itself: 199 of 255, about 0.78 in
    // each channel.
    EXPECT_TRUE(Near(held, {199, 199, 199}, 3)) << held.r;
}

// Drawn smaller than it was painted, a picture is sampled from the atlas's smaller levels: they hold
// the same picture, so it keeps its colours at every size.
TEST_F(RenderTest, PictureKeepsItsColoursDrawnSmall) {
    struct Mean {
        double r = 0, g = 0, b = 0;
    };
    std::vector<Mean> means;
    // From 160 pixels down to 5, so ever smaller levels of the atlas are sampled. The largest
    // comes first because its mean is the reference at the end.
    for (const float pixels : {160.0f, 40.0f, 12.0f, 5.0f}) {
        Open([&](Scene& s) {
            SceneObject& hud = s.CreateObject("HUD");
            hud.AddComponent<Canvas>();
            SceneObject& coin = hud.CreateChild("Coin");
            // Canvas units are four to a pixel at this size.
            PlaceRect(coin, {0.5f, 0.5f}, Vec2(0.0f), Vec2(pixels * 4.0f));
            coin.AddComponent<Image>().sprite = "coin";
        });
        const auto frame = Draw();
        ASSERT_FALSE(frame.empty());
        // The middle of the picture, clear of its soft edge.
        const int half = std::max(static_cast<int>(pixels / 4.0f), 1);
        Mean m;
        int n = 0;
        // Covers a square in the middle half as wide as the picture: 80 pixels across at size 160,
        // 20 at 40, 6 at 12. At 5 the half width is 5 / 4, cut down to 1, which leaves 2 by 2
        // pixels, so n is at least 4 and the division below is sound.
        for (int y = kHeight / 2 - half; y < kHeight / 2 + half; ++y)
            for (int x = kWidth / 2 - half; x < kWidth / 2 + half; ++x, ++n) {
                const Rgb c = At(frame, x, y);
                m.r += c.r, m.g += c.g, m.b += c.b;
            }
        m.r /= n, m.g /= n, m.b /= n;
        // Each mean must still look gold, so the sizes cannot agree with each other on a wrong
        // colour.
        EXPECT_TRUE(Golden({static_cast<int>(m.r), static_cast<int>(m.g), static_cast<int>(m.b)}))
            << pixels << " px: " << m.r << " " << m.g << " " << m.b;
        means.push_back(m);
    }
    // Every size is compared with the largest and not with its neighbour, so small shifts cannot
    // add up unnoticed from step to step. The allowance of 40 is wide, because fewer pixels catch
    // the coin's light and dark parts in other shares.
    for (std::size_t i = 1; i < means.size(); ++i) {
        EXPECT_NEAR(means[i].r, means[0].r, 40.0) << i;
        EXPECT_NEAR(means[i].g, means[0].g, 40.0) << i;
        EXPECT_NEAR(means[i].b, means[0].b, 40.0) << i;
    }
}

// Quads that no stencil mask touches go out in one draw, whatever mask group their images belong to.
TEST_F(RenderTest, UnmaskedImagesAndTextShareOneDraw) {
    Open([](Scene& s) {
        SceneObject& hud = s.CreateObject("HUD");
        hud.AddComponent<Canvas>();
        for (int i = 0; i < 8; ++i) {
            SceneObject& item = hud.CreateChild("Item");
            PlaceRect(item, {0.5f, 0.5f}, {0.0f, 200.0f * static_cast<float>(i) - 800.0f}, {600.0f, 150.0f});
            auto& image = item.AddComponent<Image>();
            // Panels and coins take turns, with text on each: a plain shape, a painted picture and
            // glyphs all have to go into the same draw.
            image.sprite = i % 2 ? ids::kSpritePanel : "coin";
            // Every image gets another group, yet no image here has a mask role. A batch broken by
            // group number alone would cost extra draws.
            image.maskGroup = i;
            SceneObject& label = item.CreateChild("Label");
            PlaceRect(label, {0.5f, 0.5f}, Vec2(0.0f), {600.0f, 150.0f});
            auto& text = label.AddComponent<Text>();
            text.text = "Row " + std::to_string(i);
            text.fontSize = 60;
        }
    });
    ASSERT_FALSE(Draw().empty());
#ifdef MUNCH_HAVE_WINDOW
    EXPECT_EQ(stats_.drawCalls, 1);
    // Each of the eight rows gives one image and at least four glyphs, the three letters of "Row"
    // and a digit; the space need not make a quad. That makes 8 + 32 = 40.
    EXPECT_GE(stats_.uiQuads, 8 + 8 * 4) << "every image and glyph";
#endif
}

TEST_F(RenderTest, SliderFillsFromTheLeftByItsValue) {
    Slider* slider = nullptr;
    Open([&](Scene& s) {
        SceneObject& hud = s.CreateObject("HUD");
        hud.AddComponent<Canvas>();
        SceneObject& bar = hud.CreateChild("Bar");
        // 200 pixels wide on screen, from column 35 to 235. A quarter full, the fill ends at
        // column 85: the check at 65 is green and the one at 145 is not. Filled up, even column
        // 205 is green.
        PlaceRect(bar, {0.5f, 0.5f}, Vec2(0.0f), {800.0f, 120.0f});
        slider = &bar.AddComponent<Slider>();
        slider->fillColor = {0.0f, 1.0f, 0.0f, 1.0f};
        slider->backgroundColor = {0.0f, 0.0f, 1.0f, 1.0f};
    });
    auto green = [](Rgb c) { return c.g > 200 && c.r < 40 && c.b < 40; };
    slider->SetValue(0.25f);
    const auto quarter = Draw();
    EXPECT_TRUE(green(At(quarter, kWidth / 2 - 70, kHeight / 2)));
    EXPECT_FALSE(green(At(quarter, kWidth / 2 + 10, kHeight / 2)));
    slider->SetValue(1.0f);
    EXPECT_TRUE(green(At(Draw(), kWidth / 2 + 70, kHeight / 2)));
}

TEST_F(RenderTest, WorldCanvasDrawsInTheSceneReadableFromEitherSide) {
    // A world-space panel whose left half is red, seen by a camera at z on the panel's axis.
    auto openHalfRedPanel = [this](float cameraZ) {
        Open([cameraZ](Scene& s) {
            AddCamera(s, {0.0f, 0.0f, cameraZ}, {0.0f, 0.0f, 0.0f}, 40.0f).clearColor = {0.0f, 0.0f, 0.0f,
                                                                                         1.0f};
            SceneObject& display = s.CreateObject("Display");
            // One canvas unit becomes 0.005 of a scene unit, so the panel of 360 by 120 units
            // stands 1.8 wide and 0.6 high.
            display.node().SetLocalScale(Vec3(0.005f));
            display.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
            display.AddComponent<UIRect>().sizeDelta = {360.0f, 120.0f};
            SceneObject& left = display.CreateChild("Left");
            auto& rect = left.AddComponent<UIRect>();
            // The anchors stretch the child over the left half of its parent and a sizeDelta of
            // zero adds nothing, so it covers 180 of the 360 units across the full height.
            rect.anchorMin = {0.0f, 0.0f};
            rect.anchorMax = {0.5f, 1.0f};
            rect.sizeDelta = Vec2(0.0f);
            left.AddComponent<Image>().color = {1.0f, 0.0f, 0.0f, 1.0f};
        });
    };
    openHalfRedPanel(-3.0f);
    const auto front = Draw();
    auto red = [](Rgb c) { return c.r > 200 && c.g < 40; };
    // The panel's left half is red; seen from its front it is on the viewer's left.
    int leftSide = 0, rightSide = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (red(At(front, x, y))) (x < kWidth / 2 ? leftSide : rightSide) += 1;
    // Red must show on the left and nowhere on the right. The two together tell a mirrored panel
    // from a correct one and from one that is too wide.
    EXPECT_GT(leftSide, 200);
    EXPECT_EQ(rightSide, 0);
    // From behind, the panel is laid out mirrored, so its left still shows on the viewer's left.
    openHalfRedPanel(3.0f);
    const auto back = Draw();
    leftSide = rightSide = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (red(At(back, x, y))) (x < kWidth / 2 ? leftSide : rightSide) += 1;
    EXPECT_GT(leftSide, 200);
    EXPECT_EQ(rightSide, 0);
}

// ---- A busy race frame ----

ParticleEffect& AddEffect(Scene& s, Node* parent, ParticleKind kind, Color color, float size, Vec3 at) {
    // The look is set before Play, and the effect loops, so it is still running however many
    // frames are drawn. With a parent, the position is relative to that node.
    SceneObject& object = s.CreateObject("Effect", parent);
    object.node().SetLocalPosition(at);
    auto& fx = object.AddComponent<ParticleEffect>();
    fx.kind = kind;
    fx.color = color;
    fx.size = size;
    fx.SetLoop(true);
    fx.duration = 2.0f;
    fx.Play();
    return fx;
}

// Four hamsters on their platforms, each with a conveyor of vines full of leaves, the scoreboard and
// the lean buttons, laid out like the race (the content's numbers, rebuilt here so the test stands
// on its own).
[[maybe_unused]] void BuildRaceLikeScene(Scene& s) {
    AddCamera(s, {1.5f, 4.5f, 12.0f}, {1.5f, 0.3f, -1.0f}, 55.0f);
    AddSun(s);
    AddMesh(s, ids::kGround, Paint("Meadow", {0.55f, 0.8f, 0.42f, 1.0f}), Vec3(0.0f), Vec3(0.0f),
            {40.0f, 1.0f, 80.0f});
    const auto stem = Paint("Vine Stem", {0.24f, 0.5f, 0.2f, 1.0f});
    // The materials are made once and shared by all leaves of a kind. The order, normal, boost,
    // stun, is what the roll below picks from.
    const auto leaves = std::vector<std::pair<const char*, std::shared_ptr<Material>>>{
        {ids::kLeafNormal, Paint("Leaf Fresh", {0.36f, 0.74f, 0.29f, 1.0f}, ShaderKind::Leaf)},
        {ids::kLeafBoost, Paint("Leaf Golden", {1.0f, 0.78f, 0.18f, 1.0f}, ShaderKind::Leaf)},
        {ids::kLeafStun, Paint("Leaf Withered", {0.52f, 0.32f, 0.62f, 1.0f}, ShaderKind::Leaf)}};
    const auto dew = Paint("Dew", {0.85f, 0.95f, 1.0f, 0.7f}, ShaderKind::Glow);
    const auto wood = Paint("Platform Wood", {0.72f, 0.52f, 0.33f, 1.0f});
    const Look looks[] = {{{0.93f, 0.66f, 0.35f, 1.0f},
                           "Cloth Overalls",
                           {0.3f, 0.45f, 0.8f, 1.0f},
                           ids::kHatCap,
                           {0.9f, 0.25f, 0.25f, 1.0f}},
                          {{0.99f, 0.92f, 0.8f, 1.0f},
                           "Cloth Hoodie",
                           {0.9f, 0.4f, 0.35f, 1.0f},
                           ids::kHatBeanie,
                           {0.4f, 0.75f, 0.5f, 1.0f}},
                          {{0.55f, 0.36f, 0.22f, 1.0f},
                           "Cloth Sweater",
                           {0.95f, 0.85f, 0.4f, 1.0f},
                           ids::kHatCrown,
                           {1.0f, 0.84f, 0.2f, 1.0f}},
                          {{0.93f, 0.66f, 0.35f, 1.0f},
                           "Cloth Raincoat",
                           {1.0f, 0.9f, 0.1f, 1.0f},
                           ids::kHatFlower,
                           {1.0f, 0.55f, 0.75f, 1.0f}}};
    const float lanes[] = {0.0f, -3.0f, 3.0f, 6.0f};
    std::uint32_t seed = 1;
    for (int h = 0; h < 4; ++h) {
        const float x = lanes[h];
        const Look& look = looks[h];
        // Turned by 180 degrees, the hamsters face away from the camera, which stands at higher z
        // and looks towards the conveyors.
        SkinnedMesh& body = AddHamster(s, {x, 0.0f, 5.35f}, 180.0f, look.fur, look.cloth, look.clothColour,
                                       look.hat, look.hatColour);
        // The bubble grows from 0 to 0.12 and the cheeks below go from 0 to 90 across the four
        // hamsters, so the instances differ in shape and still have to share their draws.
        body.GetComponent<BubbleDeformer>()->radius = 0.04f * static_cast<float>(h);
        std::vector<SkinnedMesh*> parts;
        body.sceneObject().GetComponentsInChildren<SkinnedMesh>(parts);
        for (SkinnedMesh* part : parts)
            if (part->mesh == ids::kHamsterCheeks)
                part->SetBlendShapeWeight(0, 30.0f * static_cast<float>(h));
        // The platform and its display.
        MeshRenderer& platform = AddMesh(s, ids::kPlatform, wood, {x, 0.0f, 5.6f});
        // A child of the platform, so the display takes its place from the platform's lane. Its
        // canvas is in scene space and thus tests UI drawn among the meshes, not on top of them.
        SceneObject& display = s.CreateObject("Display", &platform.node());
        display.node().SetLocalPosition({0.0f, 1.7f, -1.15f});
        display.node().SetLocalScale(Vec3(0.005f));
        display.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
        display.AddComponent<UIRect>().sizeDelta = {360.0f, 120.0f};
        SceneObject& label = display.CreateChild("Label");
        auto& labelRect = label.AddComponent<UIRect>();
        labelRect.anchorMin = {0.0f, 0.5f};
        labelRect.anchorMax = {1.0f, 1.0f};
        labelRect.sizeDelta = Vec2(0.0f);
        auto& text = label.AddComponent<Text>();
        const char* names[] = {"You", "Nibbles", "Peanut", "Mochi"};
        text.text = std::string(names[h]) + ": " + std::to_string(4 + 3 * h);
        text.fontSize = 44;
        text.color = {1.0f, 1.0f, 1.0f, 1.0f};
        SceneObject& bar = display.CreateChild("Progress");
        // The bar takes the middle 90 percent of the display's width and a strip from 0.1 to 0.4
        // of its height, which leaves the upper half to the label.
        auto& barRect = bar.AddComponent<UIRect>();
        barRect.anchorMin = {0.05f, 0.1f};
        barRect.anchorMax = {0.95f, 0.4f};
        barRect.sizeDelta = Vec2(0.0f);
        auto& slider = bar.AddComponent<Slider>();
        slider.fillColor = {0.45f, 0.85f, 0.3f, 1.0f};
        slider.SetValue(0.2f + 0.2f * static_cast<float>(h));
        // The conveyor: vines every six units, leaves on their spawn points.
        for (int v = 0; v < 5; ++v) {
            // Vines start at z 3.6 and go back six units at a time, down to -20.4. Leaves are
            // children of the vine, so their positions below are relative to it.
            SceneObject& vine = s.CreateObject("Vine");
            vine.node().SetLocalPosition({x, 0.0f, 3.6f - 6.0f * static_cast<float>(v)});
            auto& stemRenderer = AddMesh(s, ids::kVineStem, stem, {0.0f, 0.35f, 0.0f}, {90.0f, 0.0f, 0.0f},
                                         {0.12f, 3.0f, 0.12f}, &vine.node());
            (void)stemRenderer;
            for (int i = 0; i < 8; ++i)
                for (const float side : {-1.0f, 1.0f}) {
                    // A small generator with a fixed start: every run places the same leaves, so
                    // the figures checked afterwards do not vary. The unsigned multiplication is
                    // meant to wrap around.
                    seed = seed * 1103515245u + 12345u;
                    // The roll runs from 0 to 15: 0 to 7 is a normal leaf, 8 and 9 a boost, 10 a
                    // stun, and 11 to 15 leave the place empty. The first seed gives 6, a normal
                    // leaf. Of the 320 places about eleven in sixteen are filled, some 220 leaves.
                    const int roll = static_cast<int>((seed >> 16) & 15u);
                    if (roll > 10) continue;
                    const auto& [mesh, material] = leaves[roll < 8 ? 0 : (roll < 10 ? 1 : 2)];
                    // Eight places along the vine, from -1.4 to 1.4, each with a leaf on either
                    // side of the stem.
                    const float z = -1.4f + 0.4f * static_cast<float>(i);
                    MeshRenderer& leaf =
                        AddMesh(s, mesh, material, {side * 0.5f, 0.5f, z},
                                {0.0f, side * static_cast<float>(10 + 7 * (i % 3)), -side * 30.0f},
                                Vec3(1.0f), &vine.node());
                    AddEffect(s, &leaf.node(), ParticleKind::Sparkles, {0.8f, 1.0f, 0.6f, 1.0f}, 0.3f,
                              Vec3(0.0f));
                    // Only normal leaves carry a drop of dew, as a see-through mesh on a child of
                    // the leaf, so the frame also mixes blended meshes in with the opaque ones.
                    if (roll < 8) {
                        AddMesh(s, ids::kLeafDew, dew, {0.05f, 0.06f, 0.0f}, Vec3(0.0f), Vec3(0.25f),
                                &leaf.node());
                    }
                }
        }
    }
    // The player got a boost: sparks at the mouth.
    AddEffect(s, nullptr, ParticleKind::Glow, {1.0f, 0.75f, 0.2f, 1.0f}, 0.6f, {0.0f, 0.5f, 5.0f});

    SceneObject& hud = s.CreateObject("HUD");
    hud.AddComponent<Canvas>();
    SceneObject& board = hud.CreateChild("Scoreboard");
    PlaceRect(board, {0.5f, 1.0f}, {0.0f, -40.0f}, {1040.0f, 150.0f});
    auto& boardImage = board.AddComponent<Image>();
    boardImage.sprite = ids::kSpritePanel;
    boardImage.color = {1.0f, 1.0f, 1.0f, 0.45f};
    const char* cards[] = {"You\n4", "Nibbles\n7", "Peanut\n10", "Mochi\n13"};
    // Cards are 240 wide and 255 apart, which leaves gaps of 15; the last one ends at 20 + 765 +
    // 240 = 1025 and fits the board's 1040.
    for (int i = 0; i < 4; ++i) {
        SceneObject& card = board.CreateChild("Card");
        PlaceRect(card, {0.0f, 0.5f}, {20.0f + 255.0f * static_cast<float>(i), 0.0f}, {240.0f, 120.0f});
        auto& cardImage = card.AddComponent<Image>();
        cardImage.sprite = ids::kSpritePanel;
        cardImage.color = {1.0f, 1.0f, 1.0f, 0.85f};
        auto& cardText = card.AddComponent<Text>();
        cardText.text = cards[i];
        cardText.fontSize = 40;
    }
    for (const bool left : {true, false}) {
        SceneObject& button = hud.CreateChild(left ? "LeftButton" : "RightButton");
        PlaceRect(button, {left ? 0.0f : 1.0f, 0.0f}, {left ? 40.0f : -40.0f, 60.0f}, {420.0f, 420.0f});
        auto& image = button.AddComponent<Image>();
        image.sprite = left ? ids::kSpriteButtonLeft : ids::kSpriteButtonRight;
        image.color = {1.0f, 1.0f, 1.0f, 0.8f};
        button.AddComponent<Button>();
    }
    SceneObject& coin = hud.CreateChild("Coins");
    PlaceRect(coin, {1.0f, 1.0f}, {-40.0f, -220.0f}, {90.0f, 90.0f}).pivot = {1.0f, 1.0f};
    coin.AddComponent<Image>().sprite = "coin";
    SceneObject& coinText = hud.CreateChild("CoinText");
    PlaceRect(coinText, {1.0f, 1.0f}, {-150.0f, -220.0f}, {200.0f, 90.0f}).pivot = {1.0f, 1.0f};
    auto& coins = coinText.AddComponent<Text>();
    coins.text = "128";
    coins.fontSize = 64;
    coins.color = {1.0f, 1.0f, 1.0f, 1.0f};
    coins.alignment = TextAlignment::MiddleRight;
    // The overlay is wide open: the hole's radius of 1400 units reaches well past the canvas
    // corners, about 1101 from the middle. It covers nothing, but its mask and cover still belong
    // to the cost of a frame.
    BuildOverlay(s, {2800.0f, 2800.0f}, false);
}

TEST_F(RenderTest, BusyRaceFrameStaysUnderSixtyDrawCalls) {
#ifdef MUNCH_HAVE_WINDOW
    engine_.input().SetScreenSize(540, 960);
    Open(BuildRaceLikeScene);
    // The first frame builds the meshes and paints the sprites; the second is a frame of the race.
    ASSERT_FALSE(Draw(540, 960).empty());
    const auto frame = Draw(540, 960);
    ASSERT_FALSE(frame.empty());
    // The three figures go together: few draw calls mean something only while hundreds of meshes
    // and particles are really in the picture.
    EXPECT_LT(stats_.drawCalls, 60);
    EXPECT_GT(stats_.meshInstances, 200);
    EXPECT_GT(stats_.particles, 500);
    std::printf(
        "busy race frame: %d draw calls, %d mesh instances, %d triangles, %d particles, %d UI quads, %.2f ms "
        "CPU\n",
        stats_.drawCalls, stats_.meshInstances, stats_.triangles, stats_.particles, stats_.uiQuads,
        stats_.cpuMilliseconds);
    // For the record only, never asserted: whole frames including the software rasteriser's work.
    const auto started = std::chrono::steady_clock::now();
    // Times are averaged over ten further frames of the unchanged scene. The building share is
    // added up inside the loop, because each Draw replaces the figures of the one before.
    constexpr int kFrames = 10;
    double building = 0.0;
    for (int i = 0; i < kFrames; ++i) {
        Draw(540, 960);
        building += stats_.cpuMilliseconds;
    }
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "busy race frame: %.1f ms a frame drawn and read back, %.1f ms of it building and submitting\n",
        total / kFrames, building / kFrames);
    // MUNCH_SCREENSHOT=<file.png> writes this frame at the window's size, for the docs.
    if (const char* path = std::getenv("MUNCH_SCREENSHOT"); path && *path) {
        std::string error;
        EXPECT_TRUE(RenderScreenshot(engine_, path, 540, 960, error)) << error;
    }
#endif
}

// The podium after a race: every outfit, the ranking tower and the rank effects in one frame.
[[maybe_unused]] void BuildPodiumScene(Scene& s) {
    // The camera stands on the -z side, and the hamsters are turned by 180 degrees to face it, so
    // their outfits are seen from the front.
    AddCamera(s, {0.9f, 2.4f, -5.2f}, {0.9f, 1.0f, 0.0f}, 50.0f);
    AddSun(s);
    AddMesh(s, ids::kGround, Paint("Meadow", {0.55f, 0.8f, 0.42f, 1.0f}), Vec3(0.0f), Vec3(0.0f),
            {40.0f, 1.0f, 40.0f});
    AddMesh(s, "ranking_tower", Paint("Tower", {0.55f, 0.62f, 0.95f, 1.0f}), Vec3(0.0f));
    const Look looks[] = {{{0.93f, 0.66f, 0.35f, 1.0f},
                           "Cloth Overalls",
                           {0.3f, 0.45f, 0.8f, 1.0f},
                           ids::kHatCrown,
                           {1.0f, 0.84f, 0.2f, 1.0f}},
                          {{0.99f, 0.92f, 0.8f, 1.0f},
                           "Cloth Hoodie",
                           {0.9f, 0.4f, 0.35f, 1.0f},
                           ids::kHatBeanie,
                           {0.4f, 0.75f, 0.5f, 1.0f}},
                          {{0.55f, 0.36f, 0.22f, 1.0f},
                           "Cloth Sweater",
                           {0.95f, 0.85f, 0.4f, 1.0f},
                           ids::kHatCap,
                           {0.2f, 0.5f, 0.9f, 1.0f}},
                          {{0.93f, 0.66f, 0.35f, 1.0f},
                           "Cloth Raincoat",
                           {1.0f, 0.9f, 0.1f, 1.0f},
                           ids::kHatFlower,
                           {1.0f, 0.55f, 0.75f, 1.0f}}};
    for (int rank = 0; rank < 4; ++rank) {
        const Look& look = looks[rank];
        // The place comes from the content, so the hamsters stand on the steps of the tower mesh
        // that is drawn here, whatever its measurements.
        SkinnedMesh& body = AddHamster(s, RankingTowerPlace(rank), 180.0f, look.fur, look.cloth,
                                       look.clothColour, look.hat, look.hatColour);
        std::vector<SkinnedMesh*> parts;
        body.sceneObject().GetComponentsInChildren<SkinnedMesh>(parts);
        // Only the winner, rank 0, has full cheeks; the other three get a quarter.
        for (SkinnedMesh* part : parts)
            if (part->mesh == ids::kHamsterCheeks) part->SetBlendShapeWeight(0, rank == 0 ? 100.0f : 25.0f);
    }
    ParticleEffect& confetti =
        AddEffect(s, nullptr, ParticleKind::Confetti, {1.0f, 0.85f, 0.2f, 1.0f}, 1.0f, {0.0f, 2.6f, 0.0f});
    confetti.duration = 1.0f;
    AddEffect(s, nullptr, ParticleKind::Stars, {1.0f, 0.9f, 0.3f, 1.0f}, 1.2f, {0.0f, 2.3f, 0.0f});
    AddEffect(s, nullptr, ParticleKind::Flame, {1.0f, 0.6f, 0.2f, 1.0f}, 1.0f, {2.1f, 0.35f, -0.9f});
    const char* leafMeshes[] = {ids::kLeafNormal, ids::kLeafBoost, ids::kLeafStun};
    const Color leafColours[] = {
        {0.36f, 0.74f, 0.29f, 1.0f}, {1.0f, 0.78f, 0.18f, 1.0f}, {0.52f, 0.32f, 0.62f, 1.0f}};
    for (int i = 0; i < 3; ++i)
        AddMesh(s, leafMeshes[i], Paint("Leaf", leafColours[i], ShaderKind::Leaf),
                {1.4f - 0.6f * static_cast<float>(i), 0.1f, -1.3f}, {0.0f, 180.0f, 0.0f}, Vec3(1.2f));
    SceneObject& panel = s.CreateObject("EndPanel");
    panel.AddComponent<Canvas>();
    SceneObject& title = panel.CreateChild("Title");
    PlaceRect(title, {0.5f, 1.0f}, {0.0f, -60.0f}, {900.0f, 200.0f});
    auto& titleImage = title.AddComponent<Image>();
    titleImage.sprite = ids::kSpritePanel;
    titleImage.color = {1.0f, 0.6f, 0.25f, 0.95f};
    auto& titleText = title.AddComponent<Text>();
    titleText.text = "You win!";
    titleText.fontSize = 110;
    titleText.color = {1.0f, 1.0f, 1.0f, 1.0f};
    const char* icons[] = {"retry", "home", "next", "trophy", "star", "coin", "gear", "sound_on"};
    // Icons of 120 units every 130, starting at 30: the eighth ends at 30 + 910 + 120 = 1060,
    // within the canvas's 1080.
    for (int i = 0; i < 8; ++i) {
        SceneObject& icon = panel.CreateChild(icons[i]);
        PlaceRect(icon, {0.0f, 0.0f}, {30.0f + 130.0f * static_cast<float>(i), 40.0f}, {120.0f, 120.0f})
            .pivot = {0.0f, 0.0f};
        icon.AddComponent<Image>().sprite = icons[i];
    }
}

TEST_F(RenderTest, PodiumDrawsEveryOutfitMeshAndTheRankEffects) {
#ifdef MUNCH_HAVE_WINDOW
    engine_.input().SetScreenSize(540, 960);
    Scene& scene = Open(BuildPodiumScene);
    std::vector<MeshRenderer*> plain;
    std::vector<SkinnedMesh*> skinned;
    // The two searches are added up as separate lists, so together they must name each renderer
    // once.
    scene.FindObjectsOfType<MeshRenderer>(plain);
    scene.FindObjectsOfType<SkinnedMesh>(skinned);
    const auto frame = Draw(540, 960);
    ASSERT_FALSE(frame.empty());
    // A mesh is either drawn or left out for lying outside the view. An id the source does not
    // know is neither, and would make this sum fall short of the number of renderers.
    EXPECT_EQ(stats_.meshInstances + stats_.culledInstances, static_cast<int>(plain.size() + skinned.size()))
        << "every mesh id is known";
    EXPECT_GT(stats_.particles, 40);
    if (const char* path = std::getenv("MUNCH_PODIUM_SCREENSHOT"); path && *path) {
        std::string error;
        EXPECT_TRUE(RenderScreenshot(engine_, path, 540, 960, error)) << error;
    }
#endif
}

// ---- The content's procedural assets ----

TEST(ProceduralAssets, EveryMeshBuildsWithValidGeometry) {
    // Runs over every id the content lists, so a new mesh is checked as soon as it is on that
    // list.
    for (const std::string& id : KnownMeshIds()) {
        MeshData mesh;
        ASSERT_TRUE(BuildMesh(id, mesh)) << id;
        EXPECT_FALSE(mesh.vertices.empty()) << id;
        EXPECT_EQ(mesh.indices.size() % 3, 0u) << id;
        // ASSERT and not EXPECT: a single bad index means the mesh reads past its vertices, and
        // the rest of that mesh is not worth reporting.
        for (std::uint32_t index : mesh.indices) ASSERT_LT(index, mesh.vertices.size()) << id;
        for (const MeshVertex& v : mesh.vertices) {
            ASSERT_TRUE(IsFinite(v.position) && IsFinite(v.normal)) << id;
            ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f) << id;
        }
        // A blend shape holds one offset per vertex in the same order; a shorter one would leave
        // vertices without an offset.
        for (const auto& shape : mesh.blendShapes) EXPECT_EQ(shape.size(), mesh.vertices.size()) << id;
    }
    MeshData none;
    EXPECT_FALSE(BuildMesh("no_such_mesh", none));
    // A failed build must leave the output empty, so that nothing half made can be drawn.
    EXPECT_TRUE(none.vertices.empty());
}

// The renderer leaves out the far faces of closed pieces; a solid left open somewhere (a tube without
// its ends, a cap wound the wrong way) would be drawn from both sides again.
TEST(ProceduralAssets, SolidMeshesAreClosed) {
    for (const std::string& id :
         {std::string(ids::kVineStem), std::string(ids::kLeafDew), std::string(ids::kHamsterCheeks),
          std::string(ids::kPlatform), std::string("ranking_tower"), DistantMeshFor(ids::kHamsterCheeks)}) {
        MeshData mesh;
        ASSERT_TRUE(BuildMesh(id, mesh)) << id;
        // Corners are matched by position: a seam repeats a vertex.
        auto corner = [&](std::uint32_t index) {
            // Positions are rounded to steps of 1/4096, so 0.5 becomes 2048, and vertices that
            // differ only by rounding count as one corner. Whole numbers also give the map below
            // an exact order.
            const Vec3 q = glm::round(mesh.vertices[index].position * 4096.0f);
            return std::array<int, 3>{static_cast<int>(q.x), static_cast<int>(q.y), static_cast<int>(q.z)};
        };
        // Holds, for each directed edge, how often it is run that way less how often it is run the
        // other way. In a closed mesh wound the same way all over, neighbouring triangles run
        // their shared edge in opposite directions and the entry ends at 0.
        std::map<std::pair<std::array<int, 3>, std::array<int, 3>>, int> balance;
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            for (std::size_t k = 0; k < 3; ++k) {
                const auto a = corner(mesh.indices[t + k]), b = corner(mesh.indices[t + (k + 1) % 3]);
                // Both ends on one corner, as where a triangle shrinks to a line at a pole: there
                // is no edge to match.
                if (a == b) continue;
                ++balance[{a, b}];
                --balance[{b, a}];
            }
        int open = 0;
        // Every mismatch is in the map twice, as +1 for one direction and -1 for the other. Adding
        // up only the positive ones counts it once.
        for (const auto& [edge, count] : balance) open += count > 0 ? count : 0;
        EXPECT_EQ(open, 0) << id << ": edges not matched by one running the other way";
        // The far faces are left out only for meshes that are not double sided, so a closed solid
        // must not carry that mark.
        EXPECT_FALSE(mesh.doubleSided) << id;
    }
}

TEST(ProceduralAssets, CheeksPuffOutwardsAndClothCutFollowsTheMaterial) {
    MeshData cheeks;
    ASSERT_TRUE(BuildMesh(ids::kHamsterCheeks, cheeks));
    // Exactly one shape, which is why the scenes set the cheeks through index 0.
    ASSERT_EQ(cheeks.blendShapes.size(), 1u);
    float widest = 0.0f, widestPuffed = 0.0f;
    for (std::size_t i = 0; i < cheeks.vertices.size(); ++i) {
        widest = std::max(widest, std::abs(cheeks.vertices[i].position.x));
        // The full shape is the resting position plus its offset, the same sum a weight of 100
        // stands for.
        widestPuffed =
            std::max(widestPuffed, std::abs(cheeks.vertices[i].position.x + cheeks.blendShapes[0][i].x));
    }
    EXPECT_GT(widestPuffed, widest + 0.1f);
    // A material may have been copied, even more than once, and its name then carries one or more
    // "(Instance)" endings: they must not hide the outfit. A name that is no outfit keeps the
    // general cloth mesh, and a mesh that is not the cloth ignores the name.
    EXPECT_EQ(MeshVariantFor(ids::kHamsterCloth, "Cloth Overalls (Instance) (Instance)"),
              "hamster_cloth_overalls");
    EXPECT_EQ(MeshVariantFor(ids::kHamsterCloth, "Cloth Raincoat"), "hamster_cloth_raincoat");
    EXPECT_EQ(MeshVariantFor(ids::kHamsterCloth, "No Cloths"), ids::kHamsterCloth);
    EXPECT_EQ(MeshVariantFor(ids::kLeafBoost, "Cloth Overalls"), ids::kLeafBoost);
}

// A distant version is the same thing with fewer triangles: about the same bounds, the same blend
// shapes and sidedness, and every fixed paint (eyes, nose, buttons), material slot and gloss of the full
// mesh still on it, so no small part and no paint border goes missing.
TEST(ProceduralAssets, DistantVersionsKeepShapeAndPaintWithFewerTriangles) {
    for (const char* id : {ids::kHamsterBody, ids::kHamsterCheeks, "hamster_cloth_overalls",
                           "hamster_cloth_hoodie", "hamster_cloth_sweater", "hamster_cloth_raincoat"}) {
        const std::string far = DistantMeshFor(id);
        ASSERT_FALSE(far.empty()) << id;
        MeshData full, distant;
        ASSERT_TRUE(BuildMesh(id, full)) << id;
        ASSERT_TRUE(BuildMesh(far, distant)) << far;
        // At least three tenths of the indices must go, or the distant version would not be worth
        // a mesh of its own.
        EXPECT_LT(distant.indices.size(), full.indices.size() * 7 / 10) << id;
        // Bounds may differ by 4 percent of the size along each axis. The small constant keeps
        // that allowance above zero for an axis along which a mesh is flat.
        const Vec3 size = full.boundsMax - full.boundsMin;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(distant.boundsMin[k], full.boundsMin[k], 0.04f * size[k] + 1e-4f)
                << id << " axis " << k;
            EXPECT_NEAR(distant.boundsMax[k], full.boundsMax[k], 0.04f * size[k] + 1e-4f)
                << id << " axis " << k;
        }
        EXPECT_EQ(distant.blendShapes.size(), full.blendShapes.size()) << id;
        EXPECT_EQ(distant.doubleSided, full.doubleSided) << id;
        EXPECT_EQ(distant.shadowRadius, full.shadowRadius) << id;
        auto paints = [](const MeshData& mesh) {
            // The set holds each different paint once, however many vertices wear it, so meshes
            // with different vertex counts can be compared. A paint is the slot, the gloss in
            // hundredths and the colour: a fixed pure red at gloss 0.5 in slot 0 is {0, 50, 255,
            // 0, 0}.
            std::set<std::array<int, 5>> out;
            for (const MeshVertex& v : mesh.vertices) {
                // A tint of 0 means the colour is the mesh's own. Any other vertex is coloured by
                // its material, so its channels are entered as -1 and do not tell two paints
                // apart.
                const bool fixed = v.tint == 0.0f;
                out.insert(
                    std::array<int, 5>{v.slot, static_cast<int>(std::lround(v.gloss * 100.0f)),
                                       fixed ? static_cast<int>(std::lround(v.color.x * 255.0f)) : -1,
                                       fixed ? static_cast<int>(std::lround(v.color.y * 255.0f)) : -1,
                                       fixed ? static_cast<int>(std::lround(v.color.z * 255.0f)) : -1});
            }
            return out;
        };
        EXPECT_EQ(paints(distant), paints(full)) << id;
    }
    for (const char* id : {ids::kVineStem, ids::kLeafNormal, ids::kLeafDew, ids::kGround, ids::kHatCap})
        EXPECT_EQ(DistantMeshFor(id), "") << id;
    MeshData none;
    // The name a distant version of the vine would have must be refused too, and not quietly
    // answered with the full mesh.
    EXPECT_FALSE(BuildMesh(std::string(ids::kVineStem) + "@distant", none));
}

TEST(ProceduralAssets, LeafKindsHaveDifferentOutlines) {
    // Told apart by shape as well as colour: the outlines' footprints differ clearly.
    auto footprint = [](const char* id) {
        MeshData m;
        EXPECT_TRUE(BuildMesh(id, m));
        // The size of the box around the mesh: x is the leaf's width, z its length and y its
        // thickness.
        return m.boundsMax - m.boundsMin;
    };
    const Vec3 normal = footprint(ids::kLeafNormal), boost = footprint(ids::kLeafBoost),
               stun = footprint(ids::kLeafStun);
    EXPECT_GT(normal.z / normal.x, 1.4f) << "the normal leaf is long and narrow";
    // Length and width may differ by less than 15 percent, against more than 40 percent asked of
    // the normal leaf, so the two shapes cannot both pass as the same outline.
    EXPECT_LT(std::abs(boost.z / boost.x - 1.0f), 0.15f) << "the boost star is about as wide as long";
    EXPECT_GT(boost.y, normal.y) << "the star is chunky";
    EXPECT_NE(stun.x, normal.x);
}

TEST(ProceduralAssets, SpritesDescribeThemselvesAndPicturesPaint) {
    for (const char* id : {ids::kSpriteButtonLeft, ids::kSpriteButtonRight, ids::kSpritePanel,
                           ids::kSpriteCircle, ids::kSpriteSolid}) {
        SpriteInfo info;
        EXPECT_TRUE(DescribeSprite(id, info)) << id;
    }
    SpriteInfo info;
    EXPECT_FALSE(DescribeSprite("no_such_sprite", info));
    ASSERT_TRUE(DescribeSprite(ids::kSpriteButtonLeft, info));
    // Only sprites of the Picture kind have pixels to paint, so this must hold before PaintSprite
    // is asked for the button.
    ASSERT_EQ(info.shape, SpriteShape::Picture);
    std::vector<std::uint8_t> left, right;
    // 64 is the side in pixels, giving 64 * 64 * 4 = 16384 bytes.
    ASSERT_TRUE(PaintSprite(ids::kSpriteButtonLeft, 64, left));
    ASSERT_TRUE(PaintSprite(ids::kSpriteButtonRight, 64, right));
    ASSERT_EQ(left.size(), 64u * 64u * 4u);
    // The alpha of pixel (32, 32): (32 * 64 + 32) * 4 + 3 = byte 8323. The next check reads byte
    // 3, the alpha of the very first pixel, which is a corner.
    EXPECT_EQ(left[(32 * 64 + 32) * 4 + 3], 255) << "the button's middle is opaque";
    EXPECT_EQ(left[3], 0) << "its corner is clear";
    EXPECT_NE(left, right) << "the two arrows point different ways";
    EXPECT_FALSE(PaintSprite(ids::kSpriteSolid, 64, left))
        << "plain shapes are drawn by the renderer, not painted";
}

}  // namespace
}  // namespace munch
