// Input: queued device events become one frame's state at BeginFrame.
#include <gtest/gtest.h>

#include <vector>

#include "platform/AllocationCounter.h"
#include "platform/Input.h"

namespace munch {
namespace {

TEST(InputTest, PressBeganOnlyInTheFrameOfThePress) {
    InputState in;
    in.PushPointerDown({100, 200});
    EXPECT_FALSE(in.pressBeganThisFrame());  // nothing counts before the frame begins
    in.BeginFrame();
    EXPECT_TRUE(in.pressBeganThisFrame());
    EXPECT_TRUE(in.pointerDown());
    EXPECT_EQ(in.pointerPosition(), (Vec2{100, 200}));

    // A move changes only the position: with no release queued, the pointer stays down across
    // frames, while the press flag from the frame before has lapsed.
    in.PushPointerMove({150, 250});
    in.BeginFrame();
    EXPECT_FALSE(in.pressBeganThisFrame());
    EXPECT_TRUE(in.pointerDown());
    EXPECT_EQ(in.pointerPosition(), (Vec2{150, 250}));

    in.PushPointerUp({160, 260});
    in.BeginFrame();
    EXPECT_FALSE(in.pressBeganThisFrame());
    EXPECT_TRUE(in.pointerReleasedThisFrame());
    EXPECT_FALSE(in.pointerDown());
    // A frame begun with nothing queued still matters, since it is what ends the one-frame release
    // flag.
    in.BeginFrame();
    EXPECT_FALSE(in.pointerReleasedThisFrame());

    // A tap shorter than a frame still counts as a press, and the pointer ends up released.
    in.PushPointerDown({1, 1});
    in.PushPointerUp({1, 1});
    in.BeginFrame();
    EXPECT_TRUE(in.pressBeganThisFrame());
    EXPECT_FALSE(in.pointerDown());
}

TEST(InputTest, FramePointerEventsKeepTheirOrderAndLastOnlyOneFrame) {
    InputState in;
    in.PushPointerDown({1, 1});
    in.PushPointerMove({2, 2});
    in.PushPointerUp({3, 3});
    in.PushPointerDown({4, 4});
    in.BeginFrame();
    const auto& events = in.pointerEvents();
    // Four pushes give three entries, because the move to {2, 2} is not listed. Down, up and down
    // again within one frame stay separate, each with its own position, so a quick second press is
    // not merged into the first.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, PointerEvent::Kind::Down);
    EXPECT_EQ(events[1].kind, PointerEvent::Kind::Up);
    EXPECT_EQ(events[1].position, (Vec2{3, 3}));
    EXPECT_EQ(events[2].kind, PointerEvent::Kind::Down);
    EXPECT_EQ(events[2].position, (Vec2{4, 4}));
    in.BeginFrame();
    EXPECT_TRUE(in.pointerEvents().empty());
    // The event list is empty now, but the held state outlasts it: the last event was the down at
    // {4, 4}, and no up has followed.
    EXPECT_TRUE(in.pointerDown());
}

TEST(InputTest, KeysPressOnceHoldAndRelease) {
    InputState in;
    in.PushKeyDown(Key::Left);
    in.PushKeyDown(Key::Space);
    in.PushKeyUp(Key::Space);  // down and up within one frame
    in.BeginFrame();
    EXPECT_TRUE(in.KeyPressedThisFrame(Key::Left));
    EXPECT_TRUE(in.KeyHeld(Key::Left));
    EXPECT_TRUE(in.KeyPressedThisFrame(Key::Space));
    EXPECT_FALSE(in.KeyHeld(Key::Space));
    EXPECT_FALSE(in.KeyPressedThisFrame(Key::Right));

    // Left has had no key-up since the first frame, so this second down finds it already held and
    // must not count as a new press.
    in.PushKeyDown(Key::Left);  // auto-repeat of a held key
    in.BeginFrame();
    EXPECT_FALSE(in.KeyPressedThisFrame(Key::Left));
    EXPECT_TRUE(in.KeyHeld(Key::Left));

    in.PushKeyUp(Key::Left);
    in.BeginFrame();
    EXPECT_TRUE(in.KeyReleasedThisFrame(Key::Left));
    EXPECT_FALSE(in.KeyHeld(Key::Left));
}

TEST(InputTest, ScreenSizeDefaultsToTheReferenceAndNeverReachesZero) {
    InputState in;
    EXPECT_EQ(in.screenSize(), (Vec2{1080, 1920}));
    // Each axis is raised to 1 on its own, whether it comes in as zero or negative.
    in.SetScreenSize(0, -5);
    EXPECT_EQ(in.screenSize(), (Vec2{1, 1}));
}

TEST(InputTest, SteadyFramesDoNotAllocate) {
    InputState in;
    // Opened after the InputState is built, so its construction is not counted, but the very first
    // frame is: there is no warm-up pass in which the queues could grow.
    test::AllocationScope scope;
    for (int i = 0; i < 100; ++i) {
        in.PushPointerDown({1, 1});
        in.PushPointerMove({2, 2});
        in.PushPointerUp({2, 2});
        in.PushKeyDown(Key::A);
        in.PushKeyUp(Key::A);
        // Takes up the five events queued in this pass, so they do not pile up to 500 over the
        // loop.
        in.BeginFrame();
    }
    EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
}  // namespace munch
