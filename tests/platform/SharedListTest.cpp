#include <gtest/gtest.h>

#include <vector>

#include "platform/SharedList.h"

namespace munch {
namespace {

std::vector<int> Items(const SharedList<int>& list) {
    return {list.begin(), list.end()};
}

// Copies read the list they were copied from; a copy that changes its list, or the original changing
// its own, never shows through to the other.
TEST(SharedListTest, ACopyKeepsItsOwnItemsOnceEitherSideChanges) {
    struct Case {
        const char* what;
        bool changeCopy;
        bool replace;  // assign a new list rather than append
    };
    const Case cases[] = {
        {"copy appends", true, false},
        {"copy replaces", true, true},
        {"original appends", false, false},
        {"original replaces", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedList<int> original;
        original.push_back(1);
        original.push_back(2);
        SharedList<int> copy = original;
        EXPECT_EQ(Items(copy), (std::vector<int>{1, 2}));

        SharedList<int>& changed = c.changeCopy ? copy : original;
        const SharedList<int>& other = c.changeCopy ? original : copy;
        if (c.replace)
            changed = {7};
        else
            changed.push_back(3);
        const std::vector<int> expected = c.replace ? std::vector<int>{7} : std::vector<int>{1, 2, 3};
        EXPECT_EQ(Items(changed), expected);
        EXPECT_EQ(Items(other), (std::vector<int>{1, 2}));
    }
}

TEST(SharedListTest, AnEmptyListReadsAsEmptyAndGrowsOnItsOwn) {
    SharedList<int> empty;
    SharedList<int> copy = empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
    copy.push_back(5);
    EXPECT_TRUE(empty.empty());
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0], 5);
}

}  // namespace
}  // namespace munch
