// Every refusal of the level loader, with the exact line the program prints for it: a level designer
// reads these, so each must name the file, the field and what is wrong in words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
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
using nlohmann::json;

namespace {

// Feeds broken level texts and level folders to LevelLoader and compares the whole error line, so
// a changed word in a message fails here. The text cases start from one good level, change a
// single part of it and go to Parse under a made-up file name, without touching the disk. The
// folder cases write real files into a scratch directory and go to Load. Both kinds sit in tables
// whose rows pair an input with its expected line, and both look up template names in the
// fixture's templates.
const char* kLabel = "levels/meadow.json";

// Parsed on the first call and shared after that. It is handed out as const, so the builders below
// copy it before they change anything and one case cannot leak into the next.
const json& GoodLevel() {
    static const json level = json::parse(R"({
      "name": "meadow", "vinePrefab": "Vine", "vineCount": 6, "leavesPerVine": 3,
      "leaves": [{"template": "LeafNormal", "spawnPriority": 8}, {"template": "LeafStun", "spawnPriority": 2}],
      "speedOverLevelDuration": {"keys": [{"time": 0, "value": 0.6, "in": 0, "out": 0},
                                          {"time": 1, "value": 1.0, "in": 0, "out": 0}]},
      "maxSpeed": 2.5, "targetScore": 12})");
    return level;
}

// The good level with the value at `pointer` set to `value` (JSON text), or removed when `value` is empty.
std::string With(const std::string& pointer, const std::string& value) {
    // A copy, because GoodLevel() returns the shared object.
    json level = GoodLevel();
    const json::json_pointer at(pointer);
    // An empty value asks for removal, so an empty JSON string has to be passed as two quote
    // characters, as the "empty name" case does. Removal goes through the parent: for
    // /leaves/0/spawnPriority the parent is /leaves/0 and the erased key is spawnPriority. The key
    // is a string, so this can drop object members but not array elements. In the other branch the
    // pointer may name a member that does not exist yet, which is how
    // /speedOverLevelDuration/extra gets added.
    if (value.empty())
        level[at.parent_pointer()].erase(at.back());
    else
        level[at] = json::parse(value);
    // Text rather than a JSON object, because Parse takes the contents of a file.
    return level.dump();
}
// Relies on With() reading an empty value as a removal.
std::string Without(const std::string& pointer) {
    return With(pointer, "");
}

// The good level's text with one number spelled out as written, for numbers a JSON writer would not
// write back the same way (1e999, 2^64 - 1).
std::string WithNumberText(const std::string& key, const std::string& number) {
    json level = GoodLevel();
    // A placeholder to find again in the dumped text. Its digits must occur nowhere else in the
    // good level, or the replacement below could hit another field.
    level[key] = 424242;
    std::string text = level.dump();
    // The 6 is the length of the placeholder. For targetScore and 1e999 the text ends up with
    // "targetScore":1e999, which With() could not produce, since json::parse refuses a number too
    // large for a double.
    text.replace(text.find("424242"), 6, number);
    return text;
}

std::string Curve(const std::string& keys) {
    // Swaps the whole curve object for one holding only these keys. The result passes through
    // json::parse in With(), so the keys must be valid JSON even where they make a bad curve:
    // 1e300 works here because it fits a double, though not a float.
    return With("/speedOverLevelDuration", R"({"keys": )" + keys + "}");
}

// One row of a table: a short name shown when the row fails, the full text of the level file, and
// the full line expected back.
struct LevelCase {
    const char* what;
    std::string text;
    std::string message;
};

class LevelLoaderMessages : public ::testing::Test {
protected:
    // The good level names Vine, LeafNormal and LeafStun, so these must be known before a case
    // runs. Otherwise the cases would fail on a template name and not on the fault they carry.
    void SetUp() override { munch::testing::AddStandInTemplates(engine_.scenes().templates(), templates_); }

    // Declared before templates_, so it is destroyed after it.
    Engine engine_;
    LevelTemplates templates_;
};

