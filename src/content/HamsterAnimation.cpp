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
    auto recover = Clip("Recover", 0.35f, false);
    recover->AddChannel("dizzy", {{0.0f, 0.6f}, {0.35f, 0.0f}});
    auto win = Clip("Win", 0.8f, true);
    win->AddChannel("cheer", {{0.0f, 0.0f}, {0.2f, 1.0f}, {0.4f, 0.3f}, {0.6f, 1.0f}, {0.8f, 0.0f}});
    // The one pose that "Lose" starts, whether a stun leaf or the podium sends it: knocked back and
    // slumped with a slow, dazed sway. A stun adds its dizzy stars on top (the eater's stun effect),
    // so in the race it reads as knocked out for a moment, and on the podium, without the stars, as
    // the loser's slump rather than a stun that never wears off.
    auto lose = Clip("Lose", 1.6f, true);
    lose->AddChannel("slump", {{0.0f, 0.8f}, {0.8f, 1.0f}, {1.6f, 0.8f}});
    lose->AddChannel("dizzy", {{0.0f, 0.0f}, {0.8f, 0.35f}, {1.6f, 0.0f}});

    auto machine = std::make_shared<AnimatorController>();
    machine->AddState("Idle", idle)
        .AddState("EatL", Bite("EatL", -1.0f))
        .AddState("EatR", Bite("EatR", 1.0f))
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
            .AddTransition(from, "Lose", "Lose")
            .AddTransition(from, "Win", "Win");
    }
    // Stuns can overlap; the second one's end finds the hamster already back in Idle.
    machine->AddTransition("Idle", "Recover", "Idle");
    machine->SetExitTransition("Recover", "Idle");
    // Stunned again, or told it lost while still stunned, it takes the pose afresh: the trigger must
    // be used up here, or it would throw the hamster back into the pose once it had recovered. The
    // stun's end recovers it; after the race the stun's end is ignored, so a hamster still dazed at
    // the finish stays slumped on the podium, and a winner in it cheers from here.
    machine->AddTransition("Lose", "Lose", "Lose")
        .AddTransition("Lose", "Recover", "Recover")
        .AddTransition("Lose", "Win", "Win");
    return machine;
}

}  // namespace munch
