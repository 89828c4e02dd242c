// Level file inputs found while fuzzing the level reader (tests/fuzz/level_file.cpp), kept so that the
// faults they showed stay fixed.
#include <gtest/gtest.h>

#include <string>

#include "content/LevelLoader.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "support/StandInTemplates.h"
#include "vines/LeafParent.h"
#include "vines/Vine.h"

using namespace munch;

namespace {

// A good level with one whole-number field left open, so each case writes its own number there.
std::string LevelWithVineCount(const std::string& number) {
    return R"({"name": "meadow", "vinePrefab": "Vine", "vineCount": )" + number +
           R"(, "leavesPerVine": 3, "leaves": [{"template": "LeafNormal", "spawnPriority": 8}],
              "speedOverLevelDuration": {"keys": [{"time": 0, "value": 1}]}, "maxSpeed": 2.5,
              "targetScore": 12})";
}

class LevelLoaderFuzzRegression : public ::testing::Test {
protected:
    void SetUp() override { munch::testing::AddStandInTemplates(engine_.scenes().templates(), templates_); }

    Engine engine_;
    LevelTemplates templates_;
};

// JSON keeps whole numbers past 2^63 as unsigned; read as a signed 64-bit number they wrapped round,
// so 18446744073709551615 was reported as "-1 is out of range", a number the file does not hold.
TEST_F(LevelLoaderFuzzRegression, AWholeNumberPastSignedRangeIsRefusedAsWritten) {
    for (const std::string number : {"18446744073709551615", "9223372036854775808"}) {
        SCOPED_TRACE(number);
        LevelDataSO level;
        ContentError error;
        ASSERT_FALSE(
            LevelLoader::Parse("levels/meadow.json", LevelWithVineCount(number), templates_, level, error));
        EXPECT_EQ(error.file, "levels/meadow.json");
        EXPECT_EQ(error.field, "vineCount");
        EXPECT_EQ(error.problem, number + " is out of range (1 to 256)");
    }
}

TEST_F(LevelLoaderFuzzRegression, TheSameLevelWithANumberInRangeLoads) {
    LevelDataSO level;
    ContentError error;
    ASSERT_TRUE(LevelLoader::Parse("levels/meadow.json", LevelWithVineCount("6"), templates_, level, error))
        << error.Message();
    EXPECT_EQ(level.vineCount, 6);
}

}  // namespace
