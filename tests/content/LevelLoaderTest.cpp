// The level loader's refusals: each broken level folder stops the start with one message that says
// which file and which field are wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "content/LevelLoader.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "support/ScratchDir.h"
#include "support/StandInTemplates.h"
#include "vines/LeafParent.h"
#include "vines/Vine.h"

namespace fs = std::filesystem;
using namespace munch;

namespace {

// Loads whole level folders from disk and checks that a broken one is refused with a message
// naming the right file and field, leaving the exact wording open. The cases cut and replace
// pieces of this text, so they can produce malformed JSON as well as bad values. Each case writes
// levels.json and the files it needs into the fixture's scratch folder, and then the loader runs
// on that folder. Edits match the spacing here exactly, so reformatting this text breaks them.
const char* kGoodLevel = R"({
  "name": "meadow",
  "vinePrefab": "Vine",
  "vineCount": 6,
  "leavesPerVine": 3,
  "leaves": [{"template": "LeafNormal", "spawnPriority": 8}, {"template": "LeafStun", "spawnPriority": 2}],
  "speedOverLevelDuration": {"keys": [{"time": 0, "value": 0.6, "in": 0, "out": 0},
                                      {"time": 1, "value": 1.0, "in": 0, "out": 0}]},
  "maxSpeed": 2.5,
  "targetScore": 12
})";

// Changes the first match only. If the piece is not found, the test is marked as failed and the
// text comes back unchanged, because a case that silently tested the good level would mislead.
// EXPECT is used since ASSERT cannot be used in a function that returns a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "the good level has no " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

void Write(const fs::path& path, const std::string& text) {
    // The stream is a temporary, so the file is closed before the next statement runs.
    std::ofstream(path, std::ios::binary) << text;
}

// A levels folder in a fresh temporary directory, with the leaf and vine templates the files name.
class LevelFolder : public ::testing::Test {
protected:
    void SetUp() override { munch::testing::AddStandInTemplates(engine_.scenes().templates(), templates_); }

    // For cases that expect a refusal: the loaded set is dropped and only the error is handed
    // back.
    bool Load(ContentError& error) {
        LevelSet set;
        return LevelLoader::Load(dir_, templates_, set, error);
    }

    // Must stay above dir_, which is initialised from it; members are set up in the order they are
    // declared.
    munch::testing::ScratchDir scratch_{"levels"};
    fs::path dir_ = scratch_.path();
    Engine engine_;
    LevelTemplates templates_;
};

struct BrokenCase {
    const char* what;
    std::function<void(const fs::path&)> make;
    // Looked for anywhere in the message, since a missing level file appears in the problem text
    // and not at the start.
    const char* file;   // the file the message must name
    // Compared in full with the error's field, index included.
    const char* field;  // the field it must name
};

// The smallest complete folder: a list with one entry and the level it names.
void ListOne(const fs::path& dir, const std::string& level) {
    Write(dir / "levels.json", R"({"levels": ["one.json"]})");
    Write(dir / "one.json", level);
}

// The lambdas run inside the test, not when the table is built, so a failed replacement in
// Replaced() is reported under the right case.
const BrokenCase kBrokenCases[] = {
    {"a listed level file is missing",
     [](const fs::path& d) {
         // Two files are listed and one is written, so the fault lies with the second entry,
         // levels[1].
         Write(d / "levels.json", R"({"levels": ["one.json", "two.json"]})");
         Write(d / "one.json", kGoodLevel);
     },
     "two.json", "levels[1]"},
    {"malformed JSON",
     [](const fs::path& d) { ListOne(d, Replaced(kGoodLevel, "\"maxSpeed\": 2.5", "\"maxSpeed\" 2.5")); },
     "one.json", "maxSpeed"},
    {"an unknown leaf template",
     [](const fs::path& d) { ListOne(d, Replaced(kGoodLevel, "\"LeafStun\"", "\"LeafGold\"")); }, "one.json",
     "leaves[1].template"},
    {"a negative leaf count",
     [](const fs::path& d) {
         ListOne(d, Replaced(kGoodLevel, "\"leavesPerVine\": 3", "\"leavesPerVine\": -3"));
     },
     "one.json", "leavesPerVine"},
    {"a million vines",
     [](const fs::path& d) {
         // Far above the largest vine count the loader accepts, 256.
         ListOne(d, Replaced(kGoodLevel, "\"vineCount\": 6", "\"vineCount\": 1000000"));
     },
     "one.json", "vineCount"},
    {"a speed too large to be finite",
     [](const fs::path& d) { ListOne(d, Replaced(kGoodLevel, "\"maxSpeed\": 2.5", "\"maxSpeed\": 1e999")); },
     "one.json", "maxSpeed"},
    {"a curve key too large to be finite",
     [](const fs::path& d) { ListOne(d, Replaced(kGoodLevel, "\"time\": 1,", "\"time\": -4e400,")); },
     "one.json", "speedOverLevelDuration.keys[1].time"},
    {"an empty level list", [](const fs::path& d) { Write(d / "levels.json", R"({"levels": []})"); },
     "levels.json", "levels"},
    {"a level name that climbs out of the folder",
     [](const fs::path& d) {
         Write(d / "levels.json", R"({"levels": ["one.json", "../one.json"]})");
         Write(d / "one.json", kGoodLevel);
     },
     "levels.json", "levels[1]"},
};

TEST_F(LevelFolder, TheGoodLevelLoads) {
    ListOne(dir_, kGoodLevel);
    LevelSet set;
    ContentError error;
    ASSERT_TRUE(LevelLoader::Load(dir_, templates_, set, error)) << error.Message();
    ASSERT_EQ(set.levels.size(), 1u);
    // Both leaf entries of the text must arrive, the stun leaf included.
    EXPECT_EQ(set.levels[0]->leavesLevelDataToSpawn.size(), 2u);
    // Reads the curve at its last key, where the value is given directly as 1.0.
    EXPECT_FLOAT_EQ(set.levels[0]->speedOverLevelDuration.Evaluate(1.0f), 1.0f);
}

TEST_F(LevelFolder, EveryBrokenFolderIsRefusedNamingTheFileAndTheField) {
    for (const BrokenCase& c : kBrokenCases) {
        SCOPED_TRACE(c.what);
        // All cases share the fixture's one folder, so it is emptied and made again before each; a
        // one.json left behind could change what the next case tests.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make(dir_);
        ContentError error;
        EXPECT_FALSE(Load(error));
        const std::string message = error.Message();
        EXPECT_NE(message.find(c.file), std::string::npos) << message;
        EXPECT_EQ(error.field, c.field) << message;
        EXPECT_FALSE(error.problem.empty()) << message;
        // One line, in the form the program prints: file, field, problem.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the message begins with file, field and problem in that order.
        EXPECT_EQ(message.rfind(error.file + ": " + error.field + ": ", 0), 0u) << message;
    }
}

TEST_F(LevelFolder, AMissingLevelListNamesTheListFile) {
    ContentError error;
    // Nothing has been written, so the scratch folder exists but is empty.
    EXPECT_FALSE(Load(error));
    EXPECT_NE(error.Message().find("levels.json"), std::string::npos) << error.Message();
}

}  // namespace
