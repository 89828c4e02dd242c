// Stands in for the publisher's analytics SDK: game-start and game-finish reports, kept as JSON lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace munch {

struct AnalyticsRecord {
    enum class Kind { GameStarted, GameFinished };

    Kind kind = Kind::GameStarted;
    std::string level;       // GameStarted only
    bool completed = false;  // GameFinished only
    float score = 0.0f;      // GameFinished only
    int64_t unixSeconds = 0;

    // One line of analytics.jsonl, fields in a fixed order so the file reads the same on every run.
    nlohmann::ordered_json ToJson() const;
};

// Reports go to analytics.jsonl in the data directory, one JSON object per line, appended across runs,
// and to an in-memory list of the latest kKeptRecords (a long session must not grow with every race).
// Reporting must never disturb a race: failures only land in lastError().
class Analytics {
public:
    static constexpr std::size_t kKeptRecords = 256;

    // An empty path keeps the reports in memory only.
    explicit Analytics(std::filesystem::path dataDir = {});

    void GameStarted(std::string levelName);
    void GameFinished(bool completed, float score);

    const std::vector<AnalyticsRecord>& records() const { return records_; }
    const std::filesystem::path& filePath() const { return filePath_; }
    const std::string& lastError() const { return lastError_; }
    // Each distinct problem once, in the order met (the first few).
    const std::vector<std::string>& diagnostics() const { return diagnostics_; }

private:
    void Record(AnalyticsRecord record);
    bool Append(const AnalyticsRecord& record);
    void Report(std::string message);

    std::filesystem::path dataDir_;
    std::filesystem::path filePath_;
    std::vector<AnalyticsRecord> records_;
    std::vector<std::string> diagnostics_;
    std::string lastError_;
};

}  // namespace munch
