/*
 * Keeps CreateWindowBackend linkable in builds without a window.
 */
#include "backend/Backend.h"

namespace munch {

#ifndef MUNCH_HAVE_WINDOW
// Guarded, since a second definition would break linking.
std::unique_ptr<Backend> CreateWindowBackend() { return nullptr; }
#endif

}  // namespace munch
