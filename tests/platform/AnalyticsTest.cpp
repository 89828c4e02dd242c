/*
 * Reports game starts and finishes to an Analytics object, then checks the two places a report can
 * end up: the list in memory and the analytics.jsonl file, which is read back line by line. The
 * fixture gives each test a fresh directory and removes it afterwards, so tests share no files. A
 * restart is played by building another Analytics on a directory that already holds a file. The
 * later tests make the file unusable in different ways and check that the trouble shows up as a
 * diagnostic or last error while reporting goes on.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Analytics.h"

namespace munch {
namespace {

namespace fs = std::filesystem;

int64_t Now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The newline is dropped and a last line without one still counts, so a cut-off line shows up as
// an entry of its own. A file that cannot be opened gives an empty list.
std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class AnalyticsTest : public ::testing::Test {
protected:
    AnalyticsTest() {
        // The counter separates tests within one process and the process id separates test
        // programs running side by side.
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("munch-analytics-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // A process id can come round again, so a directory left by an earlier run is cleared
        // first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~AnalyticsTest() override {
        // With an error code the removal cannot throw for a file system error, which would end the
        // program if it left a destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    fs::path dir;
};

TEST_F(AnalyticsTest, RecordsInMemory) {
    // An empty path means no file at all, which counts as neither a path nor an error at the end
    // of the test.
    Analytics analytics{fs::path()};
    const int64_t before = Now();
    analytics.GameStarted("Level 3");
    analytics.GameFinished(true, 1.0f);
    analytics.GameFinished(false, 0.0f);
    const int64_t after = Now();

    const auto& records = analytics.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, AnalyticsRecord::Kind::GameStarted);
    EXPECT_EQ(records[0].level, "Level 3");
    EXPECT_EQ(records[1].kind, AnalyticsRecord::Kind::GameFinished);
    EXPECT_TRUE(records[1].completed);
    EXPECT_EQ(records[1].score, 1.0f);
    EXPECT_FALSE(records[2].completed);
    EXPECT_EQ(records[2].score, 0.0f);
    for (const auto& record : records) {
        EXPECT_GE(record.unixSeconds, before);
        EXPECT_LE(record.unixSeconds, after);
    }
    EXPECT_TRUE(analytics.filePath().empty());
    EXPECT_TRUE(analytics.lastError().empty());
}

TEST_F(AnalyticsTest, AppendsOneJsonObjectPerLineAcrossRuns) {
    const fs::path data = dir / "munch-lanes";  // made on the first report
    const std::string awkwardName = "Level \"3\" \xF0\x9F\x90\xB9";
    {
        // The inner scope destroys the first object before the second opens the same file, as two
        // runs in a row would.
        Analytics first(data);
        first.GameStarted("Level 3");
        first.GameFinished(true, 1.0f);
    }
    Analytics second(data);
    second.GameStarted(awkwardName);
    second.GameFinished(false, 0.0f);
    EXPECT_EQ(second.records().size(), 2u);  // only this run's reports
    EXPECT_TRUE(second.lastError().empty());

    const auto lines = Lines(data / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 4u);
    // The time is not known beforehand, so it is read from the line and put back into the expected
    // text. That pins the property order and spacing too.
    const int64_t t = nlohmann::json::parse(lines[0])["t"].get<int64_t>();
    EXPECT_EQ(lines[0], R"({"event":"game_started","level":"Level 3","t":)" + std::to_string(t) + "}");
    const std::string finished = R"({"event":"game_finished","completed":true,"score":1.0,"t":)";
    // Searching backwards from position 0 can only match at the start, so this is a prefix check
    // that leaves the time open.
    EXPECT_EQ(lines[1].rfind(finished, 0), 0u) << lines[1];
    EXPECT_EQ(nlohmann::json::parse(lines[2])["level"], awkwardName);
    const auto last = nlohmann::json::parse(lines[3]);
    EXPECT_EQ(last["completed"], false);
    EXPECT_EQ(last["score"], 0.0);
    EXPECT_EQ(last.size(), 4u);  // no extra properties
}

TEST_F(AnalyticsTest, ABrokenLineFromAnEarlierRunStaysSeparate) {
    {
        std::ofstream out(dir / "analytics.jsonl", std::ios::binary);
        // No newline ends this text. A plain append would join the new record to it and leave one
        // unreadable line instead of two.
        out << R"({"event":"game_fin)";
    }
    Analytics analytics(dir);
    analytics.GameStarted("Level 1");
    const auto lines = Lines(dir / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"event":"game_fin)");
    EXPECT_EQ(nlohmann::json::parse(lines[1])["level"], "Level 1");
}

TEST_F(AnalyticsTest, NeverAppendsThroughALink) {
    { std::ofstream(dir / "theirs.txt") << "theirs\n"; }
    fs::create_symlink(dir / "theirs.txt", dir / "analytics.jsonl");
    Analytics analytics(dir);
    analytics.GameStarted("Level 1");
    analytics.GameFinished(true, 1.0f);
    EXPECT_EQ(Lines(dir / "theirs.txt"), std::vector<std::string>{"theirs"});
    // Two reports were made but only one diagnostic is expected, so the same trouble is not
    // repeated for each report.
    ASSERT_EQ(analytics.diagnostics().size(), 1u);
    EXPECT_NE(analytics.diagnostics()[0].find("analytics.jsonl is a symbolic link"), std::string::npos);
    EXPECT_EQ(analytics.records().size(), 2u);
}

TEST_F(AnalyticsTest, AFullDiskLeavesWholeLines) {
    Analytics analytics(dir);
    analytics.GameStarted("Level 1");
    const auto size = fs::file_size(dir / "analytics.jsonl");
    {
        // Room for a few bytes more, as on a disk that fills up halfway through the next line.
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // process.
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        // Only the soft limit is lowered, so it can be raised again without privileges. The limit
        // holds for the whole process, hence the restore right after the one report.
        limit.rlim_cur = size + 10;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        analytics.GameFinished(true, 1.0f);
        ::setrlimit(RLIMIT_FSIZE, &saved);
    }
    // The ten bytes that would still fit must not stay behind as half a record.
    EXPECT_EQ(fs::file_size(dir / "analytics.jsonl"), size);
    EXPECT_NE(analytics.lastError().find("cannot write"), std::string::npos) << analytics.lastError();
    analytics.GameFinished(false, 0.0f);
    const auto lines = Lines(dir / "analytics.jsonl");
    // The first and third reports are in the file; the second, made under the limit, is not.
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

TEST_F(AnalyticsTest, UnwritableDirectoryKeepsTheMemoryList) {
    { std::ofstream(dir / "blocker") << "a file where a directory should go"; }
    // A regular file in the middle of the path makes creating the directory fail even for root,
    // which a permission bit would not.
    Analytics analytics(dir / "blocker" / "munch-lanes");
    analytics.GameStarted("Level 1");
    analytics.GameFinished(true, 1.0f);
    EXPECT_EQ(analytics.records().size(), 2u);
    EXPECT_FALSE(analytics.lastError().empty());
    EXPECT_TRUE(fs::is_regular_file(dir / "blocker"));
}

}  // namespace
}  // namespace munch