// Each row has its own fault in an otherwise usable level, or is a document that cannot be read as
// a level at all, so the expected line shows which check answered.
TEST_F(LevelLoaderMessages, EveryBrokenLevelFileGetsItsOwnMessage) {
    // The start shared by every expected line: the file name given to Parse, then a colon and a
    // space.
    const std::string f = std::string(kLabel) + ": ";
    // Columns count from 1. In the "syntax error" row the colon after "vineCount" is left out, and
    // the 6 found in its place is the 32nd character. The "cut off" text is 43 characters long, so
    // its error lies at column 44, one past the end. Where the reader already knows which field it
    // is in, the line starts with that field and puts the position in brackets; for an empty file
    // the position stands in the field's place. Range rows sit just outside a limit where they
    // can: 0 and 257 for a range of 1 to 256.
    const LevelCase cases[] = {
        // The document.
        {"empty file", "", f + "line 1, column 1: is not valid JSON"},
        {"syntax error inside a field", R"({"name": "meadow", "vineCount" 6})",
         f + "vineCount: is not valid JSON (at line 1, column 32)"},
        {"cut off", R"({"name": "meadow", "leaves": [{"template": )",
         f + "leaves[0].template: is not valid JSON (at line 1, column 44)"},
        {"not an object", "[1, 2]", f + "must hold a JSON object"},
        {"number too large for a double", WithNumberText("targetScore", "1e999"),
         f + "targetScore: 1e999 is not a finite number"},
        // Name and whole numbers.
        {"no name", Without("/name"), f + "name: must be a non-empty string"},
        {"empty name", With("/name", R"("")"), f + "name: must be a non-empty string"},
        {"name not a string", With("/name", "7"), f + "name: must be a non-empty string"},
        {"no vine count", Without("/vineCount"), f + "vineCount: is missing"},
        {"fractional vine count", With("/vineCount", "2.5"), f + "vineCount: must be a whole number"},
        {"vine count as text", With("/vineCount", R"("6")"), f + "vineCount: must be a whole number"},
        {"no vines", With("/vineCount", "0"), f + "vineCount: 0 is out of range (1 to 256)"},
        {"too many vines", With("/vineCount", "257"), f + "vineCount: 257 is out of range (1 to 256)"},
        {"vine count past 2^63", WithNumberText("vineCount", "18446744073709551615"),
         f + "vineCount: 18446744073709551615 is out of range (1 to 256)"},
        {"negative leaves per vine", With("/leavesPerVine", "-1"),
         f + "leavesPerVine: -1 is out of range (1 to 64)"},
        {"too many leaves per vine", With("/leavesPerVine", "65"),
         f + "leavesPerVine: 65 is out of range (1 to 64)"},
        {"no target score", Without("/targetScore"), f + "targetScore: is missing"},
        {"zero target score", With("/targetScore", "0"), f + "targetScore: 0 is out of range (1 to 1000000)"},
        {"huge target score", With("/targetScore", "1000001"),
         f + "targetScore: 1000001 is out of range (1 to 1000000)"},
        // Maximum speed.
        {"no max speed", Without("/maxSpeed"), f + "maxSpeed: is missing"},
        {"max speed as text", With("/maxSpeed", R"("fast")"), f + "maxSpeed: must be a number"},
        {"negative max speed", With("/maxSpeed", "-1"), f + "maxSpeed: -1 is out of range (0.1 to 1000)"},
        {"absurd max speed", With("/maxSpeed", "1e30"), f + "maxSpeed: 1e+30 is out of range (0.1 to 1000)"},
        // Vine template.
        {"no vine template", Without("/vinePrefab"), f + "vinePrefab: must be a template name"},
        {"vine template not a name", With("/vinePrefab", "3"), f + "vinePrefab: must be a template name"},
        {"unknown vine template", With("/vinePrefab", R"("Vine2")"),
         f + "vinePrefab: unknown vine template \"Vine2\""},
        // Speed curve: its form.
        {"no speed curve", Without("/speedOverLevelDuration"), f + "speedOverLevelDuration: is missing"},
        {"speed curve not an object", With("/speedOverLevelDuration", "[]"),
         f + "speedOverLevelDuration: expected an object with \"keys\", found array"},
        {"unknown curve field", With("/speedOverLevelDuration/extra", "1"),
         f + "speedOverLevelDuration.extra: unknown field"},
        {"curve without keys", With("/speedOverLevelDuration", "{}"),
         f + "speedOverLevelDuration.keys: missing"},
        {"keys not an array", Curve("3"), f + "speedOverLevelDuration.keys: expected an array, found number"},
        {"no keys", Curve("[]"), f + "speedOverLevelDuration.keys: must hold at least one key"},
        {"key not an object", Curve("[5]"),
         f + "speedOverLevelDuration.keys[0]: expected an object, found number"},
        {"unknown key field", Curve(R"([{"time": 0, "value": 1, "slope": 2}])"),
         f + "speedOverLevelDuration.keys[0].slope: unknown field"},
        {"key without value", Curve(R"([{"time": 0}])"), f + "speedOverLevelDuration.keys[0].value: missing"},
        {"key time as text", Curve(R"([{"time": "0", "value": 1}])"),
         f + "speedOverLevelDuration.keys[0].time: expected a number, found string"},
        {"key value past float range", Curve(R"([{"time": 0, "value": 1e300}])"),
         f + "speedOverLevelDuration.keys[0].value: not a finite float"},
        {"key times not rising", Curve(R"([{"time": 0.5, "value": 1}, {"time": 0.5, "value": 2}])"),
         f + "speedOverLevelDuration.keys[1].time: must be greater than the time of keys[0]"},
        // Speed curve: what makes a race.
        {"key before the start", Curve(R"([{"time": -0.5, "value": 1}, {"time": 1, "value": 1}])"),
         f + "speedOverLevelDuration.keys[0].time: -0.5 is out of range (0 or more: the race's progress, "
             "1 at the level's length)"},
        {"negative speed", Curve(R"([{"time": 0, "value": 1}, {"time": 1, "value": -1}])"),
         f + "speedOverLevelDuration.keys[1].value: -1 is out of range (0 to 100: a factor of maxSpeed)"},
        {"absurd speed", Curve(R"([{"time": 0, "value": 1e30}])"),
         f + "speedOverLevelDuration.keys[0].value: 1e+30 is out of range (0 to 100: a factor of maxSpeed)"},
        {"absurd in slope", Curve(R"([{"time": 0, "value": 1, "in": 5000}])"),
         f + "speedOverLevelDuration.keys[0].in: 5000 is out of range (-1000 to 1000)"},
        {"absurd out slope", Curve(R"([{"time": 0, "value": 1, "out": -1e20}])"),
         f + "speedOverLevelDuration.keys[0].out: -1e+20 is out of range (-1000 to 1000)"},
        // Leaves.
        {"no leaves", Without("/leaves"), f + "leaves: must be a non-empty array of leaf entries"},
        {"leaves empty", With("/leaves", "[]"), f + "leaves: must be a non-empty array of leaf entries"},
        {"leaves not an array", With("/leaves", "{}"),
         f + "leaves: must be a non-empty array of leaf entries"},
        {"leaf entry not an object", With("/leaves/1", "3"), f + "leaves[1]: must be an object"},
        {"leaf without template", With("/leaves/1", R"({"spawnPriority": 2})"),
         f + "leaves[1].template: must be a template name"},
        {"unknown leaf template", With("/leaves/1/template", R"("LeafGold")"),
         f + "leaves[1].template: unknown leaf template \"LeafGold\""},
        {"leaf without priority", Without("/leaves/0/spawnPriority"),
         f + "leaves[0].spawnPriority: is missing"},
        {"fractional priority", With("/leaves/0/spawnPriority", "1.5"),
         f + "leaves[0].spawnPriority: must be a whole number"},
        {"negative priority", With("/leaves/0/spawnPriority", "-1"),
         f + "leaves[0].spawnPriority: -1 is out of range (0 to 1000000)"},
        {"priorities add to zero",
         With(
             "/leaves",
             R"([{"template": "LeafNormal", "spawnPriority": 0}, {"template": "LeafStun", "spawnPriority": 0}])"),
         f + "leaves: the spawn priorities add up to 0, so no leaf would grow"},
    };
    // The checks in this loop are EXPECTs, so one wrong message does not hide the rows after it.
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        // New objects for each row, so a message left by the previous row cannot be taken for this
        // one's.
        LevelDataSO level;
        ContentError error;
        EXPECT_FALSE(LevelLoader::Parse(kLabel, c.text, templates_, level, error)) << c.text;
        // Compares the complete line; a right field with altered wording still fails.
        EXPECT_EQ(error.Message(), c.message) << c.text;
    }
}

