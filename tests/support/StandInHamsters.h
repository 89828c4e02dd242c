// Hamsters that take part in a race's events without any behaviour of their own, for screen and music
// tests that only need a player and an opponent to be there.
#pragma once

#include "hamsters/AIController.h"
#include "hamsters/PlayerController.h"

namespace munch::test {

class StandInPlayer : public PlayerController {
    MUNCH_COMPONENT(StandInPlayer)
public:
    void OnCreate() override {}
    void OnFirstFrame() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
};

class StandInOpponent : public AIController {
    MUNCH_COMPONENT(StandInOpponent)
public:
    void OnCreate() override {}
    void OnFirstFrame() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
};

}  // namespace munch::test
