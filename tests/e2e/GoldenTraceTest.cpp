// The game's state frame by frame, hashed (--trace-hash), against the traces kept in tests/golden/:
// every build of the game, on every target, must run these races bit for bit the same.
// scripts/golden-traces writes them again when a change of behaviour is meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "support/ScratchDir.h"

namespace munch::testing {
namespace {

namespace fs = std::filesystem;

fs::path GoldenDir() {
    return fs::path(MUNCH_SOURCE_ASSETS).parent_path() / "tests" / "golden";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<fs::path> GoldenTraces() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(GoldenDir(), ec))
        if (entry.path().extension() == ".trace") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

class GoldenTrace : public ::testing::TestWithParam<fs::path> {};

TEST_P(GoldenTrace, EveryFrameHashesAsKept) {
    const std::vector<std::string> golden = Lines(Slurp(GetParam()));
    ASSERT_GE(golden.size(), 2u) << GetParam();
    ASSERT_EQ(golden[0].rfind("# ", 0), 0u) << GetParam() << " must start with the run's options";
    const std::string options = golden[0].substr(2);

    ScratchDir scratch("golden");
    fs::create_directory(scratch / "data");
    const fs::path trace = scratch / "trace";
    const ProgramResult run = RunProgram(
        options + " --data-dir '" + (scratch / "data").string() + "' --trace-hash '" + trace.string() + "'",
        scratch.path(), 600);
    ASSERT_EQ(run.exitCode, 0) << options << "\n" << run.err;
    const std::vector<std::string> lines = Lines(Slurp(trace));

    // The first frame that differs says where to look; the rest would only repeat it.
    const std::size_t frames = golden.size() - 1;
    for (std::size_t i = 0; i < std::min(frames, lines.size()); ++i)
        ASSERT_EQ(lines[i], golden[i + 1])
            << GetParam().filename() << ": the run (" << options << ") first differs at line " << i + 2
            << "; if the change is meant, run scripts/golden-traces";
    EXPECT_EQ(lines.size(), frames) << GetParam().filename() << ": the run ends at another frame";
}

INSTANTIATE_TEST_SUITE_P(Kept, GoldenTrace, ::testing::ValuesIn(GoldenTraces()),
                         [](const ::testing::TestParamInfo<fs::path>& param) {
                             std::string name = param.param.stem().string();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The set must not silently shrink to nothing (a moved folder would pass every run above).
TEST(GoldenTraces, AreThere) {
    EXPECT_GE(GoldenTraces().size(), 3u) << GoldenDir();
}

// What the hash covers: a trace changes with the seed, and the same run gives the same trace.
TEST(TraceHashProgram, FollowsTheSeedAndRepeatsItself) {
    ScratchDir scratch("trace");
    const auto traceOf = [&](const std::string& name, int seed) {
        fs::create_directory(scratch / name);
        const fs::path file = scratch / (name + ".trace");
        const ProgramResult run = RunProgram(
            "--headless --race --autoplay --level 1 --seed " + std::to_string(seed) + " --data-dir '" +
                (scratch / name).string() + "' --trace-hash '" + file.string() + "'",
            scratch.path(), 600);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return Lines(Slurp(file));
    };
    const std::vector<std::string> first = traceOf("a", 4), again = traceOf("b", 4), other = traceOf("c", 5);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, again);
    // Frame numbers count from 1, one line each.
    EXPECT_EQ(first.front().substr(0, 2), "1 ");
    EXPECT_EQ(first.back().substr(0, first.back().find(' ')), std::to_string(first.size()));
    // Another seed draws other leaves from the first frame on.
    EXPECT_NE(first.front(), other.front());
}

TEST(TraceHashProgram, RefusesAWindowRunAndAFileItCannotWrite) {
    ScratchDir scratch("trace-bad");
    const ProgramResult windowed =
        RunProgram("--race --trace-hash '" + (scratch / "t").string() + "'", scratch.path(), 60);
    EXPECT_EQ(windowed.exitCode, 2);
    EXPECT_NE(windowed.err.find("--trace-hash works with --headless"), std::string::npos) << windowed.err;

    fs::create_directory(scratch / "data");
    const ProgramResult unwritable =
        RunProgram("--headless --race --autoplay --level 1 --data-dir '" + (scratch / "data").string() +
                       "' --trace-hash '" + (scratch / "no-such-folder" / "t").string() + "'",
                   scratch.path(), 60);
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_NE(unwritable.err.find("--trace-hash: cannot write"), std::string::npos) << unwritable.err;
    // Refused before the store was opened: the data directory is as it was.
    EXPECT_TRUE(fs::is_empty(scratch / "data"));
}

}  // namespace
}  // namespace munch::testing
