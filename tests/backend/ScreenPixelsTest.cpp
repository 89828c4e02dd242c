// The race's frames read as pixels at 540 × 960: the screen positions the tests and tools work out
// (ScreenProjection) are where the renderer draws things, and a lean press moves the player's hamster's
// pixels that way across the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/ContentIds.h"
#include "platform/Rendering.h"
#include "support/OffscreenSkip.h"
#include "support/ScreenRace.h"

#ifdef MUNCH_HAVE_WINDOW
#include "backend/sdl/Offscreen.h"
#include "backend/sdl/Png.h"
#endif

namespace munch {
namespace {

using testing::ScreenRace;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

class ScreenPixels : public ::testing::Test {
protected:
    void SetUp() override { MUNCH_SKIP_WITHOUT_OFFSCREEN(); }

    // The race's frame as the screen shows it, rows from the top.
    std::vector<std::uint8_t> Draw(ScreenRace& race, const std::string& label) {
        std::vector<std::uint8_t> rgba;
#ifdef MUNCH_HAVE_WINDOW
        std::string error;
        EXPECT_TRUE(RenderFrameToPixels(race.engine(), ScreenRace::kWidth, ScreenRace::kHeight, rgba, error))
            << error;
        // MUNCH_TEST_FRAMES=<folder> keeps the frames, to look at.
        if (const char* folder = std::getenv("MUNCH_TEST_FRAMES"); folder && *folder && !rgba.empty()) {
            std::vector<std::uint8_t> opaque = rgba;
            for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
            WritePng(std::string(folder) + "/ScreenPixels_" + label + ".png", ScreenRace::kWidth,
                     ScreenRace::kHeight, opaque, error);
        }
#else
        (void)race, (void)label;
#endif
        return rgba;
    }

    static Rgb At(const std::vector<std::uint8_t>& f, int x, int y) {
        const std::size_t i =
            (static_cast<std::size_t>(y) * ScreenRace::kWidth + static_cast<std::size_t>(x)) * 4;
        return {f[i], f[i + 1], f[i + 2]};
    }

    // The mean column of the pixels in [x0, x1) × [y0, y1) (rows from the top) that match; -1 for none.
    template <class Match>
    static float CentroidX(const std::vector<std::uint8_t>& f, int x0, int x1, int y0, int y1, Match match,
                           int* count = nullptr) {
        double sum = 0.0;
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, ScreenRace::kHeight); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, ScreenRace::kWidth); ++x)
                if (match(At(f, x, y))) {
                    sum += x;
                    ++n;
                }
        if (count) *count = n;
        return n > 0 ? static_cast<float>(sum / n) : -1.0f;
    }
};

bool Magenta(Rgb c) {
    return c.r > 170 && c.b > 170 && c.g < 90;
}
// The lit golden fur of the bare hamster: brighter than the wooden platform under it, and orange
// where the meadow and the leaves are green.
bool LitFur(Rgb c) {
    return c.r >= 205 && c.r > c.g && c.g > c.b + 30 && c.r > c.b + 80;
}

