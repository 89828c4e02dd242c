// Animation state machines: clips with events and pose channels, controllers, the Animator that plays them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"

namespace munch {

// A moment of a clip that calls an operation, by name, on the components of the animated object.
struct AnimationEvent {
    float time = 0.0f;  // seconds from the start of the clip
    std::string operation;
};

struct ChannelKey {
    float time = 0.0f;
    float value = 0.0f;
};

// One named float the renderer reads to pose a procedural mesh ("lean", "bite", "squash"...).
// Linear between keys and held flat outside them: procedural poses want no overshoot.
struct AnimationChannel {
    std::string name;
    std::vector<ChannelKey> keys;  // sorted by time

    float Evaluate(float time) const;
};

// Authored once, then shared read-only by every animator that plays it.
class AnimationClip {
public:
    // Throws std::invalid_argument for a length that is not positive: a clip that takes no time could
    // never let a looping or chained state machine make progress.
    AnimationClip(std::string name, float length, bool loop = false);

    // Events stay sorted by time; events at the same time fire in the order they were added.
    // Throws std::invalid_argument for a time outside [0, length].
    AnimationClip& AddEvent(float time, std::string operation);
    // Keys are sorted here, so authoring order does not matter. Replaces a channel of the same name.
    AnimationClip& AddChannel(std::string channelName, std::vector<ChannelKey> keys);

    const std::string& name() const { return name_; }
    float length() const { return length_; }
    bool loop() const { return loop_; }
    const std::vector<AnimationEvent>& events() const { return events_; }
    const std::vector<AnimationChannel>& channels() const { return channels_; }
    const AnimationChannel* FindChannel(std::string_view channelName) const;

private:
    std::string name_;
    float length_;
    bool loop_;
    std::vector<AnimationEvent> events_;
    std::vector<AnimationChannel> channels_;
};

// The states and transitions of a state machine. Built once (states first, then the transitions that
// name them), then shared read-only through shared_ptr<const AnimatorController> by templates and
// their clones. Triggers are interned here so that an animator keeps its pending ones as a flag per id.
class AnimatorController {
public:
    static constexpr int kNone = -1;
    // Pass as the source state of AddTransition for a transition from any state.
    static constexpr std::string_view kAnyState = "Any State";

    struct Transition {
        int trigger = kNone;
        int to = kNone;
    };
    struct State {
        std::string name;
        std::shared_ptr<const AnimationClip> clip;
        float speed = 1.0f;
        int exitTo = kNone;  // where a non-looping clip goes when it ends; kNone holds its last pose
        std::vector<Transition> transitions;
    };

    // The first state added is the default one until SetDefaultState says otherwise. Throws
    // std::invalid_argument for a missing clip, a duplicate name or a negative speed.
    AnimatorController& AddState(std::string stateName, std::shared_ptr<const AnimationClip> clip,
                                 float speed = 1.0f);
    AnimatorController& SetDefaultState(std::string_view stateName);
    // Transitions of a state are tried in the order they were added. Unknown state names throw.
    AnimatorController& AddTransition(std::string_view from, std::string_view trigger, std::string_view to);
    AnimatorController& AddAnyStateTransition(std::string_view trigger, std::string_view to);
    // Throws for a looping state: its clip never ends.
    AnimatorController& SetExitTransition(std::string_view from, std::string_view to);
    // Declares a trigger no transition uses (yet), so setting it is not ignored as a typo would be.
    int AddTrigger(std::string_view trigger);

    int StateIndex(std::string_view stateName) const;
    int TriggerIndex(std::string_view trigger) const;
    const std::vector<State>& states() const { return states_; }
    const std::vector<Transition>& anyStateTransitions() const { return anyState_; }
    const std::vector<std::string>& triggers() const { return triggers_; }
    int defaultState() const { return defaultState_; }

private:
    int RequireState(std::string_view stateName) const;

