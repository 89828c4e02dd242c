#include "content/LevelLoader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "vines/Leaf.h"
#include "vines/LeafParent.h"
#include "vines/Vine.h"

namespace munch {

using nlohmann::json;

// Gives "file: field: problem", or "file: problem" when the field is empty, as it is for a file
// that is missing altogether. The problem texts are therefore written as the end of a sentence,
// such as "is missing".
std::string ContentError::Message() const {
    std::string m = file;
    if (!field.empty()) m += ": " + field;
    return m + ": " + problem;
}

namespace {

bool ReadFile(const std::filesystem::path& path, std::string& text, std::string& problem) {
    std::error_code ec;
    // The error_code overloads report file system trouble by their result instead of throwing. The
    // second query only picks the wording.
    if (!std::filesystem::is_regular_file(path, ec)) {
        problem = std::filesystem::exists(path, ec) ? "is not a regular file" : "is missing";
        return false;
    }
    // On failure file_size returns the largest uintmax_t, so a file whose size cannot be had is
    // refused here too. Exactly 1048576 bytes still passes.
    if (std::filesystem::file_size(path, ec) > LevelLoader::kMaxFileBytes) {
        problem = "is larger than 1 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot be read";
        return false;
    }
    std::ostringstream ss;
    // An empty file inserts nothing and sets the stream's fail bit, but str() still yields an
    // empty text, which the JSON parser then refuses.
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

// Ties one file label to one error slot. Both are references, so they must outlive the checker;
// Fail returns false so that a caller can record the error and leave in one statement.
struct Checker {
    const std::string& file;
    ContentError& error;
    bool Fail(const std::string& field, const std::string& problem) {
        error = {file, field, problem};
        return false;
    }
    // Both bounds are inclusive, and hi must not be negative because it is compared as unsigned
    // below. out is written only on success, so an absent optional key leaves its earlier value.
    bool Int(const json& obj, const char* key, int32_t lo, int32_t hi, int32_t& out, bool required = true) {
        if (!obj.contains(key)) return required ? Fail(key, "is missing") : true;
        const json& v = obj[key];
        // The test is on how the number is written: 3 passes, while 3.0 is stored as floating
        // point and refused.
        if (!v.is_number_integer()) return Fail(key, "must be a whole number");
        // JSON keeps whole numbers past the signed 64-bit range as unsigned; read as signed they would
        // wrap round and be reported as a number the file does not hold.
        if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(hi))
            return Fail(key, std::to_string(v.get<unsigned long long>()) + " is out of range (" +
                                 std::to_string(lo) + " to " + std::to_string(hi) + ")");
        // Anything unsigned that gets here is at most hi, so the signed read keeps its value. With
        // bounds 1 to 256, 300 has already been refused above, and 0 or -5 fails the next test.
        const auto n = v.get<long long>();
        if (n < lo || n > hi)
            return Fail(key, std::to_string(n) + " is out of range (" + std::to_string(lo) + " to " +
                                 std::to_string(hi) + ")");
        out = static_cast<int32_t>(n);
        return true;
    }
    bool Float(const json& obj, const char* key, float lo, float hi, float& out) {
        if (!obj.contains(key)) return Fail(key, "is missing");
        const json& v = obj[key];
        if (!v.is_number()) return Fail(key, "must be a number");
        const double d = v.get<double>();
        // The range is tested in double, before narrowing, so a value just past hi cannot round
        // down onto it. NaN compares false with both bounds and would slip through without
        // isfinite.
        if (!std::isfinite(d) || d < lo || d > hi) {
            std::ostringstream m;
            m << d << " is out of range (" << lo << " to " << hi << ")";
            return Fail(key, m.str());
        }
        out = static_cast<float>(d);
        return true;
    }
};

// Level list entries are plain file names inside the levels folder: nothing that climbs out of it.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Both separators are refused on every platform, so a list is judged alike wherever it is
    // read.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
    // A JSON string can carry a zero character through an escape, and file calls that take C
    // strings would cut the name short there.
    if (name.find('\0') != std::string::npos) return false;
    return true;
}

// Where a parse stands: the path of the value being read, kept by the parser's callback so that a
// broken number or a syntax error can be reported against the field it is in.
class PathTracker {
public:
    bool Event(json::parse_event_t event, const json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                // One frame is pushed for each container opened and popped when it closes, so the
                // stack mirrors the nesting at the point where parsing stops.
                frames_.push_back({false, {}, 0});
                break;
            case json::parse_event_t::array_start:
                frames_.push_back({true, {}, 0});
                break;
            case json::parse_event_t::key:
                if (!frames_.empty() && parsed.is_string()) frames_.back().key = parsed.get<std::string>();
                break;
            case json::parse_event_t::value:
                // The count of finished elements is also the index of the one being read.
                if (!frames_.empty() && frames_.back().array) ++frames_.back().count;
                break;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                // The closed container is popped first, so that the count goes to the array around
                // it. In {"keys":[{},{"time":1e999}]} the first {} raises the count to 1, and the
                // bad number is reported at keys[1].time.
                if (!frames_.empty()) frames_.pop_back();
                if (!frames_.empty() && frames_.back().array) ++frames_.back().count;
                break;
        }
        // Returning false would make the parser discard the value.
        return true;
    }
    // "speedOverLevelDuration.keys[2].time"; empty before the first key.
    std::string Path() const {
        std::string path;
        for (const Frame& f : frames_) {
            if (f.array) {
                path += "[" + std::to_string(f.count) + "]";
            } else if (!f.key.empty()) {
                if (!path.empty()) path += ".";
                path += f.key;
            }
        }
        return path;
    }

private:
    // An object uses only key, the last one met; an array uses only count.
    struct Frame {
        bool array;
        std::string key;
        std::size_t count;
    };
    std::vector<Frame> frames_;
};

