/*
 * Throws std::logic_error when Time is read while current_ is null.
 */
#include "platform/Time.h"

#include <stdexcept>

namespace munch {

void Time::NoEngine() {
    throw std::logic_error("no Engine exists");
}

}  // namespace munch
