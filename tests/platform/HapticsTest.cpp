/*
 * Checks that pulse requests are counted with or without a device callback, and that the callback
 * gets the durations except zero and negative ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Haptics.h"

namespace munch {
namespace {

TEST(HapticsTest, CountsWithoutADevice) {
    Haptics haptics;
    EXPECT_FALSE(haptics.initialized());
    EXPECT_FALSE(haptics.hasDevice());
    haptics.Initialize();
    haptics.Initialize();  // every start of the player's hamster initialises again
    haptics.Pulse();
    haptics.Pulse(120);
    EXPECT_TRUE(haptics.initialized());
    EXPECT_EQ(haptics.initializeCount(), 2);
    EXPECT_EQ(haptics.pulseCount(), 2);
}

TEST(HapticsTest, PassesPulsesToTheDevice) {
    Haptics haptics;
    std::vector<int> played;
    haptics.SetDevice([&played](int milliseconds) { played.push_back(milliseconds); });
    haptics.Initialize();
    haptics.Pulse();
    haptics.Pulse(200);
    haptics.Pulse(0);
    haptics.Pulse(-5);
    // The call without an argument arrives as 50; 0 and -5 reach no device yet still count, so
    // four calls leave two entries.
    EXPECT_EQ(played, (std::vector<int>{50, 200}));
    EXPECT_EQ(haptics.pulseCount(), 4);

    haptics.SetDevice(nullptr);
    haptics.Pulse();
    EXPECT_EQ(played.size(), 2u);
    EXPECT_EQ(haptics.pulseCount(), 5);
}

}  // namespace
}  // namespace munch
