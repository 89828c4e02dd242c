// How the program starts and stops as a process: what a headless run maps, what a SIGTERM leaves on
// disk, and a program whose window module is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "e2e/RunProgram.h"
#include "support/ScratchDir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using munch::testing::RunProgram;
using munch::testing::Slurp;

int StoredInt(const fs::path& data, const char* key) {
    const nlohmann::json doc = nlohmann::json::parse(Slurp(data / "prefs.json"));
    return doc["ints"].value(key, 0);
}

// The coins the session printed after its last race ("..., coins N"), -1 when it printed none.
int LastPrintedCoins(const std::string& out) {
    int coins = -1;
    const std::regex line(R"(coins (\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        coins = std::stoi((*it)[1].str());
    return coins;
}

class ProgramStop : public ::testing::Test {
protected:
    munch::testing::ScratchDir dir_{"stop"};
    fs::path scratch_ = dir_.path();
};

#ifdef MUNCH_EMULATOR
constexpr const char* kTermAfter = "timeout --preserve-status -s TERM 20";  // races run slowly emulated
#else
constexpr const char* kTermAfter = "timeout --preserve-status -s TERM 2";
#endif

TEST_F(ProgramStop, ASigtermEndsTheSessionAfterItsFrameAndSavesIt) {
    const fs::path data = scratch_ / "data";
    // A session far longer than the test waits: the TERM goes once the first race has printed its line
    // (a fixed delay would find no finished race on a loaded machine or under an emulator), and the
    // shell hands on the program's own exit status.
    const fs::path out = scratch_ / "out.txt";
    const std::string stopAfterFirstRace =
        "bash -c 'out=$1; shift; : >\"$out\"; \"$@\" >\"$out\" & p=$!; "
        "for i in $(seq 1200); do grep -q \"coins \" \"$out\" && break; sleep 0.05; done; "
        "sleep 0.2; kill -TERM $p; wait $p; s=$?; cat \"$out\"; exit $s' stop '" +
        out.string() + "'";
    const munch::testing::ProgramResult r =
        RunProgram("--headless --autoplay --races 1000000 --seed 4 --data-dir '" + data.string() + "'",
                   scratch_, 0, stopAfterFirstRace);
    EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("munch-lanes: stopped by SIGTERM at "), std::string::npos) << r.out;
    const int printed = LastPrintedCoins(r.out);
    ASSERT_GT(printed, 0) << "no race finished in the time given:\n" << r.out;
    // Whatever the session earned after its last race line is saved too: at least those coins, unless
    // an outfit was bought since (the session's bot shops on the menu).
    const int stored = StoredInt(data, "coinCount");
    if (StoredInt(data, "timesPurchasedRandomize") == 0) {
        EXPECT_GE(stored, printed);
    }
    EXPECT_GT(StoredInt(data, "unlockedLevel") + stored, 0);
}

TEST_F(ProgramStop, AFrameLimitStopsTheRunAfterThatFrame) {
    struct Case {
        const char* args;
        const char* out;
    } cases[] = {
        {"--headless --autoplay --frames 1", "munch-lanes: stopped after 1 frame at 0.02 s\n"},
        {"--headless --race --frames 120", "munch-lanes: stopped after 120 frames at 2.00 s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path data = scratch_ / "frames";
        const munch::testing::ProgramResult r =
            RunProgram(std::string(c.args) + " --seed 1 --data-dir '" + data.string() + "'", scratch_, 60);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

#if defined(MUNCH_LOADS_WINDOW_MODULE) && !defined(MUNCH_EMULATOR)
// The shared objects a running process has mapped, by file name.
std::vector<std::string> MappedLibraries(pid_t pid) {
    std::vector<std::string> names;
    const std::string maps = Slurp("/proc/" + std::to_string(pid) + "/maps");
    const std::regex path(R"((/\S+\.so[.0-9]*)\s*$)");
    std::size_t begin = 0;
    while (begin < maps.size()) {
        std::size_t end = maps.find('\n', begin);
        if (end == std::string::npos) end = maps.size();
        const std::string line = maps.substr(begin, end - begin);
        std::smatch m;
        if (std::regex_search(line, m, path)) {
            const std::string name = fs::path(m[1].str()).filename().string();
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
        begin = end + 1;
    }
    return names;
}

TEST_F(ProgramStop, AHeadlessRunMapsNoWindowGlOrSoundLibrary) {
    const fs::path data = scratch_ / "data";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string dataArg = data.string();
    std::vector<std::string> args = {MUNCH_BINARY, "--headless", "--autoplay", "--races", "1000000",
                                     "--seed",     "1",          "--data-dir", dataArg};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, MUNCH_BINARY, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Once the first race is printed the run is well past its start and inside its loop.
    std::string printed;
    char buffer[256];
    while (printed.find("race 1:") == std::string::npos) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        printed.append(buffer, static_cast<std::size_t>(n));
    }
    const std::vector<std::string> mapped = MappedLibraries(pid);
    ::kill(pid, SIGTERM);
    while (::read(out[0], buffer, sizeof buffer) > 0) {
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_NE(printed.find("race 1:"), std::string::npos) << printed;

    EXPECT_FALSE(mapped.empty());
    for (const std::string& name : mapped) {
        for (const char* window : {"libSDL2", "libGL", "libEGL", "libX11", "libxcb", "libwayland",
                                   "libasound", "libpulse", "libfreetype", "munch-lanes-window"})
            EXPECT_EQ(name.rfind(window, 0), std::string::npos) << name << " is mapped by a headless run";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

TEST_F(ProgramStop, WithoutItsWindowModuleTheProgramSaysSoAndStillPlaysHeadless) {
    // The program looks for the module beside itself only: a copy elsewhere has none.
    const fs::path alone = scratch_ / "munch-lanes";
    std::error_code ec;
    fs::create_hard_link(MUNCH_BINARY, alone, ec);
    if (ec) fs::copy_file(MUNCH_BINARY, alone, ec);
    ASSERT_FALSE(ec) << ec.message();
    const fs::path data = scratch_ / "data";
    const std::string dataArg = " --data-dir '" + data.string() + "'";
    struct Case {
        const char* args;
        int exitCode;
        const char* said;  // on stderr
    } cases[] = {
        {"--has-window", 1, ""},
        {"--screenshot shot.png --scene 1", 1, "cannot load the window module"},
        {"--race --autoplay --seed 2", 0, "; running headless instead"},
        {"--headless --race --autoplay --seed 2", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string command = "cd '" + scratch_.string() + "' && '" + alone.string() + "' " + c.args +
                                    dataArg + " >/dev/null 2>'" + (scratch_ / "err.txt").string() + "'";
        const int status = std::system(command.c_str());
        const std::string err = Slurp(scratch_ / "err.txt");
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << err;
        if (*c.said) {
            EXPECT_NE(err.find(c.said), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
    EXPECT_FALSE(fs::exists(scratch_ / "shot.png"));
}
#endif

}  // namespace