// Levels whose race could never end: nothing moves, nothing that scores grows, or the target is out of
// reach. Each is refused naming the field to change.
TEST_F(LevelLoaderMessages, LevelsThatCannotBeFinishedAreRefused) {
    const std::string f = std::string(kLabel) + ": ";
    // The speed that counts is maxSpeed times the curve's factor: with maxSpeed 2.5, a factor of 0
    // gives the 0 units a second in the messages. The stop is looked for along the whole curve,
    // also at progress 2, past the level's length. A leaf with priority 0 does not count as one
    // that can grow, so a scoring leaf with priority 0 beside a stun leaf is refused like stun
    // leaves alone. For the target, 1000000 points at 57.6 a minute take about 17361 minutes,
    // printed as 1.74e+04.
    const LevelCase cases[] = {
        {"max speed 0", With("/maxSpeed", "0"), f + "maxSpeed: 0 is out of range (0.1 to 1000)"},
        {"max speed nearly 0", With("/maxSpeed", "0.01"), f + "maxSpeed: 0.01 is out of range (0.1 to 1000)"},
        {"a speed curve of zeros", Curve(R"([{"time": 0, "value": 0}, {"time": 1, "value": 0}])"),
         f + "speedOverLevelDuration: the conveyor slows to 0 units a second (a factor of 0 at progress 0); "
             "below 0.1 the race can stand still for ever"},
        {"a speed curve that stops halfway",
         Curve(R"([{"time": 0, "value": 1}, {"time": 0.5, "value": 0}, {"time": 1, "value": 1}])"),
         f + "speedOverLevelDuration: the conveyor slows to 0 units a second (a factor of 0 at progress "
             "0.5); "
             "below 0.1 the race can stand still for ever"},
        {"a speed curve that stops once the level's length has passed",
         Curve(R"([{"time": 0, "value": 1}, {"time": 1, "value": 1}, {"time": 2, "value": 0}])"),
         f + "speedOverLevelDuration: the conveyor slows to 0 units a second (a factor of 0 at progress 2); "
             "below 0.1 the race can stand still for ever"},
        {"zero leaves per vine", With("/leavesPerVine", "0"),
         f + "leavesPerVine: 0 is out of range (1 to 64)"},
        {"only stun leaves", With("/leaves", R"([{"template": "LeafStun", "spawnPriority": 5}])"),
         f + "leaves: none of the leaves that can grow gives a score, so no hamster could reach the target"},
        {"the scoring leaf never grows", With("/leaves", R"([{"template": "LeafNormal", "spawnPriority": 0},
                             {"template": "LeafStun", "spawnPriority": 3}])"),
         f + "leaves: none of the leaves that can grow gives a score, so no hamster could reach the target"},
        {"a target out of reach", With("/targetScore", "1000000"),
         f + "targetScore: 1000000 cannot be reached in 10 minutes: a hamster eating every scoring leaf "
             "would "
             "make about 57.6 points a minute and need 1.74e+04 minutes"},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Separate from the level and error declared after the loop, which belong to the case that
        // must load.
        LevelDataSO level;
        ContentError error;
        EXPECT_FALSE(LevelLoader::Parse(kLabel, c.text, templates_, level, error));
        EXPECT_EQ(error.Message(), c.message);
    }
    // The same level with a target it can reach loads.
    LevelDataSO level;
    ContentError error;
    // At the 57.6 points a minute quoted above, ten minutes give 576 points, so 500 is within
    // reach. This shows that the refusal in the last row comes from the size of the target and not
    // from the rest of the level.
    EXPECT_TRUE(LevelLoader::Parse(kLabel, With("/targetScore", "500"), templates_, level, error))
        << error.Message();
    // The loaded level keeps the name passed to Parse, although no such file was opened.
    EXPECT_EQ(level.file, kLabel);
}

