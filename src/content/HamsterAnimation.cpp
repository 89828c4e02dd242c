#include <memory>

#include "content/ContentBuilders.h"

namespace munch {

namespace {

std::shared_ptr<AnimationClip> Clip(const char* name, float length, bool loop) {
    return std::make_shared<AnimationClip>(name, length, loop);
}

// A bite towards one side: lean out, open, chomp, come back. The eating window sits where the mouth
// has reached the lane, and closes early enough that the slide back (the lane tween, half a second)
// is under way as the clip ends.
std::shared_ptr<AnimationClip> Bite(const char* name, float side) {
    auto clip = Clip(name, 0.6f, false);
    clip->AddEvent(0.15f, "StartEating").AddEvent(0.45f, "DoneEating");
    clip->AddChannel("lean", {{0.0f, 0.0f}, {0.15f, side}, {0.45f, side}, {0.6f, 0.0f}});
    clip->AddChannel("bite",
                     {{0.0f, 0.0f}, {0.12f, 1.0f}, {0.2f, 0.2f}, {0.3f, 1.0f}, {0.4f, 0.2f}, {0.6f, 0.0f}});
    return clip;
}

}  // namespace

std::shared_ptr<const AnimatorController> BuildHamsterAnimation() {
    auto idle = Clip("Idle", 1.2f, true);
    idle->AddChannel("breathe", {{0.0f, 0.0f}, {0.6f, 1.0f}, {1.2f, 0.0f}});
    auto stunned = Clip("Stunned", 0.8f, true);
    stunned->AddChannel("dizzy", {{0.0f, 0.0f}, {0.4f, 1.0f}, {0.8f, 0.0f}});
    auto recover = Clip("Recover", 0.35f, false);
    recover->AddChannel("dizzy", {{0.0f, 0.6f}, {0.35f, 0.0f}});
    auto win = Clip("Win", 0.8f, true);
    win->AddChannel("cheer", {{0.0f, 0.0f}, {0.2f, 1.0f}, {0.4f, 0.3f}, {0.6f, 1.0f}, {0.8f, 0.0f}});
    auto lose = Clip("Lose", 1.6f, true);
    lose->AddChannel("slump", {{0.0f, 0.8f}, {0.8f, 1.0f}, {1.6f, 0.8f}});

    auto machine = std::make_shared<AnimatorController>();
    machine->AddState("Idle", idle)
        .AddState("EatL", Bite("EatL", -1.0f))
        .AddState("EatR", Bite("EatR", 1.0f))
        .AddState("Stunned", stunned)
        .AddState("Recover", recover)
        .AddState("Win", win)
        .AddState("Lose", lose)
        .SetDefaultState("Idle");

    // A bite always plays to its end: the end of its eating window is what sends the hamster back to
    // the middle lane, so no trigger may cut it short. A stun or a podium pose that arrives meanwhile
    // stays pending and is taken the moment the bite has returned to Idle.
    machine->SetExitTransition("EatL", "Idle").SetExitTransition("EatR", "Idle");
    for (const char* from : {"Idle", "Recover"}) {
        machine->AddTransition(from, "EatL", "EatL")
            .AddTransition(from, "EatR", "EatR")
            .AddTransition(from, "Lose", "Stunned")
            .AddTransition(from, "Win", "Win");
    }
    // Stuns can overlap; the second one's end finds the hamster already back in Idle.
    machine->AddTransition("Idle", "Recover", "Idle");
    machine->SetExitTransition("Recover", "Idle");
    // "Lose" is both the stun and the podium's loser pose: a hamster already dizzy when it is told it
    // lost (or stunned once more) slumps into the loser's pose, and recovers from either.
    machine->AddTransition("Stunned", "Recover", "Recover")
        .AddTransition("Stunned", "Lose", "Lose")
        .AddTransition("Stunned", "Win", "Win")
        .AddTransition("Lose", "Recover", "Recover")
        .AddTransition("Lose", "Win", "Win");
    return machine;
}

}  // namespace munch
