/*
 * Runs the part of a component's life that touches the engine, its subscriptions and its
 * sequences. A started sequence is shared between its component's list and the scheduler's calls,
 * and leaves the list through ReleaseSequence or StopAllSequences. Destruction takes the component
 * off the engine's live list before its remaining sequences are ended.
 */
#include "platform/Component.h"

#include <algorithm>
#include <new>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/Subscriptions.h"

namespace munch {

Component::Component(const Component& other) : Object(other) {}

Component::~Component() {
    if (live_ && Engine::Exists()) Engine::Get().UnregisterLive(this);
    StopAllSequences();
}

void Component::EndSubscriptions(int lifetime) {
    for (Subscriptions* s = subscriptions_; s; s = s->next_)
        if (s->lifetime_ == lifetime) s->UnsubscribeAll();
}

void Component::EndLife() {
    OnDestroy();
    EndSubscriptions(Subscriptions::UntilDestroyed);
}

void Component::SequenceListDelete::operator()(SequenceList* list) const noexcept {
    // StartSequence builds the list with placement new in sequence memory, so it is destroyed by
    // hand and its memory returned with the same size.
    list->~SequenceList();
    detail::SequenceFree(list, sizeof(SequenceList));
}

void Component::SetFrameIdle(bool idle) {
    if (frameIdle_ == idle) return;
    frameIdle_ = idle;
    if (liveSlot_ >= 0 && Engine::Exists()) Engine::Get().SetFrameWanted(liveSlot_, !idle);
}

void Component::StartSequence(Sequence seq) {
    std::shared_ptr<SequenceState> state = seq.Release();
    if (!state) return;
    if (!live_) {
        // Like starting work on an inactive object: nothing runs.
        state->finished = true;
        state->handle.destroy();
        state->handle = nullptr;
        return;
    }
    state->owner = this;
    if (!sequences_) sequences_.reset(::new (detail::SequenceAllocate(sizeof(SequenceList))) SequenceList());
    // Listed before the first resume, so that a sequence calling StopAllSequences in its first
    // step is found.
    sequences_->push_back(state);
    Scheduler::Resume(state);
}

void Component::StopAllSequences() {
    if (!sequences_ || sequences_->empty()) return;
    SequenceList stopping;
    // The entries move to a local list first: destroying a frame runs its locals' destructors, and
    // a call from there into this component must not change the vector being walked.
    stopping.swap(*sequences_);
    for (auto& s : stopping) {
        if (s->finished) continue;
        if (s->running) {
            // It is stopping itself (or its owner) from inside: the frame goes once it suspends.
            s->stopped = true;
            continue;
        }
        s->finished = true;
        if (s->handle) s->handle.destroy();
        s->handle = nullptr;
    }
    // The list keeps its room for the sequences started next (a timer restarted on every touch).
    if (sequences_->empty()) {
        stopping.clear();
        sequences_->swap(stopping);
    }
}

void Component::ReleaseSequence(SequenceState* s) {
    if (!sequences_) return;
    auto it =
        std::find_if(sequences_->begin(), sequences_->end(), [&](const auto& p) { return p.get() == s; });
    if (it != sequences_->end()) sequences_->erase(it);
}

}  // namespace munch
