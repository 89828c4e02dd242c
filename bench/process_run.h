// Runs a program as a child process with its output thrown away (or read, RunChildUntilLine), and reports
// its wall time, CPU time and peak resident memory (wait4's rusage of that one child).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace munch::bench {

struct ChildRun {
    bool ok = false;
    int exitCode = -1;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;  // user + system
    double maxRssMb = 0.0;
};

inline ChildRun RunChild(const std::vector<std::string>& args) {
    ChildRun run;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto begin = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    const auto end = std::chrono::steady_clock::now();
    run.wallSeconds = std::chrono::duration<double>(end - begin).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.ok = run.exitCode == 0;
    return run;
}

// Runs a program with its stdout on a pipe and notes when the first line that starts with `marker`
// arrives (firstLineSeconds, from just before the spawn), then waits for it as RunChild does.
struct MarkedRun {
    ChildRun run;
    double markerSeconds = -1.0;  // -1: the line never came
};

inline MarkedRun RunChildUntilLine(const std::vector<std::string>& args, const std::string& marker) {
    MarkedRun result;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = 0;
    const auto begin = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return result;
    }
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (result.markerSeconds < 0.0) {
            const std::size_t at = text.find(marker);
            if (at != std::string::npos && (at == 0 || text[at - 1] == '\n') &&
                text.find('\n', at) != std::string::npos)
                result.markerSeconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        }
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return result;
    const auto end = std::chrono::steady_clock::now();
    ChildRun& run = result.run;
    run.wallSeconds = std::chrono::duration<double>(end - begin).count();
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.ok = run.exitCode == 0;
    return result;
}

// The game program built beside this benchmark.
inline std::filesystem::path GameBinary() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path() / "munch-lanes";
}

// A fresh data directory under $TMPDIR (else /tmp), as `mktemp -d` makes one; removed on destruction.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        Make(base && *base ? base : "/tmp");
    }
    // Under `base` instead (the build folder, to be on the disk whatever TMPDIR is).
    explicit TempDir(const std::filesystem::path& base) { Make(base.string()); }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    void Make(const std::string& base) {
        std::string pattern = base + "/munch-bench-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    std::string path_;
};

// The kind of file system a path is on, for the record ("ext4", "tmpfs", ...; "0x..." when not known).
inline std::string FileSystemKind(const std::string& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0xEF53UL:
            return "ext4";
        case 0x01021994UL:
            return "tmpfs";
        case 0x58465342UL:
            return "xfs";
        case 0x9123683EUL:
            return "btrfs";
        case 0x794C7630UL:
            return "overlayfs";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(info.f_type));
            return text;
        }
    }
}

}  // namespace munch::bench