std::string LineAndColumn(const std::string& text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Parses a level or list file. A number too large for a double (1e999) is refused by the JSON reader
// itself, before any range check could see it, so it is reported here, with the field it stands in.
bool ParseDocument(const std::string& text, json& doc, std::string& field, std::string& problem) {
    // Declared outside the try block so that the handlers can still ask where parsing stopped.
    PathTracker tracker;
    try {
        doc = json::parse(text, [&tracker](int, json::parse_event_t event, json& parsed) {
            return tracker.Event(event, parsed);
        });
        return true;
    } catch (const json::parse_error& e) {
        const std::string where = LineAndColumn(text, e.byte);
        field = tracker.Path();
        // With no key read yet, the position takes the field's place in the message.
        if (field.empty()) {
            field = where;
            problem = "is not valid JSON";
        } else {
            problem = "is not valid JSON (at " + where + ")";
        }
    } catch (const json::out_of_range& e) {
        // "number overflow parsing '1e999'": the token is the part worth showing.
        const std::string what = e.what();
        const auto open = what.find('\'');
        const auto close = what.rfind('\'');
        // With quotes at 40 and 46 the length is 46 - 40 - 1 = 5, the size of 1e999. A missing or
        // single quote gives an empty token and the general wording.
        const std::string token =
            open != std::string::npos && close > open ? what.substr(open + 1, close - open - 1) : "";
        field = tracker.Path();
        problem = token.empty() ? "is not a finite number" : token + " is not a finite number";
    } catch (const json::exception& e) {
        // This base class handler has to stay last, or it would take the two more specific errors
        // above.
        field = tracker.Path();
        problem = std::string("cannot be read: ") + e.what();
    }
    return false;
}

// The curve reader has made sure every number is a finite float; what is left is whether it makes a race.
// The keys are in file order (times must rise), so key i is the file's keys[i].
bool CheckSpeedKeys(Checker& c, const AnimationCurve& curve) {
    const auto& keys = curve.keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string at = "speedOverLevelDuration.keys[" + std::to_string(i) + "].";
        const CurveKey& k = keys[i];
        const auto outside = [](float v, float lo, float hi) { return !(v >= lo && v <= hi); };
        const auto say = [](float v, const char* range) {
            std::ostringstream m;
            m << v << " is out of range (" << range << ")";
            return m.str();
        };
        // Progress is real seconds over the level's length: 1 when the level's length has passed, and
        // on past it for as long as the race lasts, so keys past 1 shape a long race's speed.
        if (!(k.time >= 0.0f))
            return c.Fail(at + "time",
                          say(k.time, "0 or more: the race's progress, 1 at the level's length"));
        if (outside(k.value, 0.0f, LevelLoader::kMaxSpeedFactor))
            return c.Fail(at + "value", say(k.value, "0 to 100: a factor of maxSpeed"));
        if (outside(k.inTangent, -LevelLoader::kMaxSpeedSlope, LevelLoader::kMaxSpeedSlope))
            return c.Fail(at + "in", say(k.inTangent, "-1000 to 1000"));
        if (outside(k.outTangent, -LevelLoader::kMaxSpeedSlope, LevelLoader::kMaxSpeedSlope))
            return c.Fail(at + "out", say(k.outTangent, "-1000 to 1000"));
    }
    return true;
}

std::string Number(double value) {
    std::ostringstream m;
    m << value;
    return m.str();
}