TEST_F(LevelLoaderMessages, SpeedCurvesAtTheirBoundsStillLoad) {
    // The low key gives 0.05 * 2.5 = 0.125 units a second, just above the 0.1 below which a race
    // counts as standing still. The high key uses the largest factor, 100, and the largest slope,
    // 1000. The second text takes maxSpeed to its upper limit of 1000. All of these limits are
    // inclusive.
    const std::string texts[] = {
        Curve(R"([{"time": 0, "value": 0.05}, {"time": 1, "value": 100, "in": 0, "out": 1000}])"),
        With("/maxSpeed", "1000"),
    };
    for (const std::string& text : texts) {
        LevelDataSO level;
        ContentError error;
        EXPECT_TRUE(LevelLoader::Parse(kLabel, text, templates_, level, error)) << error.Message();
    }
}

// A race that outlasts the level's length runs at progress past 1; a key there sets its speed.
TEST_F(LevelLoaderMessages, ASpeedKeyPastTheLevelsLengthShapesALongRace) {
    LevelDataSO level;
    ContentError error;
    // Flat at 1 over the level's length, then rising to 3 at twice that length, so a reading past
    // 1 tells whether the last key is used.
    const std::string text =
        Curve(R"([{"time": 0, "value": 1}, {"time": 1, "value": 1}, {"time": 2, "value": 3}])");
    ASSERT_TRUE(LevelLoader::Parse(kLabel, text, templates_, level, error)) << error.Message();
    EXPECT_FLOAT_EQ(level.speedOverLevelDuration.Evaluate(0.5f), 1.0f);
    // Only "more than 1" is asked here, because the exact value halfway depends on how the curve
    // runs between its keys. At 0.5 and 2.0 the value is fixed by the keys and can be compared
    // directly.
    EXPECT_GT(level.speedOverLevelDuration.Evaluate(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(level.speedOverLevelDuration.Evaluate(2.0f), 3.0f);
}

// The level list and the folder: whatever is wrong, the line names levels.json or the listed file.
TEST_F(LevelLoaderMessages, EveryBrokenLevelFolderGetsItsOwnMessage) {
    // The expected line is a function of the folder, because the scratch directory's path is known
    // only when the case runs and appears in the message.
    struct FolderCase {
        const char* what;
        // Fills a fresh, empty folder, given its path, before the loader sees it.
        std::function<void(const fs::path&)> make;
        std::function<std::string(const fs::path&)> message;
        // Set for the case that takes away read permission, which has no effect on root.
        bool needsNonRoot = false;
    };
    const auto write = [](const fs::path& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the loader opens it. Binary mode keeps the bytes and the size as given, which the size
        // cases need.
        std::ofstream(path, std::ios::binary) << text;
    };
    // Writes a level list around the given JSON text, and a good one.json beside it, so that an
    // entry naming one.json is not itself at fault. The text is inserted as it stands, which lets
    // a case pass something that is not an array.
    const auto list = [write](const fs::path& d, const std::string& levels) {
        write(d / "levels.json", R"({"levels": )" + levels + "}");
        write(d / "one.json", GoodLevel().dump());
    };
    // Builds the expected line for a fault inside levels.json. The returned function outlives this
    // call, so it captures copies; the field is only a pointer and has to be a string literal, as
    // it is in the rows below.
    const auto at = [](const char* field, const std::string& problem) {
        return
            [=](const fs::path& d) { return (d / "levels.json").string() + ": " + field + ": " + problem; };
    };
    // For faults of the file as a whole, where the line goes from the path straight to the problem
    // and names no field.
    const auto whole = [](const std::string& problem) {
        return [=](const fs::path& d) { return (d / "levels.json").string() + ": " + problem; };
    };
    // One byte over the limit. It holds only spaces, which is not valid JSON either, so getting
    // the size message shows that the size is checked before the contents are parsed.
    const std::string big(LevelLoader::kMaxFileBytes + 1, ' ');
    // A bare array in place of the object gets the same message as a "levels" member that is not
    // an array. The rows with [&] use big by reference, which works because it lives as long as
    // the table.
    const FolderCase cases[] = {
        {"no level list", [](const fs::path&) {}, whole("is missing")},
        {"level list is a folder", [](const fs::path& d) { fs::create_directory(d / "levels.json"); },
         whole("is not a regular file")},
        {"level list over 1 MiB", [&](const fs::path& d) { write(d / "levels.json", big); },
         whole("is larger than 1 MiB")},
        {"level list unreadable",
         [write](const fs::path& d) {
             // The contents are good, so the permissions are the only thing wrong.
             write(d / "levels.json", R"({"levels": ["one.json"]})");
             fs::permissions(d / "levels.json", fs::perms::none);
         },
         whole("cannot be read"), true},
        {"level list empty file", [write](const fs::path& d) { write(d / "levels.json", ""); },
         at("line 1, column 1", "is not valid JSON")},
        {"level list broken inside",
         [write](const fs::path& d) { write(d / "levels.json", R"({"levels": [1e999]})"); },
         at("levels[0]", "1e999 is not a finite number")},
        {"level list not an object",
         [write](const fs::path& d) { write(d / "levels.json", R"(["one.json"])"); },
         at("levels", "must be an array of level file names")},
        {"levels not an array", [list](const fs::path& d) { list(d, R"("one.json")"); },
         at("levels", "must be an array of level file names")},
        {"no levels", [list](const fs::path& d) { list(d, "[]"); },
         at("levels", "is empty: the game needs at least one level")},
        {"over a thousand levels",
         [list](const fs::path& d) {
             // One more name than the 1000 allowed. They all point to the same good file, so the
             // count is what gets refused.
             json names = json::array();
             for (int i = 0; i < 1001; ++i) names.push_back("one.json");
             list(d, names.dump());
         },
         at("levels", "lists more than 1000 levels")},
        {"entry not a name", [list](const fs::path& d) { list(d, "[3]"); },
         [](const fs::path& d) {
             // The message ends with the folder itself, to tell the designer where the named file
             // has to be.
             return (d / "levels.json").string() + ": levels[0]: must be the name of a file in " + d.string();
         }},
        {"entry climbs out", [list](const fs::path& d) { list(d, R"(["one.json", "../one.json"])"); },
         [](const fs::path& d) {
             // Entries are counted from 0: the first is good, so the fault is at levels[1].
             return (d / "levels.json").string() + ": levels[1]: must be the name of a file in " + d.string();
         }},
        {"entry in a subfolder", [list](const fs::path& d) { list(d, R"(["sub/one.json"])"); },
         [](const fs::path& d) {
             // There is no folder "sub" here, yet the complaint is about the name and not about a
             // missing file, so the form of a name is judged before the disk is looked at.
             return (d / "levels.json").string() + ": levels[0]: must be the name of a file in " + d.string();
         }},
        {"entry empty", [list](const fs::path& d) { list(d, R"([""])"); },
         [](const fs::path& d) {
             return (d / "levels.json").string() + ": levels[0]: must be the name of a file in " + d.string();
         }},
        {"listed file missing", [list](const fs::path& d) { list(d, R"(["one.json", "two.json"])"); },
         [](const fs::path& d) {
             // A listed file that cannot be opened is blamed on the list: the line starts with
             // levels.json and the entry, and the path of the absent file is part of the problem.
             return (d / "levels.json").string() + ": levels[1]: " + (d / "two.json").string() +
                    " is missing";
         }},
        {"listed file is a folder",
         [list](const fs::path& d) {
             // The list is written first, then a directory takes the name it refers to. The
             // one.json that list() also writes is not listed and plays no part.
             list(d, R"(["two.json"])");
             fs::create_directory(d / "two.json");
         },
         [](const fs::path& d) {
             return (d / "levels.json").string() + ": levels[0]: " + (d / "two.json").string() +
                    " is not a regular file";
         }},
        {"listed file over 1 MiB",
         [&](const fs::path& d) {
             list(d, R"(["two.json"])");
             // The same oversized text as for the list: the 1 MiB limit holds for level files too.
             write(d / "two.json", big);
         },
         [](const fs::path& d) {
             return (d / "levels.json").string() + ": levels[0]: " + (d / "two.json").string() +
                    " is larger than 1 MiB";
         }},
        {"listed file broken: the line names that file",
         [&](const fs::path& d) {
             list(d, R"(["one.json", "two.json"])");
             // Readable JSON with a bad value, next to a good first level.
             write(d / "two.json", With("/vineCount", "0"));
         },
         [](const fs::path& d) {
             // Once a listed file has been read, its faults are reported under its own path, with
             // no mention of levels.json or the entry.
             return (d / "two.json").string() + ": vineCount: 0 is out of range (1 to 256)";
         }},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root reads any file
        // A new directory for each row, so files from one case are not there for the next.
        const munch::testing::ScratchDir dir("level-folder");
        c.make(dir.path());
        LevelSet set;
        ContentError error;
        EXPECT_FALSE(LevelLoader::Load(dir.path(), templates_, set, error));
        EXPECT_EQ(error.Message(), c.message(dir.path()));
        // A refused folder hands over no levels at all, even when an earlier entry such as
        // one.json was good.
        EXPECT_TRUE(set.levels.empty());
    }
}

}  // namespace
