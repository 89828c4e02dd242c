#include "platform/Analytics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "platform/DataFiles.h"
#include "platform/FileWrite.h"

namespace munch {

namespace fs = std::filesystem;

namespace {

using filewrite::ErrnoText;
using filewrite::WriteAll;

int64_t UnixSeconds() {
    using namespace std::chrono;
    return static_cast<int64_t>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

nlohmann::ordered_json AnalyticsRecord::ToJson() const {
    nlohmann::ordered_json line;
    if (kind == Kind::GameStarted) {
        line["event"] = "game_started";
        line["level"] = level;
    } else {
        line["event"] = "game_finished";
        line["completed"] = completed;
        line["score"] = static_cast<double>(score);
    }
    line["t"] = unixSeconds;
    return line;
}

Analytics::Analytics(fs::path dataDir) : dataDir_(std::move(dataDir)) {
    if (!dataDir_.empty()) filePath_ = dataDir_ / "analytics.jsonl";
}

void Analytics::GameStarted(std::string levelName) {
    AnalyticsRecord record;
    record.kind = AnalyticsRecord::Kind::GameStarted;
    record.level = std::move(levelName);
    Record(std::move(record));
}

void Analytics::GameFinished(bool completed, float score) {
    AnalyticsRecord record;
    record.kind = AnalyticsRecord::Kind::GameFinished;
    record.completed = completed;
    record.score = score;
    Record(std::move(record));
}

void Analytics::Record(AnalyticsRecord record) {
    record.unixSeconds = UnixSeconds();
    try {
        if (records_.size() >= kKeptRecords) records_.erase(records_.begin());
        records_.push_back(std::move(record));
        if (!filePath_.empty()) Append(records_.back());
    } catch (const std::exception& e) {
        Report(std::string("analytics: ") + e.what());
    }
}

bool Analytics::Append(const AnalyticsRecord& record) {
    std::error_code ec;
    fs::create_directories(dataDir_, ec);
    if (ec) {
        // The preference store says so already, for the same directory.
        lastError_ = "cannot create the data directory " + dataDir_.string() + ": " + ec.message();
        return false;
    }
    // A level name is content, not code: a stray invalid byte must not cost the report.
    std::string line = record.ToJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    line += '\n';

    int error = 0;
    const int fd = datafiles::OpenForAppend(filePath_, 0644, error);
    if (fd < 0) {
        if (error == ELOOP || error == EINVAL) {
            Report(filePath_.string() + (error == ELOOP ? " is a symbolic link" : " is not a regular file") +
                   "; analytics are not written");
        } else {
            // A directory that cannot be written at all: the preference store says so for both.
            lastError_ = "cannot open " + filePath_.string() + ": " + ErrnoText(error);
        }
        return false;
    }
    struct stat info {};
    const bool sized = ::fstat(fd, &info) == 0;
    // A run that died halfway through a line would otherwise glue this report onto the broken one.
    if (sized && info.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') line.insert(line.begin(), '\n');
    }
    const bool ok = WriteAll(fd, line);
    error = errno;
    // Whole lines or none: a write cut short (a full disk) is taken back. Only the data directory's
    // writer appends here, so the size before this write is still the file's end.
    if (!ok && sized) (void)::ftruncate(fd, info.st_size);
    ::close(fd);
    if (!ok) {
        Report("cannot write " + filePath_.string() + ": " + ErrnoText(error));
        return false;
    }
    return true;
}

void Analytics::Report(std::string message) {
    if (std::find(diagnostics_.begin(), diagnostics_.end(), message) == diagnostics_.end() &&
        diagnostics_.size() < 16) {
        diagnostics_.push_back(message);
    }
    lastError_ = std::move(message);
}

}  // namespace munch