// Whether a race on the level can end: something to eat that scores, a conveyor that moves, and a target
// a hamster could reach in a sane time. The estimate is generous to the level: every scoring leaf eaten,
// none missed, at the curve's slowest conveyor speed with the normal bite speed.
bool CheckFinishable(Checker& c, const LevelDataSO& level) {
    // The curve's lowest factor over the race's progress, from the keys and a fine sampling between them.
    // Progress runs past 1 in a race longer than the level's length, and the curve holds its last key's
    // value after it: looking up to the later of 1 and the last key sees every speed a race can meet.
    float end = 1.0f;
    for (const CurveKey& k : level.speedOverLevelDuration.keys())
        if (k.time > end) end = k.time;
    float lowest = std::numeric_limits<float>::infinity();
    float lowestAt = 0.0f;
    const auto sample = [&](float progress) {
        const float v = level.speedOverLevelDuration.Evaluate(progress);
        if (!(v >= lowest)) {
            lowest = v;
            lowestAt = progress;
        }
    };
    constexpr int kSamples = 256;
    for (int i = 0; i <= kSamples; ++i) sample(end * static_cast<float>(i) / kSamples);
    for (const CurveKey& k : level.speedOverLevelDuration.keys())
        if (k.time >= 0.0f) sample(k.time);
    const float slowest = lowest * level.maxSpeed;
    if (!(slowest >= LevelLoader::kMinSpeed))
        return c.Fail("speedOverLevelDuration", "the conveyor slows to " + Number(slowest) +
                                                    " units a second (a factor of " + Number(lowest) +
                                                    " at progress " + Number(lowestAt) +
                                                    "); below 0.1 the race can stand still for ever");

    double total = 0.0;
    for (const LeavesLevelData& entry : level.leavesLevelDataToSpawn) total += entry.spawnPriority;
    // A point gets each leaf whose share of the priorities beats a draw from 0 to 1: a leaf's chance is
    // its share.
    double scorePerPoint = 0.0;
    for (const LeavesLevelData& entry : level.leavesLevelDataToSpawn) {
        const LeafParent* parent = entry.leafParent.Get();
        const Leaf* leaf = parent ? parent->GetLeaf() : nullptr;
        const int32_t score = leaf ? leaf->foodAttributes.foodScoreCount : 0;
        if (score > 0 && total > 0.0)
            scorePerPoint += static_cast<double>(entry.spawnPriority) / total * score;
    }
    if (!(scorePerPoint > 0.0))
        return c.Fail("leaves",
                      "none of the leaves that can grow gives a score, so no hamster could reach the target");

    const Vine* vine = level.vinePrefab.Get();
    const double stem = vine ? vine->vineStemLength() : 0.0;
    const std::size_t points = vine ? vine->leafSpawnData.size() : 0;
    if (!(stem > 0.0) || points == 0)
        return c.Fail("vinePrefab", "the vine template has no places for leaves, so no hamster could score");
    const double leaves =
        static_cast<double>(std::min<std::size_t>(static_cast<std::size_t>(level.leavesPerVine), points));
    // Vines follow one another two stem lengths apart; a bite at the normal speed moves them 1.6 times
    // the conveyor's speed.
    const double vinesPerSecond = static_cast<double>(slowest) * 1.6 / (2.0 * stem);
    const double pointsPerMinute = vinesPerSecond * leaves * scorePerPoint * 60.0;
    const double minutes = level.targetScore / pointsPerMinute;
    if (!(minutes * 60.0 <= LevelLoader::kMaxRaceSeconds)) {
        std::ostringstream m;
        m.precision(3);
        m << level.targetScore << " cannot be reached in 10 minutes: a hamster eating every scoring leaf "
          << "would make about " << pointsPerMinute << " points a minute and need " << minutes << " minutes";
        return c.Fail("targetScore", m.str());
    }
    return true;
}

}  // namespace

