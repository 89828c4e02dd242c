// The conveyor's per-frame step is checked for allocations with the platform suite's counting
// operator new; this program needs its own copy of that replacement.
#include "../platform/AllocationCounter.cpp"
