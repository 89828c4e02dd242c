/*
 * Ends the program at once, naming the offending call on stderr, when CheckMainThread fails.
 */
#include "platform/MainThread.h"

#include <cstdio>
#include <cstdlib>

namespace munch::detail {

void OffMainThread(const char* where) noexcept {
    std::fprintf(stderr, "munch: %s called off the main thread (the engine is single-threaded)\n", where);
    std::abort();
}

}  // namespace munch::detail
