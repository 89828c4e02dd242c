/*
 * Plays state machines over time: clips supply timed events and pose curves, a controller links
 * clips into states, and each animator keeps its own position in a shared controller. Once per
 * frame the system advances its registered animators; each takes at most one triggered transition,
 * then spends the frame's time across clip ends, loops and exits, firing events on the way. Event
 * handlers can deactivate, destroy or restart the animator that called them, so the code checks
 * for that after each event before it touches its own state again. Controllers must be complete
 * before animators use them, because the pending flags are sized from the trigger list at that
 * moment.
 */
#include "platform/Animator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/Engine.h"
#include "platform/SceneObject.h"

namespace munch {

// ---------------------------------------------------------------------------------------------- clips

float AnimationChannel::Evaluate(float time) const {
    if (keys.empty()) return 0.0f;
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // Finds the first key strictly later than time. The two checks above rule out both ends of the
    // list, so next and the key before it exist. With keys (0, 0) and (0.5, 1), time 0.25 gives 0
    // + 1 * (0.25 / 0.5) = 0.5.
    const auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                       [](float t, const ChannelKey& k) { return t < k.time; });
    const ChannelKey& b = *next;
    const ChannelKey& a = *(next - 1);
    const float span = b.time - a.time;
    // Sorted keys give a.time <= time < b.time and so a positive span; this guards the division
    // for a channel filled in without sorting.
    if (span <= 0.0f) return b.value;
    return a.value + (b.value - a.value) * ((time - a.time) / span);
}

AnimationClip::AnimationClip(std::string name, float length, bool loop)
    : name_(std::move(name)), length_(length), loop_(loop) {
    // Written as a negation so that NaN fails too. The message uses name_ because the parameter
    // has already been moved from.
    if (!(length > 0.0f) || !std::isfinite(length))
        throw std::invalid_argument("animation clip '" + name_ + "' needs a positive length");
}

