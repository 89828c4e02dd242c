// What the libFuzzer programs of tests/fuzz share: a check that stops the run with a message.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace munch::fuzz {

// `make fuzz` closes the program's stderr (-close_fd_mask=2) to silence the game's error log; the
// check messages go to a copy of it taken at start-up, so a failed check still says what it saw.
inline int& MessageFd() {
    static int fd = 2;
    return fd;
}

inline void KeepMessageChannel() {
    const int copy = ::dup(2);
    if (copy >= 0) MessageFd() = copy;
}

[[noreturn]] inline void Fail(const char* file, int line, const char* condition, const std::string& detail) {
    const std::string text = std::string(file) + ":" + std::to_string(line) + ": check failed: " + condition +
                             (detail.empty() ? "" : " (" + detail + ")") + "\n";
    [[maybe_unused]] const auto written = ::write(MessageFd(), text.data(), text.size());
    // abort, so that libFuzzer records the input as a crash and the sanitizer prints the stack.
    std::abort();
}

}  // namespace munch::fuzz

#define FUZZ_CHECK(condition, detail)                                                  \
    do {                                                                               \
        if (!(condition)) ::munch::fuzz::Fail(__FILE__, __LINE__, #condition, detail); \
    } while (false)