TEST_F(ScreenPixels, WhatTheProjectionGivesIsWhereTheFrameDrawsIt) {
    ScreenRace race({});
    ASSERT_EQ(race.error(), "");
    race.RunTo(6.0);
    const PlayerController* player = race.player();
    ASSERT_NE(player, nullptr);
    const Vec3 rig = ScreenRace::Rig(*player)->position();

    // A small unlit drop, in a colour nothing else in the race has, at points near and far, left and
    // right of the middle of the picture.
    constexpr float kScale = 0.6f;
    SceneObject& marker = race.engine().scenes().activeScene()->CreateObject("Marker");
    marker.node().SetLocalScale(Vec3(kScale));
    auto& renderer = marker.AddComponent<MeshRenderer>();
    renderer.mesh = ids::kLeafDew;
    renderer.SetMaterial(
        std::make_shared<Material>("Marker", Color{1.0f, 0.0f, 1.0f, 1.0f}, ShaderKind::Unlit));
    // The drop's middle stands a little above its node.
    const Vec3 lift{0.0f, 0.12f * kScale, 0.0f};

    const Vec3 spots[] = {rig + Vec3{0.9f, 1.2f, 0.0f}, rig + Vec3{-1.8f, 0.6f, -5.0f},
                          rig + Vec3{1.5f, 0.8f, -7.0f}};
    int index = 0;
    for (const Vec3& spot : spots) {
        SCOPED_TRACE("spot " + std::to_string(index));
        marker.node().SetPosition(spot);
        const ScreenPoint expected = race.Drawn(spot + lift);
        ASSERT_TRUE(expected.Inside(race.screen()));
        const auto frame = Draw(race, "marker" + std::to_string(index++));
        ASSERT_FALSE(frame.empty());
        int n = 0;
        const float x = CentroidX(frame, 0, ScreenRace::kWidth, 0, ScreenRace::kHeight, Magenta, &n);
        ASSERT_GT(n, 4) << "the drop is drawn";
        double rows = 0.0;
        for (int y = 0; y < ScreenRace::kHeight; ++y)
            for (int c = 0; c < ScreenRace::kWidth; ++c)
                if (Magenta(At(frame, c, y))) rows += y;
        const float y = static_cast<float>(rows / n);
        // Pixel (c, r) covers [c, c + 1) across and its row from the top down.
        EXPECT_NEAR(x + 0.5f, expected.position.x, 1.5f);
        EXPECT_NEAR(static_cast<float>(ScreenRace::kHeight) - (y + 0.5f), expected.position.y, 1.5f);
    }
}

TEST_F(ScreenPixels, ALeanPressMovesThePlayersHamsterPixelsThatWay) {
    // The same race moment three times: no press, a left one and a right one 0.3 s before.
    struct Seen {
        float furX = -1.0f;
        int furPixels = 0;
    };
    // The pixels a world unit across takes where the hamster stands.
    float unit = 0.0f;
    auto look = [&](std::vector<ScriptedPress> presses, const std::string& label, float& middle) {
        ScreenRace race(std::move(presses));
        EXPECT_EQ(race.error(), "");
        race.RunTo(6.3);
        const PlayerController* player = race.player();
        Seen seen;
        if (!player) return seen;
        // The player's column: a unit and a half either side of its middle lane (half the way to the
        // next hamster), from its feet up to over its head, in the pixels a unit takes there.
        const Node* rig = ScreenRace::Rig(*player);
        const ScreenPoint feet = race.Drawn(rig);
        unit = std::fabs(race.Drawn(rig->position() + Vec3(1.0f, 0.0f, 0.0f)).position.x - feet.position.x);
        middle = feet.position.x;
        const int x = feet.Column(), y = feet.RowFromTop(ScreenRace::kHeight);
        const int across = static_cast<int>(1.5f * unit), up = static_cast<int>(1.4f * unit);
        const auto frame = Draw(race, label);
        if (frame.empty()) return seen;
        seen.furX = CentroidX(frame, x - across, x + across, y - up, y + 4, LitFur, &seen.furPixels);
        return seen;
    };
    float middle = 0.0f;
    const Seen rest = look({}, "rest", middle);
    const Seen left = look({{PressTarget::Left, 6.0}}, "left", middle);
    const Seen right = look({{PressTarget::Right, 6.0}}, "right", middle);
    for (const Seen* s : {&rest, &left, &right}) ASSERT_GT(s->furPixels, 100) << "the hamster is drawn there";
    // The sun lights the fur from the left, so its lit part sits a little left of the middle; a lean is
    // half a unit, well under way 0.3 s after the press.
    EXPECT_NEAR(rest.furX, middle, 0.2f * unit) << "at rest the hamster stands in its middle lane";
    EXPECT_LT(left.furX, rest.furX - 0.15f * unit)
        << "after Left the fur is drawn at x " << left.furX << ", at rest at " << rest.furX;
    EXPECT_GT(right.furX, rest.furX + 0.15f * unit)
        << "after Right the fur is drawn at x " << right.furX << ", at rest at " << rest.furX;
}

}  // namespace
}  // namespace munch