    std::vector<State> states_;
    std::vector<Transition> anyState_;
    std::vector<std::string> triggers_;
    int defaultState_ = kNone;
};

class AnimationSystem;

// Plays an AnimatorController on its scene object: follows triggers and exit transitions, fires the
// clips' events at the object's components and exposes the pose channels to the renderer.
//
// Events go to every live component of this object, in component order, whatever each returns: like a
// message sent to the whole object, so two components can both react to the same moment of a clip.
class Animator : public Component {
    MUNCH_COMPONENT(Animator)

public:
    explicit Animator(std::shared_ptr<const AnimatorController> controller = nullptr);
    // A copy plays the same controller at the same speed from its default state; what the original
    // was doing (state, clip time, pending triggers) is play state, not configuration.
    Animator(const Animator& other);
    ~Animator() override;

    // Starts over in the default state with no trigger pending.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

    // A set trigger stays pending until a transition consumes it or it is reset. Names the controller
    // does not know are ignored.
    void SetTrigger(std::string_view trigger);
    void ResetTrigger(std::string_view trigger);
    bool IsTriggerPending(std::string_view trigger) const;

    // Playback multiplier of the whole machine, on top of each state's own speed. Negative values
    // count as 0: events are placed for forward play only.
    void SetSpeed(float s) { speed_ = s > 0.0f ? s : 0.0f; }
    float speed() const { return speed_; }

    // Empty without a controller.
    const std::string& currentStateName() const;
    bool IsInState(std::string_view stateName) const;
    // Seconds into the current clip, and that as a fraction of the clip's length.
    double stateTime() const { return time_; }
    float normalizedTime() const;
    // The current clip's channel at the current clip time; `fallback` when the clip has no such channel.
    float ChannelValue(std::string_view channelName, float fallback = 0.0f) const;

    void OnActivate() override;
    void OnDeactivate() override;

private:
    friend class AnimationSystem;
    // Many passes through a clip in one advance happen with long frames or high speeds; beyond this
    // many the rest of the time is dropped, so that an absurd speed cannot stall the frame.
    static constexpr int kMaxPassesPerAdvance = 4096;

    void Enter(int state);
    void TakeTriggeredTransition();
    void Advance(float dt, std::vector<Ref<Component>>& scratch);
    // Fires the current clip's events from the cursor on, up to `upTo` seconds (exclusive) or all that
    // are left. Returns false when a handler stopped this animator from going on (deactivated it,
    // destroyed it or restarted its machine); `this` must then not be touched.
    bool FireEvents(const AnimationClip& clip, double upTo, bool toEnd,
                    std::vector<Ref<Component>>& scratch) {
        if (nextEvent_ >= clip.events().size()) return true;
        return FireDueEvents(clip, upTo, toEnd, scratch);
    }
    bool FireDueEvents(const AnimationClip& clip, double upTo, bool toEnd,
                       std::vector<Ref<Component>>& scratch);
    void DeliverEvent(const std::string& operation, std::vector<Ref<Component>>& scratch);

    std::shared_ptr<const AnimatorController> controller_;
    float speed_ = 1.0f;
    int state_ = AnimatorController::kNone;
    double time_ = 0.0;
    std::size_t nextEvent_ = 0;     // the first event of the current pass that has not fired yet
    std::vector<uint8_t> pending_;  // one flag per trigger id, sized when the controller is set
    std::size_t pendingCount_ = 0;  // flags set in pending_: most frames have none to look for
    uint32_t entries_ = 0;          // counts state entries, so a handler restarting the machine is seen
    bool registered_ = false;
};

// Advances every live animator once per frame, in registration (activation) order.
class AnimationSystem {
public:
    AnimationSystem();
    AnimationSystem(const AnimationSystem&) = delete;
    AnimationSystem& operator=(const AnimationSystem&) = delete;

    // A call from inside an animation event is ignored: the frame's advance is already running.
    void Advance(float dt);
    void Clear();
    std::size_t animatorCount() const;

private:
    friend class Animator;
    void Register(Animator* animator);
    void Unregister(Animator* animator);

    std::vector<Animator*> animators_;
    // The components an event goes to, copied so that handlers may add, deactivate or destroy freely.
    std::vector<Ref<Component>> scratch_;
    bool advancing_ = false;
    bool hasHoles_ = false;
};

}  // namespace munch
