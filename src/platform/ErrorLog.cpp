#include "platform/ErrorLog.h"

#include <cstdio>

namespace munch {

void LogError(std::string_view message) {
    // One write per line, so a crash right after still leaves the whole message behind.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

}  // namespace munch
