#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AllocationCounter.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/HandleList.h"
#include "platform/Scene.h"

namespace munch {
namespace {

class Holder : public Component {
    MUNCH_COMPONENT(Holder)
public:
    HandleList<SceneObject> targets;
};

template <std::size_t N>
class RoomyHolder : public Component {
    MUNCH_COMPONENT(RoomyHolder)
public:
    HandleList<SceneObject, N> targets;
};

template <std::size_t N>
std::vector<SceneObject*> Targets(const HandleList<SceneObject, N>& list) {
    std::vector<SceneObject*> out;
    for (const Ref<SceneObject>& r : list) out.push_back(r.Get());
    return out;
}

// An open scene to make the handles' targets in.
class HandleListTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.scenes().OpenScene([](Scene&) {});
    }
    Engine engine;
    Scene& scene() { return *engine.scenes().activeScene(); }

    // A list with room for N in place, filled to every size from empty to two past its room.
    template <std::size_t N>
    void CheckListWithRoomFor() {
        SCOPED_TRACE(N);
        std::vector<SceneObject*> objects;
        for (std::size_t i = 0; i < N + 2; ++i)
            objects.push_back(&scene().CreateObject("O" + std::to_string(i)));
        SceneObject& extra = scene().CreateObject("Extra");

        for (std::size_t n = 0; n <= objects.size(); ++n) {
            SCOPED_TRACE(n);
            const std::vector<SceneObject*> expected(objects.begin(),
                                                     objects.begin() + static_cast<std::ptrdiff_t>(n));
            HandleList<SceneObject, N> list;
            for (SceneObject* o : expected) list.emplace_back(o);
            EXPECT_EQ(list.size(), n);
            EXPECT_EQ(Targets(list), expected);
            EXPECT_THROW(list.at(n), std::out_of_range);
            if (n > 0) {
                EXPECT_EQ(list.front().Get(), expected.front());
                EXPECT_EQ(list.back().Get(), expected.back());
            }

            // Entries that fit are copied in place; only a list past its room takes a heap array.
            std::size_t copyAllocations = 0;
            {
                const test::AllocationScope scope;
                const HandleList<SceneObject, N> copy = list;
                copyAllocations = scope.count();
                EXPECT_EQ(Targets(copy), expected);
            }
            EXPECT_EQ(copyAllocations == 0, n <= N);

            // Growing a copy by one, and by one of its own entries, leaves the original as it was,
            // across the step from in place to the heap as well.
            HandleList<SceneObject, N> copy = list;
            copy.push_back(&extra);
            if (n > 0) copy.push_back(copy[0]);
            std::vector<SceneObject*> grown = expected;
            grown.push_back(&extra);
            if (n > 0) grown.push_back(expected[0]);
            EXPECT_EQ(Targets(copy), grown);
            EXPECT_EQ(Targets(list), expected);

            // Emptied, a list fills again from its first place; one moved away from is empty.
            copy.clear();
            EXPECT_TRUE(copy.empty());
            copy.push_back(&extra);
            EXPECT_EQ(Targets(copy), std::vector<SceneObject*>{&extra});
            HandleList<SceneObject, N> assigned;
            assigned = list;
            HandleList<SceneObject, N> moved = std::move(assigned);
            EXPECT_EQ(Targets(moved), expected);
            EXPECT_TRUE(assigned.empty());  // NOLINT(bugprone-use-after-move): what a move leaves
            moved = std::move(copy);
            EXPECT_EQ(Targets(moved), std::vector<SceneObject*>{&extra});
        }
    }

    // A clone of a holder whose list is full in place, or one past it.
    template <std::size_t N>
    void CheckCloneWithRoomFor() {
        for (std::size_t inside : {N - 1, N}) {
            SCOPED_TRACE(N);
            SCOPED_TRACE(inside);
            SceneObject& outside = scene().CreateObject("Outside");
            SceneObject& original = scene().CreateObject("Root");
            auto& holder = original.AddComponent<RoomyHolder<N>>();
            for (std::size_t i = 0; i < inside; ++i)
                holder.targets.emplace_back(&original.CreateChild("Child" + std::to_string(i)));
            holder.targets.emplace_back(&outside);

            SceneObject& copy = Clone(original);
            const auto* copied = copy.GetComponent<RoomyHolder<N>>();
            ASSERT_NE(copied, nullptr);
            ASSERT_EQ(copied->targets.size(), inside + 1);
            for (std::size_t i = 0; i < inside; ++i)
                EXPECT_EQ(copied->targets[i].Get(), &copy.node().child(i).sceneObject());
            EXPECT_EQ(copied->targets[inside].Get(), &outside);
            for (std::size_t i = 0; i < inside; ++i)
                EXPECT_EQ(holder.targets[i].Get(), &original.node().child(i).sceneObject());
        }
    }
};

