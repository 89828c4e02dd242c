#include "hamsters/BitePop.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "hamsters/Character.h"
#include "hamsters/EatController.h"
#include "platform/Node.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "shared/HamsterEvents.h"
#include "shared/RaceEvents.h"

namespace munch {

namespace {

// Grows in over the first tenth with a little overshoot, rises with a soft landing, and fades over
// the last third.
float PopSize(float t) {
    if (t < 0.1f) return 0.5f + 0.8f * (t / 0.1f);
    if (t < 0.22f) return 1.3f - 0.3f * ((t - 0.1f) / 0.12f);
    return 1.0f;
}
float PopRise(float t) {
    return 1.0f - (1.0f - t) * (1.0f - t);
}
// The share of its time an older pop is moved on to when a new one starts.
constexpr float kMakeRoom = 0.4f;

float PopAlpha(float t) {
    return t < 0.66f ? 1.0f : std::max(0.0f, 1.0f - (t - 0.66f) / 0.34f);
}

void SetColor(Text* text, Color color, float alpha) {
    if (!text) return;
    text->color = Color(Vec3(color), color.w * alpha);
}

}  // namespace

void BitePop::OnCreate() {
    SceneObject& root = node().root().sceneObject();
    if (!character) character = root.GetComponentInChildren<Character>();
    if (!eatController) eatController = root.GetComponentInChildren<EatController>();
    live_.assign(labels.size(), Live{});
    for (std::size_t i = 0; i < labels.size(); ++i) Hide(i);
    SetFrameIdle(true);
}

void BitePop::OnActivate() {
    subscriptions_.Subscribe(EatControllerEvents::OnEatEvent, this, &BitePop::OnEatEventListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnTargetScoreReached, this,
                             &BitePop::OnTargetScoreReachedListener);
    subscriptions_.Subscribe(eatController, &EatController::OnAnimSpeedModifier, this,
                             &BitePop::OnAnimSpeedModifierListener);
    subscriptions_.Subscribe(eatController, &EatController::StunEventLocal, this,
                             &BitePop::StunEventLocalListener);
}

bool BitePop::IsShowing(std::size_t label) const {
    return label < live_.size() && live_[label].age >= 0.0f;
}

void BitePop::OnTargetScoreReachedListener() {
    ended_ = true;
    endFrame_ = Time::frameCount();
}

// The eat is told first and its effect right after it, in the same call: the pop goes up as a plain
// bite and turns into a boost or a stun if one of those follows in the same frame.
void BitePop::OnEatEventListener(Character* eater, FoodAttributes food) {
    if (!eater || eater != character.Get() || labels.empty()) return;
    // Bites after the finish score nothing, bar the one that reached the target.
    if (ended_ && endFrame_ != Time::frameCount()) return;
    // Two leaves in one bite make one pop worth both.
    if (latestFrame_ == Time::frameCount()) {
        latestScore_ += food.foodScoreCount;
        Show(latest_, live_[latest_].age >= 0.0f ? live_[latest_].kind : FoodType::Normal, false);
        return;
    }
    latest_ = next_;
    next_ = (next_ + 1) % labels.size();
    latestScore_ = food.foodScoreCount;
    latestFrame_ = Time::frameCount();
    Show(latest_, FoodType::Normal, true);
}

// A bite that took a stun leaf and a boost leaf says "DIZZY!" whichever came first: the stun is what
// the hamster feels at once (its lanes shut, the stars over its head), and a boost it still has once
// the stun is over shows then by its glow.
void BitePop::OnAnimSpeedModifierListener(float speed) {
    if (speed <= 1.0f || latestFrame_ != Time::frameCount()) return;
    if (latest_ < live_.size() && live_[latest_].age >= 0.0f && live_[latest_].kind == FoodType::StunEffect)
        return;
    Show(latest_, FoodType::SpeedBoost, false);
}

void BitePop::StunEventLocalListener(bool stunned) {
    if (stunned && latestFrame_ == Time::frameCount()) Show(latest_, FoodType::StunEffect, false);
}

void BitePop::Show(std::size_t at, FoodType kind, bool fresh) {
    if (at >= labels.size()) return;
    const Label& label = labels[at];
    char digits[16];
    std::size_t length = 0;
    if (latestScore_ != 0) {
        digits[length++] = latestScore_ > 0 ? '+' : '-';
        const int64_t magnitude = std::abs(static_cast<int64_t>(latestScore_));
        const auto [end, error] = std::to_chars(digits + length, digits + sizeof(digits), magnitude);
        length = error == std::errc() ? static_cast<std::size_t>(end - digits) : 1;
    }
    const char* note = kind == FoodType::SpeedBoost   ? "SPEED UP!"
                       : kind == FoodType::StunEffect ? "DIZZY!"
                                                      : "";
    // A stun that scores nothing says only what it did, in the big line.
    const bool sayOnlyNote = kind == FoodType::StunEffect && length == 0;
    const auto setPoints = [&](Text* text) {
        if (text) sayOnlyNote ? text->text.assign(note) : text->text.assign(digits, length);
    };
    const auto setNote = [&](Text* text) {
        if (text) text->text.assign(sayOnlyNote ? "" : note);
    };
    setPoints(label.points.Get());
    for (const Ref<Text>& text : label.pointsOutline) setPoints(text.Get());
    setNote(label.note.Get());
    for (const Ref<Text>& text : label.noteOutline) setNote(text.Get());
    // A plain leaf worth nothing has nothing to say.
    if (length == 0 && !sayOnlyNote) {
        Hide(at);
        return;
    }

    Live& state = live_[at];
    if (state.age < 0.0f || fresh) {
        // A pop still near the start is sent on up, so the new one does not land on top of it.
        for (std::size_t i = 0; i < live_.size(); ++i)
            if (i != at && live_[i].age >= 0.0f) live_[i].age = std::max(live_[i].age, kMakeRoom * duration);
        state.age = 0.0f;
        state.start = (from ? from->position() : node().position()) + offset;
        ++shown_;
    }
    state.kind = kind;
    lastKind_ = kind;
    if (label.canvas) label.canvas->enabled = true;
    Place(at);
    SetFrameIdle(false);
}

void BitePop::Place(std::size_t at) {
    const Label& label = labels[at];
    const Live& state = live_[at];
    const float t = std::clamp(state.age / std::max(duration, 0.01f), 0.0f, 1.0f);
    if (label.canvas) {
        Node& where = label.canvas->node();
        where.SetPosition(state.start + Vec3(0.0f, rise * PopRise(t), 0.0f));
        where.SetLocalScale(Vec3(scale * PopSize(t)));
    }
    const Color ink = state.kind == FoodType::SpeedBoost   ? boostColor
                      : state.kind == FoodType::StunEffect ? stunColor
                                                           : normalColor;
    const float alpha = PopAlpha(t);
    SetColor(label.points.Get(), ink, alpha);
    SetColor(label.note.Get(), ink, alpha);
    for (const Ref<Text>& text : label.pointsOutline) SetColor(text.Get(), shadowColor, alpha);
    for (const Ref<Text>& text : label.noteOutline) SetColor(text.Get(), shadowColor, alpha);
}

void BitePop::Hide(std::size_t at) {
    live_[at].age = -1.0f;
    if (labels[at].canvas) labels[at].canvas->enabled = false;
}

void BitePop::OnFrame() {
    bool any = false;
    const float dt = Time::deltaTime();
    for (std::size_t i = 0; i < live_.size(); ++i) {
        if (live_[i].age < 0.0f) continue;
        live_[i].age += dt;
        if (live_[i].age >= duration) {
            Hide(i);
            continue;
        }
        Place(i);
        any = true;
    }
    if (!any) SetFrameIdle(true);
}

}  // namespace munch