AnimationClip& AnimationClip::AddEvent(float time, std::string operation) {
    if (!(time >= 0.0f && time <= length_))
        throw std::invalid_argument("event '" + operation + "' lies outside clip '" + name_ + "'");
    // upper_bound lands behind events of equal time, which keeps them in the order they were
    // added.
    const auto at = std::upper_bound(events_.begin(), events_.end(), time,
                                     [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(at, AnimationEvent{time, std::move(operation)});
    return *this;
}

AnimationClip& AnimationClip::AddChannel(std::string channelName, std::vector<ChannelKey> keys) {
    // Stable, so two keys at the same time keep their given order and form a step: between other
    // keys, (1, 0) followed by (1, 5) reads 5 at time 1.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ChannelKey& a, const ChannelKey& b) { return a.time < b.time; });
    for (auto& c : channels_) {
        if (c.name == channelName) {
            c.keys = std::move(keys);
            return *this;
        }
    }
    channels_.push_back(AnimationChannel{std::move(channelName), std::move(keys)});
    return *this;
}

const AnimationChannel* AnimationClip::FindChannel(std::string_view channelName) const {
    for (const auto& c : channels_)
        if (c.name == channelName) return &c;
    return nullptr;
}

// ---------------------------------------------------------------------------------------- controller

AnimatorController& AnimatorController::AddState(std::string stateName,
                                                 std::shared_ptr<const AnimationClip> clip, float speed) {
    if (!clip) throw std::invalid_argument("state '" + stateName + "' has no clip");
    // Zero is allowed and freezes the state's clock until a trigger leads out of it; NaN is
    // rejected along with negatives.
    if (!(speed >= 0.0f)) throw std::invalid_argument("state '" + stateName + "' has a negative speed");
    if (StateIndex(stateName) != kNone)
        throw std::invalid_argument("state '" + stateName + "' exists already");
    State s;
    s.name = std::move(stateName);
    s.clip = std::move(clip);
    s.speed = speed;
    states_.push_back(std::move(s));
    if (defaultState_ == kNone) defaultState_ = 0;
    return *this;
}

AnimatorController& AnimatorController::SetDefaultState(std::string_view stateName) {
    defaultState_ = RequireState(stateName);
    return *this;
}

AnimatorController& AnimatorController::AddTransition(std::string_view from, std::string_view trigger,
                                                      std::string_view to) {
    // The any-state name is matched before the states are searched, so a real state of that name
    // cannot be the source here.
    if (from == kAnyState) return AddAnyStateTransition(trigger, to);
    const int f = RequireState(from);
    const int t = RequireState(to);
    states_[static_cast<std::size_t>(f)].transitions.push_back(Transition{AddTrigger(trigger), t});
    return *this;
}

AnimatorController& AnimatorController::AddAnyStateTransition(std::string_view trigger, std::string_view to) {
    const int t = RequireState(to);
    anyState_.push_back(Transition{AddTrigger(trigger), t});
    return *this;
}

AnimatorController& AnimatorController::SetExitTransition(std::string_view from, std::string_view to) {
    const int f = RequireState(from);
    State& s = states_[static_cast<std::size_t>(f)];
    // Exits are followed when a non-looping clip ends, while a loop rewinds at that point and
    // would not reach its exit.
    if (s.clip->loop())
        throw std::invalid_argument("state '" + s.name + "' loops, so its clip never ends to leave by");
    s.exitTo = RequireState(to);
    return *this;
}

int AnimatorController::AddTrigger(std::string_view trigger) {
    if (trigger.empty()) throw std::invalid_argument("a trigger needs a name");
    // An id is an index into triggers_, and entries are not removed, so ids already stored in
    // transitions stay valid as more are added.
    const int existing = TriggerIndex(trigger);
    if (existing != kNone) return existing;
    triggers_.emplace_back(trigger);
    return static_cast<int>(triggers_.size()) - 1;
}

int AnimatorController::StateIndex(std::string_view stateName) const {
    for (std::size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == stateName) return static_cast<int>(i);
    return kNone;
}

int AnimatorController::TriggerIndex(std::string_view trigger) const {
    for (std::size_t i = 0; i < triggers_.size(); ++i)
        if (triggers_[i] == trigger) return static_cast<int>(i);
    return kNone;
}

int AnimatorController::RequireState(std::string_view stateName) const {
    const int i = StateIndex(stateName);
    if (i == kNone) throw std::invalid_argument("no animation state '" + std::string(stateName) + "'");
    return i;
}

// ------------------------------------------------------------------------------------------ animator

Animator::Animator(std::shared_ptr<const AnimatorController> controller) {
    SetController(std::move(controller));
}

// registered_ starts out false in the copy, which joins the animation system through its own
// OnActivate.
Animator::Animator(const Animator& other) : Component(other), speed_(other.speed_) {
    SetController(other.controller_);
}

Animator::~Animator() {
    if (registered_ && Engine::Exists()) Engine::Get().animation().Unregister(this);
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    // Trigger ids belong to one controller, so flags set under the old one are dropped rather than
    // carried over.
    pending_.assign(controller_ ? controller_->triggers().size() : 0, 0);
    pendingCount_ = 0;
    state_ = AnimatorController::kNone;
    time_ = 0.0;
    nextEvent_ = 0;
    // Counted even when no state is entered, so a handler that swaps in a null controller is still
    // noticed by FireDueEvents.
    ++entries_;
    if (controller_ && controller_->defaultState() != AnimatorController::kNone)
        Enter(controller_->defaultState());
}

void Animator::SetTrigger(std::string_view trigger) {
    if (!controller_) return;
    const int id = controller_->TriggerIndex(trigger);
    if (id == AnimatorController::kNone) return;
    uint8_t& flag = pending_[static_cast<std::size_t>(id)];
    // The count follows the flag's change from 0 to 1, so setting a trigger twice counts once and
    // a single transition uses it up.
    if (!flag) ++pendingCount_;
    flag = 1;
}

void Animator::ResetTrigger(std::string_view trigger) {
    if (!controller_) return;
    const int id = controller_->TriggerIndex(trigger);
    if (id == AnimatorController::kNone) return;
    uint8_t& flag = pending_[static_cast<std::size_t>(id)];
    if (flag) --pendingCount_;
    flag = 0;
}

bool Animator::IsTriggerPending(std::string_view trigger) const {
    if (!controller_) return false;
    const int id = controller_->TriggerIndex(trigger);
    return id != AnimatorController::kNone && pending_[static_cast<std::size_t>(id)] != 0;
}

const std::string& Animator::currentStateName() const {
    // The function returns a reference, so the empty name has to outlive the call.
    static const std::string none;
    if (!controller_ || state_ == AnimatorController::kNone) return none;
    return controller_->states()[static_cast<std::size_t>(state_)].name;
}

bool Animator::IsInState(std::string_view stateName) const {
    // Without the state check, asking for an empty name would match an animator that is in no
    // state.
    return state_ != AnimatorController::kNone && currentStateName() == stateName;
}

float Animator::normalizedTime() const {
    if (!controller_ || state_ == AnimatorController::kNone) return 0.0f;
    const AnimationClip& clip = *controller_->states()[static_cast<std::size_t>(state_)].clip;
    // Reaches 1 when a finished clip holds its last pose.
    return static_cast<float>(time_ / static_cast<double>(clip.length()));
}

float Animator::ChannelValue(std::string_view channelName, float fallback) const {
    if (!controller_ || state_ == AnimatorController::kNone) return fallback;
    const AnimationClip& clip = *controller_->states()[static_cast<std::size_t>(state_)].clip;
    const AnimationChannel* channel = clip.FindChannel(channelName);
    return channel ? channel->Evaluate(static_cast<float>(time_)) : fallback;
}

void Animator::OnActivate() {
    // Play state survives a deactivation: a bite interrupted by it still reports its end once the
    // hamster is back, instead of leaving the game waiting for a report that would never come.
    if (!registered_) Engine::Get().animation().Register(this);
    registered_ = true;
}

void Animator::OnDeactivate() {
    if (registered_) Engine::Get().animation().Unregister(this);
    registered_ = false;
}

// Entering the current state again restarts its clip from the first event. The raised entry count
// tells a running FireDueEvents that its cursor no longer belongs to its pass.
void Animator::Enter(int state) {
    state_ = state;
    time_ = 0.0;
    nextEvent_ = 0;
    ++entries_;
}

void Animator::TakeTriggeredTransition() {
    if (pendingCount_ == 0) return;
    // The order of the list decides, not the order in which triggers were set. One transition uses
    // up one trigger; the others stay pending for a later advance.
    const auto take = [this](const std::vector<AnimatorController::Transition>& list) {
        for (const auto& t : list) {
            uint8_t& flag = pending_[static_cast<std::size_t>(t.trigger)];
            if (flag) {
                flag = 0;
                --pendingCount_;
                Enter(t.to);
                return true;
            }
        }
        return false;
    };
    // The state's own transitions win over any-state ones, even when both wait for the same
    // trigger.
    if (take(controller_->states()[static_cast<std::size_t>(state_)].transitions)) return;
    take(controller_->anyStateTransitions());
}

void Animator::Advance(float dt, std::vector<Ref<Component>>& scratch) {
    if (!controller_ || state_ == AnimatorController::kNone) return;
    // Not held here: only an event's handler could swap the controller, FireDueEvents holds it while
    // they run, and a swap (which enters the new default state) ends this advance.
    const AnimatorController* controller = controller_.get();
    // Done once and before time moves, so a trigger set by an event during this advance takes
    // effect on the next one.
    TakeTriggeredTransition();
    // Real seconds still to play; each state converts them at its own rate, so the time left over
    // when a clip ends is carried into the next state at that state's speed.
    double remaining = dt > 0.0f ? static_cast<double>(dt) : 0.0;
    for (int pass = 0; pass < kMaxPassesPerAdvance && remaining > 0.0; ++pass) {
        const AnimatorController::State& state = controller->states()[static_cast<std::size_t>(state_)];
        const AnimationClip& clip = *state.clip;
        const double rate = static_cast<double>(speed_) * static_cast<double>(state.speed);
        // A frozen machine can still change state through the triggers handled above. Leaving here
        // also keeps the division by rate below away from zero.
        if (rate <= 0.0) return;
        const double length = clip.length();
        const double target = time_ + remaining * rate;
        if (target < length) {
            time_ = target;
            // An event exactly at time_ waits for the next advance. The result can be ignored
            // because nothing of this animator is used afterwards.
            FireEvents(clip, time_, false, scratch);
            return;
        }
        // Only the real time needed to reach the end is spent: at 0.9 s of a 1 s clip, with rate 2
        // and 0.3 s remaining, 0.1 / 2 = 0.05 s goes and 0.25 s is left.
        remaining -= (length - time_) / rate;
        // The clock is at the end before the last events fire, so that a handler interrupting them
        // leaves the rest to fire on the next advance rather than losing or repeating them.
        time_ = length;
        // On false this animator may be gone and the clip with it, so leave without reading
        // either. On true no state was entered meanwhile, so state and clip are still the current
        // ones.
        if (!FireEvents(clip, length, true, scratch)) return;
        if (clip.loop()) {
            // A loop rewinds without Enter: it is the same stay in the state, so entries_ does not
            // change.
            time_ = 0.0;
            nextEvent_ = 0;
        } else if (state.exitTo != AnimatorController::kNone) {
            Enter(state.exitTo);
        } else {
            return;  // holds its last pose until a trigger takes it elsewhere
        }
    }
}

bool Animator::FireDueEvents(const AnimationClip& clip, double upTo, bool toEnd,
                             std::vector<Ref<Component>>& scratch) {
    const auto& events = clip.events();
    // A handler may destroy this animator outright (a scene replaced from inside an event), or swap
    // its controller, whose clips these are: both stay alive until the handlers are done.
    const TokenRef self = Token();
    const std::shared_ptr<const AnimatorController> controller = controller_;
    const uint32_t entry = entries_;
    // With upTo at 0.5, events at 0.2 and 0.5 fire the first and leave the second. toEnd drops the
    // limit, so an event placed exactly at the clip's length fires too.
    while (nextEvent_ < events.size() && (toEnd || static_cast<double>(events[nextEvent_].time) < upTo)) {
        // The cursor moves first: each event fires once per pass even if its handler re-enters.
        const AnimationEvent& e = events[nextEvent_++];
        DeliverEvent(e.operation, scratch);
        // The token is asked first because members can be read only while the object exists. The
        // entry count then catches a restart that left the animator alive, even one into the same
        // state.
        if (!self->object || !isLive() || entries_ != entry) return false;
    }
    return true;
}

void Animator::DeliverEvent(const std::string& operation, std::vector<Ref<Component>>& scratch) {
    // One buffer serves all animators. That works because an Advance called from inside a handler
    // returns at once and cannot refill it during this loop.
    scratch.clear();
    for (const auto& c : sceneObject().components())
        if (c->isLive()) scratch.emplace_back(c.get());
    for (const auto& ref : scratch) {
        Component* c = ref.Get();
        // Checked again because an earlier handler of this same event may have destroyed or
        // deactivated the component since it was collected.
        if (c && c->isLive()) c->OnAnimationEvent(operation);
    }
    scratch.clear();
}

// ------------------------------------------------------------------------------------------- system

AnimationSystem::AnimationSystem() {
    animators_.reserve(64);
    scratch_.reserve(16);
}

void AnimationSystem::Advance(float dt) {
    if (advancing_) return;
    // The destructor does the clean-up, so it also runs when a handler throws; otherwise
    // advancing_ would stay set and later frames would be ignored.
    struct Scope {
        AnimationSystem& system;
        ~Scope() {
            system.advancing_ = false;
            system.scratch_.clear();
            if (system.hasHoles_) {
                auto& list = system.animators_;
                list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
                system.hasHoles_ = false;
            }
        }
    } scope{*this};
    advancing_ = true;
    // Animators activated by an event start with the next frame, as everything else does.
    const std::size_t count = animators_.size();
    // Goes by index because an event may activate an animator, and the push_back in Register can
    // move the list's storage. Entries unregistered during the loop are null and skipped.
    for (std::size_t i = 0; i < count; ++i)
        if (Animator* a = animators_[i]) a->Advance(dt, scratch_);
}

void AnimationSystem::Clear() {
    animators_.clear();
    scratch_.clear();
    hasHoles_ = false;
}

std::size_t AnimationSystem::animatorCount() const {
    // Entries nulled during an advance remain until it ends, so the list's size could be too high.
    return static_cast<std::size_t>(
        std::count_if(animators_.begin(), animators_.end(), [](Animator* a) { return a; }));
}

void AnimationSystem::Register(Animator* animator) {
    // Does not look for duplicates: the animator's registered_ flag keeps it from being added
    // twice.
    animators_.push_back(animator);
}

void AnimationSystem::Unregister(Animator* animator) {
    const auto it = std::find(animators_.begin(), animators_.end(), animator);
    // An animator registered before a Clear is no longer listed when it unregisters.
    if (it == animators_.end()) return;
    if (advancing_) {
        *it = nullptr;
        // Erasing now would shift later animators down one place and make the running loop skip
        // one, so the gap stays until the advance ends.
        hasHoles_ = true;
    } else {
        animators_.erase(it);
    }
}

}  // namespace munch