// From empty through the one kept in place to lists that moved to a vector: every size reads back in
// order, answers at() only inside its size, and a copy reads the same targets while staying its own.
TEST_F(HandleListTest, EverySizeReadsBackInOrderAndCopiesStayIndependent) {
    std::vector<SceneObject*> objects;
    for (int i = 0; i < 4; ++i) objects.push_back(&scene().CreateObject("O" + std::to_string(i)));
    SceneObject& extra = scene().CreateObject("Extra");

    for (std::size_t n = 0; n <= objects.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<SceneObject*> expected(objects.begin(),
                                                 objects.begin() + static_cast<std::ptrdiff_t>(n));
        HandleList<SceneObject> list;
        for (SceneObject* o : expected) list.emplace_back(o);
        EXPECT_EQ(list.size(), n);
        EXPECT_EQ(list.empty(), n == 0);
        EXPECT_EQ(Targets(list), expected);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(list.at(i).Get(), expected[i]);
        EXPECT_THROW(list.at(n), std::out_of_range);

        HandleList<SceneObject> copy = list;
        copy.push_back(&extra);
        EXPECT_EQ(Targets(list), expected);
        std::vector<SceneObject*> grown = expected;
        grown.push_back(&extra);
        EXPECT_EQ(Targets(copy), grown);

        HandleList<SceneObject> assigned = {&extra};
        assigned = list;
        EXPECT_EQ(Targets(assigned), expected);
        assigned.clear();
        EXPECT_TRUE(assigned.empty());
        EXPECT_EQ(Targets(list), expected);

        // An entry of the list itself pushed again, as a vector allows; and a list moved away from
        // is empty.
        if (n > 0) {
            HandleList<SceneObject> again = list;
            again.push_back(again[0]);
            std::vector<SceneObject*> twice = expected;
            twice.push_back(expected[0]);
            EXPECT_EQ(Targets(again), twice);
            HandleList<SceneObject> moved = std::move(again);
            EXPECT_EQ(Targets(moved), twice);
            EXPECT_TRUE(again.empty());  // NOLINT(bugprone-use-after-move): what a move leaves
        }
    }
}

// A clone's list points at the copy's own objects, whether its entry sat in place or in a vector,
// and entries pointing outside the cloned hierarchy keep pointing there.
TEST_F(HandleListTest, ACloneRetargetsEntriesInsideAndKeepsOutsideOnes) {
    for (std::size_t inside : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(inside);
        SceneObject& outside = scene().CreateObject("Outside");
        SceneObject& original = scene().CreateObject("Root");
        auto& holder = original.AddComponent<Holder>();
        for (std::size_t i = 0; i < inside; ++i)
            holder.targets.emplace_back(&original.CreateChild("Child" + std::to_string(i)));
        holder.targets.emplace_back(&outside);

        SceneObject& copy = Clone(original);
        const auto* copied = copy.GetComponent<Holder>();
        ASSERT_NE(copied, nullptr);
        ASSERT_EQ(copied->targets.size(), inside + 1);
        for (std::size_t i = 0; i < inside; ++i)
            EXPECT_EQ(copied->targets[i].Get(), &copy.node().child(i).sceneObject());
        EXPECT_EQ(copied->targets[inside].Get(), &outside);
        EXPECT_EQ(Targets(holder.targets).back(), &outside);
        EXPECT_EQ(holder.targets[0].Get(), &original.node().child(0).sceneObject());
    }
}

// Lists with room for several entries in place behave as the one-entry list does, in place and past
// their room alike.
TEST_F(HandleListTest, ListsWithRoomForSeveralReadBackCopyAndCloneAtEverySize) {
    CheckListWithRoomFor<2>();
    CheckListWithRoomFor<4>();
    CheckCloneWithRoomFor<2>();
    CheckCloneWithRoomFor<4>();
}

// An entry outlived by its target reads as empty, in place or in a vector.
TEST_F(HandleListTest, EntriesTestFalseOnceTheirTargetIsDestroyed) {
    for (std::size_t n : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(n);
        HandleList<SceneObject> list;
        for (std::size_t i = 0; i < n; ++i) list.emplace_back(&scene().CreateObject("O"));
        Destroy(*list[0]);
        engine.Step(1.0 / 60);
        EXPECT_FALSE(list[0]);
        if (n > 1) {
            EXPECT_TRUE(list[1]);
        }
    }
}

}  // namespace
}  // namespace munch
