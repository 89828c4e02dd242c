// Counts global operator new calls, so tests can check that a code path does not allocate.
#pragma once

#include <cstddef>

namespace munch::test {

// Allocations made through the global operator new since the program started (all threads).
std::size_t AllocationCount();

// The allocations made while it was in scope.
class AllocationScope {
public:
    AllocationScope() : start_(AllocationCount()) {}
    std::size_t count() const { return AllocationCount() - start_; }

private:
    std::size_t start_;
};

}  // namespace munch::test
