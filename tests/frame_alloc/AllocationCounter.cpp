// The steady-race frames are counted with the platform suite's counting operator new.
#include "../platform/AllocationCounter.cpp"
