/*
 * Checks how a vine places leaves, gathers and spreads them, revives them and drives its boost
 * effects. Placement is random, so the tests read the coming draws from a twin generator, pick a
 * seed whose draws suit the case, seed the engine's generator with it and then call Initialize.
 * Results are read back from spawnedLeaves, by clone name or by matching a leaf's transform to a
 * spawn point. The peeked draws hold only while nothing else draws between seeding and Initialize.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "VineFixtures.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "shared/LevelDataSO.h"
#include "vines/Vine.h"

using namespace munch;
using namespace munch::test;

namespace {

// The two draws of one pass of Initialize: the free point, then r.
struct Pass {
    // An index among the points still free. On the first pass all points are free, so single-pass
    // tests can compare it directly with PointOf.
    int32_t point;
    float r;
};

// What the global generator will hand Initialize after Seed(seed), read from a twin generator.
std::vector<Pass> PeekPasses(uint32_t seed, std::size_t points, std::size_t passes) {
    // passes must not exceed points: pass i chooses among points - i free points, so four points
    // give ranges of 4, 3, 2 and 1, and a fifth pass would ask for an empty range.
    RandomGenerator twin(seed);
    std::vector<Pass> out;
    for (std::size_t i = 0; i < passes; ++i) {
        const int32_t point = twin.Range(0, static_cast<int32_t>(points - i));
        // The point is drawn in its own statement before Value, because swapping the two calls
        // would read different values from the same seed.
        out.push_back({point, twin.Value()});
    }
    return out;
}

// The first seed whose draws satisfy `wanted`: a test picks its r without reaching into Vine.
uint32_t FindSeed(std::size_t points, std::size_t passes,
                  const std::function<bool(const std::vector<Pass>&)>& wanted) {
    // Seeds are tried in ascending order, so the same condition yields the same seed on every run.
    for (uint32_t seed = 1; seed < 100000; ++seed)
        if (wanted(PeekPasses(seed, points, passes))) return seed;
    // ADD_FAILURE does not end the test, so the caller carries on with seed 1 and may report more
    // failures after this one.
    ADD_FAILURE() << "no seed gives the draws this test needs";
    return 1;
}

struct Entry {
    const char* name;
    int32_t priority;
};

class VineTest : public ::testing::Test {
protected:
    VineTest() {
        engine.scenes().OpenScene([](Scene&) {});
    }

    // A live vine with `points` spawn points, cloned from a template as the race set-up does.
    Vine& NewVine(int points, int boostEffects = 0) {
        // Without boost effects the stem is the vine's only child, which the childCount checks
        // rely on.
        return Clone(MakeVineTemplate("Vine", 5.0f, PointsAlongStem(points), boostEffects));
    }
    std::vector<LeavesLevelData> Entries(const std::vector<Entry>& entries) {
        std::vector<LeavesLevelData> out;
        // Templates keep the listed order and are not sorted here, so any reordering seen in a
        // result comes from Initialize.
        for (const Entry& e : entries) out.push_back({&MakeLeafTemplate(e.name), e.priority});
        return out;
    }
    static std::vector<std::string> Names(const Vine& vine) {
        std::vector<std::string> out;
        for (const Ref<LeafParent>& leaf : vine.spawnedLeaves) out.push_back(leaf->sceneObject().name());
        return out;
    }
    // The spawn point a leaf parent sits on, or -1.
    static int PointOf(const Vine& vine, const LeafParent& leaf) {
        for (std::size_t i = 0; i < vine.leafSpawnData.size(); ++i) {
            const LeafSpawnData& p = vine.leafSpawnData[i];
            // A quaternion and its negation are the same rotation, hence the absolute value.
            // Neighbouring points are turned 10 degrees apart, a dot product of about 0.996, so a
            // leaf turned for the next point is rejected.
            if (glm::distance(leaf.node().localPosition(), p.position) < 1e-5f &&
                std::fabs(glm::dot(leaf.node().localRotation(), EulerToQuat(p.rotation))) > 1.0f - 1e-5f)
                return static_cast<int>(i);
        }
        return -1;
    }
    // Follows the order of spawnedLeaves and holds -1 for a leaf on no point, so callers rule out
    // negatives as well as duplicates.
    static std::vector<int> PointsOf(const Vine& vine) {
        std::vector<int> out;
        for (const Ref<LeafParent>& leaf : vine.spawnedLeaves) out.push_back(PointOf(vine, *leaf));
        return out;
    }
    // Takes a copy, because adjacent_find needs equal values side by side and the sort must not
    // disturb the caller's list. An empty list counts as distinct.
    static bool Distinct(std::vector<int> points) {
        std::sort(points.begin(), points.end());
        return std::adjacent_find(points.begin(), points.end()) == points.end();
    }

    Engine engine;
};

// ---- Initialize ----

struct ShareCase {
    const char* name;
    float r;
    std::vector<std::string> placed;
};

class VineShareTest : public VineTest, public ::testing::WithParamInterface<ShareCase> {};

// Priorities 8 and 2: r below 0.2 stacks both, up to 0.8 only the common one, above that nothing.
TEST_P(VineShareTest, ExactlyTheEntriesWhoseShareBeatsRAreClonedOntoTheDrawnPoint) {
    Vine& vine = NewVine(4);
    // Listed rare first, so only the priority order can put the common leaf first.
    const auto entries = Entries({{"Rare", 2}, {"Common", 8}});
    const float target = GetParam().r;
    // The 0.02 window keeps r on the intended side of the shares 0.2 and 0.8: a target of 0.1
    // stays below 0.12 and one of 0.9 stays above 0.88.
    const uint32_t seed = FindSeed(4, 1, [&](const auto& d) { return std::fabs(d[0].r - target) < 0.02f; });
    const Pass pass = PeekPasses(seed, 4, 1)[0];

    engine.random().Seed(seed);
    vine.Initialize(entries, 1);

    std::vector<std::string> expected;
    for (const std::string& n : GetParam().placed) expected.push_back(n + "(Clone)");
    EXPECT_EQ(Names(vine), expected) << "r = " << pass.r;
    for (const Ref<LeafParent>& leaf : vine.spawnedLeaves) {
        // One pass draws one point, so when both Common and Rare are placed they must sit on the
        // same one.
        EXPECT_EQ(PointOf(vine, *leaf), pass.point);
        EXPECT_EQ(leaf->node().parent(), &vine.node());
    }
    EXPECT_EQ(vine.node().childCount(), 1 + expected.size()) << "the stem and the placed leaves only";
}

INSTANTIATE_TEST_SUITE_P(Priorities8And2, VineShareTest,
                         ::testing::Values(ShareCase{"r0_1", 0.1f, {"Common", "Rare"}},
                                           ShareCase{"r0_5", 0.5f, {"Common"}}, ShareCase{"r0_9", 0.9f, {}}),
                         CaseName{});

struct CountCase {
    const char* name;
    int32_t leavesPerVine;
    std::size_t placed;
};

class VineCountTest : public VineTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(VineCountTest, OneTemplateFillsDistinctPointsUpToThePointCount) {
    Vine& vine = NewVine(8);
    const auto entries = Entries({{"Leaf", 3}});
    constexpr uint32_t kSeed = 7;
    // The single entry holds 3 of 3 priority, a share of 1, so a pass places a leaf whenever r is
    // below 1. Checking all eight possible passes first leaves the count to depend on
    // leavesPerVine and the points alone.
    for (const Pass& p : PeekPasses(kSeed, 8, 8))
        ASSERT_LT(p.r, 1.0f) << "a draw of exactly 1 places nothing";

    engine.random().Seed(kSeed);
    vine.Initialize(entries, GetParam().leavesPerVine);

    ASSERT_EQ(vine.spawnedLeaves.size(), GetParam().placed);
    const std::vector<int> points = PointsOf(vine);
    EXPECT_TRUE(std::none_of(points.begin(), points.end(), [](int p) { return p < 0; }));
    EXPECT_TRUE(Distinct(points));
}

// With eight points, a request for 12 ends at 8 leaves, and a zero or negative request places
// none.
INSTANTIATE_TEST_SUITE_P(LeavesPerVine, VineCountTest,
                         ::testing::Values(CountCase{"five_of_eight", 5, 5},
                                           CountCase{"more_than_points", 12, 8}, CountCase{"zero", 0, 0},
                                           CountCase{"negative", -2, 0}),
                         CaseName{});

struct OrderCase {
    const char* name;
    std::vector<Entry> entries;
    std::vector<std::string> placed;
};

class VineOrderTest : public VineTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(VineOrderTest, EqualPrioritiesKeepTheirListedOrder) {
    Vine& vine = NewVine(4);
    const auto entries = Entries(GetParam().entries);
    // Low enough for every share in these cases.
    const uint32_t seed = FindSeed(4, 1, [](const auto& d) { return d[0].r < 0.2f; });

    engine.random().Seed(seed);
    vine.Initialize(entries, 1);

    std::vector<std::string> expected;
    for (const std::string& n : GetParam().placed) expected.push_back(n + "(Clone)");
    EXPECT_EQ(Names(vine), expected);
}

INSTANTIATE_TEST_SUITE_P(Ties, VineOrderTest,
                         ::testing::Values(OrderCase{"x_listed_first", {{"X", 5}, {"Y", 5}}, {"X", "Y"}},
                                           OrderCase{"y_listed_first", {{"Y", 5}, {"X", 5}}, {"Y", "X"}},
                                           OrderCase{"ties_behind_a_higher_one",
                                                     {{"X", 5}, {"Y", 5}, {"Z", 10}},
                                                     {"Z", "X", "Y"}}),
                         CaseName{});

struct EmptyCase {
    const char* name;
    std::vector<Entry> entries;
};

class VineNothingTest : public VineTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(VineNothingTest, PlacesNoLeafButStillUsesUpItsPasses) {
    Vine& vine = NewVine(4);
    // An old leaf is listed beforehand, so the empty result shows that Initialize drops earlier
    // entries even when it places nothing new.
    vine.spawnedLeaves.push_back(&Clone(MakeLeafTemplate("Stale"), &vine.node()));
    const auto entries = Entries(GetParam().entries);

    engine.random().Seed(3);
    vine.Initialize(entries, 3);

    EXPECT_TRUE(vine.spawnedLeaves.empty());
    // Three passes of two draws each, whatever was placed: the next draw is the one after them.
    RandomGenerator twin(3);
    // Free points run 4, 3, 2 over the three passes. The drawn values are discarded, since only
    // the twin's state matters for the comparison below.
    for (int32_t free = 4; free > 1; --free) {
        twin.Range(0, free);
        twin.Value();
    }
    EXPECT_EQ(engine.random().NextU32(), twin.NextU32());
}

INSTANTIATE_TEST_SUITE_P(ZeroTotal, VineNothingTest,
                         ::testing::Values(EmptyCase{"all_zero", {{"A", 0}, {"B", 0}}},
                                           EmptyCase{"no_entries", {}}),
                         CaseName{});

// A share must beat r, not just equal it: a draw of exactly 1 leaves the point empty even for the one
// entry of a level, whose share is 1.
TEST_F(VineTest, ADrawOfExactlyOnePlacesNothingEvenForAWholeShare) {
    constexpr uint32_t kSeedDrawingOne = 57211712;  // its first pass over four points draws r = 1
    // Guards the constant: if the generator's sequence changed, the test stops here instead of
    // resting on a wrong r.
    ASSERT_EQ(PeekPasses(kSeedDrawingOne, 4, 1)[0].r, 1.0f);
    // The lone entry has share 1, equal to r, and the pair has 0.2 and 0.8, both below it, so a
    // strict comparison places none of them.
    for (const std::vector<Entry>& entries :
         {std::vector<Entry>{{"Only", 5}}, std::vector<Entry>{{"Rare", 2}, {"Common", 8}}}) {
        SCOPED_TRACE(entries.size());
        Vine& vine = NewVine(4);
        // Reseeded in each round, because the previous Initialize has already used up the draw of
        // 1.
        engine.random().Seed(kSeedDrawingOne);
        vine.Initialize(Entries(entries), 1);
        EXPECT_TRUE(vine.spawnedLeaves.empty());
        EXPECT_EQ(vine.node().childCount(), 1u) << "the stem alone";
    }
}

// ---- RegisterLeaves, RandomizeLeafPositions, ResetLeaves ----

TEST_F(VineTest, RegisterLeavesCollectsActiveLeafParentsDepthFirst) {
    Vine& vine = NewVine(4);
    // Holder is added before A and D, so a depth-first walk meets B first although it lies one
    // level deeper.
    SceneObject& holder = vine.sceneObject().CreateChild("Holder");
    Clone(MakeLeafTemplate("B"), &holder.node());
    Clone(MakeLeafTemplate("A"), &vine.node());
    Clone(MakeLeafTemplate("C"), &vine.node()).sceneObject().SetActive(false);
    Clone(MakeLeafTemplate("D"), &vine.node());
    vine.spawnedLeaves.push_back(&Clone(MakeLeafTemplate("Stale"), &holder.node()));
    // The stale clone was added to holder last, so back() is that clone: listed but inactive, it
    // must be gone after registering.
    holder.node().childObjects().back()->SetActive(false);

    vine.RegisterLeaves();

    EXPECT_EQ(Names(vine), (std::vector<std::string>{"B(Clone)", "A(Clone)", "D(Clone)"}));
}

TEST_F(VineTest, LeavesStackedByInitializeSpreadOverTheirOwnPointsOnACopy) {
    Vine& initialized = NewVine(4);
    const auto entries = Entries({{"Common", 8}, {"Rare", 2}});
    // Both shares, 0.8 and 0.2, beat an r below 0.2, so a single pass stacks the two leaves on one
    // point.
    engine.random().Seed(FindSeed(4, 1, [](const auto& d) { return d[0].r < 0.2f; }));
    initialized.Initialize(entries, 1);
    ASSERT_EQ(initialized.spawnedLeaves.size(), 2u);
    ASSERT_EQ(PointOf(initialized, *initialized.spawnedLeaves[0]),
              PointOf(initialized, *initialized.spawnedLeaves[1]));

    Vine& copy = Clone(initialized);
    // Must come before the shuffle, which works on spawnedLeaves: this fills the list from the
    // copy's own children.
    copy.RegisterLeaves();
    copy.RandomizeLeafPositions();

    ASSERT_EQ(copy.spawnedLeaves.size(), 2u);
    const std::vector<int> points = PointsOf(copy);
    EXPECT_TRUE(std::none_of(points.begin(), points.end(), [](int p) { return p < 0; }));
    EXPECT_TRUE(Distinct(points));
}

struct ShuffleCase {
    const char* name;
    int leaves;
    int points;
};

class VineShuffleTest : public VineTest, public ::testing::WithParamInterface<ShuffleCase> {};

// Leaves past the last free point sit out the shuffle; every later reset and shuffle puts exactly the
// leaves that get a point back in play.
TEST_P(VineShuffleTest, EachLeafGetsItsOwnPointAndTheSurplusIsOutOfPlay) {
    const auto [name, leafCount, pointCount] = GetParam();
    Vine& vine = NewVine(pointCount);
    LeafParent& leafTemplate = MakeLeafTemplate("Leaf");
    for (int i = 0; i < leafCount; ++i)
        Clone(leafTemplate, &vine.node()).node().SetLocalPosition(vine.leafSpawnData[0].position);
    vine.RegisterLeaves();
    Node& eater = engine.scenes().activeScene()->CreateObject("Hamster").node();
    // Three leaves on two points give 2: leaves 0 and 1 in list order get points, and leaf 2 must
    // read as eaten.
    const std::size_t inPlay = static_cast<std::size_t>(std::min(leafCount, pointCount));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        vine.RandomizeLeafPositions();

        std::vector<int> points;
        for (std::size_t i = 0; i < vine.spawnedLeaves.size(); ++i) {
            const LeafParent& leaf = *vine.spawnedLeaves[i];
            if (i < inPlay) {
                EXPECT_EQ(StateOf(*leaf.GetLeaf()), kAvailable) << "leaf " << i;
                points.push_back(PointOf(vine, leaf));
            } else {
                EXPECT_EQ(StateOf(*leaf.GetLeaf()), kEaten) << "leaf " << i;
            }
        }
        EXPECT_TRUE(std::none_of(points.begin(), points.end(), [](int p) { return p < 0; }));
        EXPECT_TRUE(Distinct(points));

        // Eating and resetting between rounds disturbs the vine, so the next shuffle must show
        // leaf 0 available and take the surplus out of play again.
        vine.spawnedLeaves[0]->GetLeaf()->Eat(eater);
        vine.ResetLeaves();
    }
}

INSTANTIATE_TEST_SUITE_P(LeavesAndPoints, VineShuffleTest,
                         ::testing::Values(ShuffleCase{"fewer_leaves", 2, 4}, ShuffleCase{"as_many", 4, 4},
                                           ShuffleCase{"more_leaves", 3, 2}),
                         CaseName{});

TEST_F(VineTest, ResetLeavesMakesEveryEatenLeafEatableAgain) {
    Vine& vine = NewVine(4);
    vine.Initialize(Entries({{"Leaf", 1}}), 3);
    Node& eater = engine.scenes().activeScene()->CreateObject("Hamster").node();
    for (const Ref<LeafParent>& leaf : vine.spawnedLeaves) leaf->GetLeaf()->Eat(eater);

    vine.ResetLeaves();

    // Without this check an empty list would let the loop below pass without looking at a leaf.
    ASSERT_EQ(vine.spawnedLeaves.size(), 3u);
    for (const Ref<LeafParent>& leaf : vine.spawnedLeaves) EXPECT_EQ(StateOf(*leaf->GetLeaf()), kAvailable);
}

// ---- SetBoost ----

struct BoostCase {
    const char* name;
    float multiplier;
    bool playing;
};

class VineBoostTest : public VineTest, public ::testing::WithParamInterface<BoostCase> {};

TEST_P(VineBoostTest, EffectsPlayOnlyAboveOneAndRunAtTheMultiplier) {
    Vine& vine = NewVine(2, 2);
    // Starts the effects first, so the 1.0 and 0.5 cases have to stop something already playing.
    vine.SetBoost(2.0f);

    vine.SetBoost(GetParam().multiplier);

    for (const Ref<ParticleEffect>& fx : vine.boostFX) {
        EXPECT_EQ(fx->isPlaying(), GetParam().playing);
        // Checked for stopped effects too: a multiplier of 0.5 must set the speed to 0.5 although
        // nothing plays.
        EXPECT_FLOAT_EQ(fx->simulationSpeed(), GetParam().multiplier);
    }
}

INSTANTIATE_TEST_SUITE_P(Multipliers, VineBoostTest,
                         ::testing::Values(BoostCase{"boost", 1.5f, true}, BoostCase{"normal", 1.0f, false},
                                           BoostCase{"slow", 0.5f, false}),
                         CaseName{});

}  // namespace
