// The window's frame-time summary: the session's figures, then one line per stay in a scene with the
// frame that loaded it.

#include <gtest/gtest.h>

#include <string>

#include "app/FrameTimes.h"

namespace munch {
namespace {

TEST(FrameTimes, SumsUpTheSessionAndEachStayInAScene) {
    FrameTimes times;
    EXPECT_EQ(times.Report(), "") << "nothing to say before a frame";
    // A splash, the menu with a slow first frame, a race, and the menu again.
    for (const auto& [ms, scene] :
         {std::pair{16.0, 0}, {17.0, 0}, {40.0, 1}, {16.0, 1}, {16.0, 1}, {20.0, 2}, {16.0, 2}, {18.0, 1}})
        times.Add(ms / 1000.0, scene);
    const std::string report = times.Report();
    const char* expected[] = {
        "session: 8 frames, median 17.00 ms, p99 40.00 ms, worst 40.00 ms",
        "  worst: 40.00 ms (frame 3, menu), 20.00 ms (frame 6, race), 18.00 ms (frame 8, menu), 17.00 ms "
        "(frame 2, "
        "splash), 16.00 ms",
        "  splash: 2 frames, median 17.00 ms, p99 17.00 ms, worst 17.00 ms, its first 16.00 ms\n",
        "  menu: 3 frames, median 16.00 ms, p99 40.00 ms, worst 40.00 ms, its first 40.00 ms\n",
        "  race: 2 frames, median 20.00 ms, p99 20.00 ms, worst 20.00 ms, its first 20.00 ms\n",
        "  menu: 1 frames, median 18.00 ms, p99 18.00 ms, worst 18.00 ms, its first 18.00 ms\n",
    };
    std::size_t at = 0;
    for (const char* line : expected) {
        const std::size_t found = report.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\nin:\n" << report;
        if (found != std::string::npos) at = found;
    }
}

TEST(FrameTimes, StillPictureWaitsAreCountedApartFromSlowFrames) {
    FrameTimes times;
    times.Add(0.016, 1);
    times.Add(0.100, 1, true);  // the menu stood still: a tenth of a second between looks
    times.Add(0.100, 1, true);
    times.Add(0.030, 1);  // a real slow frame
    const std::string report = times.Report();
    EXPECT_NE(report.find("session: 2 frames, median 30.00 ms, p99 30.00 ms, worst 30.00 ms"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("and 2 frames at the still-picture rate, not counted"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("100.00"), std::string::npos) << report;
}

}  // namespace
}  // namespace munch
