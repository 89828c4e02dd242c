// What reaches main when something inside the game throws.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/App.h"

namespace munch {
namespace {

// Feeds RunGuarded bodies that throw, comparing stderr and exit status, then one that returns
// normally.
TEST(RunGuarded, AnExceptionBecomesOneLineAndAFailingExit) {
    const struct {
        const char* what;
        int (*body)();
        // Must equal all of stderr, newline included; a thrown int carries no what() text to
        // append.
        const char* says;
    } cases[] = {
        {"a standard exception", []() -> int { throw std::runtime_error("vine list is gone"); },
         "munch-lanes: stopped by an internal error: vine list is gone\n"},
        {"anything else", []() -> int { throw 42; }, "munch-lanes: stopped by an internal error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStderr();
        const int status = RunGuarded(c.body);
        // Also ends the capture: gtest allows one stderr capturer at a time.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.says);
        EXPECT_NE(status, 0);
    }
    // Without a throw, the body's own status passes through unchanged.
    EXPECT_EQ(RunGuarded([] { return 3; }), 3);
}

}  // namespace
}  // namespace munch
