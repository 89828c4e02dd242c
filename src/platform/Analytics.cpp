/*
 * Stamps each game report, keeps it in a bounded in-memory list and, when a data directory was
 * given, appends it to a file as one JSON line. The two public report calls fill in a record and
 * pass it to Record, which stores it first and then has Append write the stored copy. A failed
 * write therefore still leaves the report in memory, with the reason in lastError_.
 */
#include "platform/Analytics.h"

#include "platform/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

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
        // Dropping the oldest before adding holds the list at kKeptRecords: with 256 held, one
        // goes and the new one makes 256 again.
        if (records_.size() >= kKeptRecords) records_.erase(records_.begin());
        records_.push_back(std::move(record));
        // The argument has been moved from by now, so the stored copy is what gets written.
        if (!filePath_.empty()) Append(records_.back());
    } catch (const std::exception& e) {
        lastError_ = std::string("analytics: ") + e.what();
    }
}

bool Analytics::Append(const AnalyticsRecord& record) {
    std::error_code ec;
    fs::create_directories(dataDir_, ec);
    if (ec) {
        lastError_ = "cannot create the data directory " + dataDir_.string() + ": " + ec.message();
        return false;
    }
    // A level name is content, not code: a stray invalid byte must not cost the report.
    std::string line = record.ToJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    line += '\n';

    // Read access is needed for the look at the last byte below; O_APPEND puts the write at the
    // end of the file whatever the offset.
    const int fd = ::open(filePath_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        lastError_ = "cannot open " + filePath_.string() + ": " + ErrnoText(errno);
        return false;
    }
    // A run that died halfway through a line would otherwise glue this report onto the broken one.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        char last = '\n';
        // A file ending in '}' gets "\n{...}\n", so the broken line stays alone; one ending in a
        // newline gets just "{...}\n".
        if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') line.insert(line.begin(), '\n');
    }
    const bool ok = WriteAll(fd, line);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!ok) {
        lastError_ = "cannot write " + filePath_.string() + ": " + ErrnoText(error);
        return false;
    }
    return true;
}

}  // namespace munch