bool LevelLoader::Parse(const std::string& fileLabel, const std::string& text,
                        const LevelTemplates& templates, LevelDataSO& out, ContentError& error) {
    Checker c{fileLabel, error};
    json doc;
    std::string parseField, parseProblem;
    if (!ParseDocument(text, doc, parseField, parseProblem)) return c.Fail(parseField, parseProblem);
    if (!doc.is_object()) return c.Fail("", "must hold a JSON object");

    LevelDataSO level;
    if (!doc.contains("name") || !doc["name"].is_string() || doc["name"].get<std::string>().empty())
        return c.Fail("name", "must be a non-empty string");
    level.name = doc["name"].get<std::string>();
    if (!c.Int(doc, "vineCount", 1, kMaxVines, level.vineCount)) return false;
    if (!c.Int(doc, "leavesPerVine", 1, kMaxLeavesPerVine, level.leavesPerVine)) return false;
    if (!c.Int(doc, "targetScore", 1, kMaxTargetScore, level.targetScore)) return false;
    if (!c.Float(doc, "maxSpeed", kMinSpeed, kMaxSpeed, level.maxSpeed)) return false;

    if (!doc.contains("vinePrefab") || !doc["vinePrefab"].is_string())
        return c.Fail("vinePrefab", "must be a template name");
    const std::string vineName = doc["vinePrefab"].get<std::string>();
    auto vine = templates.vines.find(vineName);
    if (vine == templates.vines.end() || !vine->second)
        return c.Fail("vinePrefab", "unknown vine template \"" + vineName + "\"");
    level.vinePrefab = vine->second;

    if (!doc.contains("speedOverLevelDuration")) return c.Fail("speedOverLevelDuration", "is missing");
    std::string curveError;
    auto curve = AnimationCurve::FromJson(doc["speedOverLevelDuration"], curveError);
    if (!curve) {
        // The curve reader's errors start with the field path inside the curve.
        const auto colon = curveError.find(": ");
        const std::string inner = colon == std::string::npos ? "" : curveError.substr(0, colon);
        const std::string why = colon == std::string::npos ? curveError : curveError.substr(colon + 2);
        return c.Fail(inner.empty() ? "speedOverLevelDuration" : "speedOverLevelDuration." + inner, why);
    }
    if (curve->keys().empty()) return c.Fail("speedOverLevelDuration.keys", "must hold at least one key");
    if (!CheckSpeedKeys(c, *curve)) return false;
    level.speedOverLevelDuration = *curve;

    if (!doc.contains("leaves") || !doc["leaves"].is_array() || doc["leaves"].empty())
        return c.Fail("leaves", "must be a non-empty array of leaf entries");
    const json& leaves = doc["leaves"];
    int64_t prioritySum = 0;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const std::string at = "leaves[" + std::to_string(i) + "]";
        const json& e = leaves[i];
        if (!e.is_object()) return c.Fail(at, "must be an object");
        if (!e.contains("template") || !e["template"].is_string())
            return c.Fail(at + ".template", "must be a template name");
        const std::string leafName = e["template"].get<std::string>();
        auto leaf = templates.leaves.find(leafName);
        if (leaf == templates.leaves.end() || !leaf->second)
            return c.Fail(at + ".template", "unknown leaf template \"" + leafName + "\"");
        LeavesLevelData entry;
        entry.leafParent = leaf->second;
        Checker inner{fileLabel, error};
        if (!inner.Int(e, "spawnPriority", 0, kMaxPriority, entry.spawnPriority)) {
            error.field = at + "." + error.field;
            return false;
        }
        prioritySum += entry.spawnPriority;
        level.leavesLevelDataToSpawn.push_back(entry);
    }
    if (prioritySum <= 0) return c.Fail("leaves", "the spawn priorities add up to 0, so no leaf would grow");
    if (!CheckFinishable(c, level)) return false;

    level.file = fileLabel;
    out = std::move(level);
    return true;
}

bool LevelLoader::Load(const std::filesystem::path& levelsDir, const LevelTemplates& templates, LevelSet& out,
                       ContentError& error) {
    // Cleared before anything can fail, so an early return cannot leave levels from a previous
    // load.
    out.levels.clear();
    const std::filesystem::path listPath = levelsDir / "levels.json";
    // Kept in a named string because the checker holds a reference to it.
    const std::string listLabel = listPath.string();
    Checker c{listLabel, error};
    std::string text, problem;
    if (!ReadFile(listPath, text, problem)) return c.Fail("", problem);
    json doc;
    std::string where, why;
    if (!ParseDocument(text, doc, where, why)) return c.Fail(where, why);
    if (!doc.is_object() || !doc.contains("levels") || !doc["levels"].is_array())
        return c.Fail("levels", "must be an array of level file names");
    const json& list = doc["levels"];
    if (list.empty()) return c.Fail("levels", "is empty: the game needs at least one level");
    if (list.size() > kMaxLevels) return c.Fail("levels", "lists more than 1000 levels");

    LevelSet set;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = "levels[" + std::to_string(i) + "]";
        if (!list[i].is_string() || !IsPlainFileName(list[i].get<std::string>()))
            return c.Fail(at, "must be the name of a file in " + levelsDir.string());
        const std::filesystem::path levelPath = levelsDir / list[i].get<std::string>();
        std::string levelText;
        // An unreadable level file is reported against its entry in the list, whereas a fault in
        // its content is reported by Parse under the level file's own path.
        if (!ReadFile(levelPath, levelText, problem)) return c.Fail(at, levelPath.string() + " " + problem);
        auto level = std::make_shared<LevelDataSO>();
        if (!Parse(levelPath.string(), levelText, templates, *level, error)) return false;
        // A file listed twice is read twice and gives two separate levels, each in its place in
        // the order.
        set.levels.push_back(std::move(level));
    }
    out = std::move(set);
    return true;
}

}  // namespace munch
