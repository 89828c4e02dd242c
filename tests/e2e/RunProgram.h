// Runs the munch-lanes program as a player or a script would, for the end-to-end tests.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace munch::testing {

struct ProgramResult {
    int exitCode = -1;  // -1 when it did not exit normally (a crash)
    std::string out;
    std::string err;
};

// Runs the program with `args` (already quoted for the shell), capturing both streams; stderr goes
// through a file in `scratch`. With `timeoutSeconds` a program still running then is killed and the
// exit code is 124 (timeout(1)); `environment` goes before the program, e.g. "env -u HOME".
inline ProgramResult RunProgram(const std::string& args, const std::filesystem::path& scratch,
                                int timeoutSeconds = 0, const std::string& environment = {}) {
    const std::filesystem::path errFile = scratch / "stderr.txt";
#ifdef MUNCH_EMULATOR
    // A cross build runs the game through the target's emulator.
    const std::string runner = std::string(MUNCH_EMULATOR) + " ";
#else
    const std::string runner;
#endif
    std::string prefix = environment.empty() ? std::string() : environment + " ";
    if (timeoutSeconds > 0) prefix += "timeout -k 5 " + std::to_string(timeoutSeconds) + " ";
    const std::string command =
        prefix + runner + "'" + MUNCH_BINARY + "' " + args + " 2>'" + errFile.string() + "'";
    ProgramResult r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(errFile);
    return r;
}

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace munch::testing
