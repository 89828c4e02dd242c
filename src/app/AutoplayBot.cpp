#include "app/AutoplayBot.h"

#include <algorithm>
#include <cmath>

#include "app/AlongBound.h"
#include "hamsters/EatController.h"
#include "hamsters/GameplayButtons.h"
#include "hamsters/HamsterAnimationController.h"
#include "hamsters/LaneSwitcher.h"
#include "hamsters/PlayerController.h"
#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Tween.h"
#include "platform/UI.h"
#include "vines/Leaf.h"
#include "vines/Vine.h"
#include "vines/VineController.h"

namespace munch {

namespace {

constexpr int kLeftSide = 0;
constexpr int kRightSide = 1;

// A good leaf must sit this far inside the mouth's reach, and a stun leaf stay this far outside it:
// frames and physics steps do not tick together, so the bot keeps a little slack both ways.
constexpr float kGoodMargin = -0.04f;
constexpr float kStunMargin = 0.06f;

float PointSegmentDistance(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0.0f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(p - (a + ab * t));
}

}  // namespace

AutoplayBot::AutoplayBot() {
    // Room for any level's leaves, so that the frames of a race allocate nothing here.
    near_.reserve(512);
    volumes_.reserve(512);
    caughtAt_.reserve(512);
    for (Lane& lane : judged_) lane.caught.reserve(512);
}

bool AutoplayBot::Attach(Engine& engine) {
    SceneManager& scenes = engine.scenes();
    if (scenes.activeScene() == scene_ && player_ && lanes_ && conveyor_ && mouth_ && animator_ &&
        buttons_[kLeftSide] && buttons_[kRightSide])
        return true;
    scene_ = scenes.activeScene();
    player_ = scenes.FindObjectOfType<PlayerController>();
    if (!player_) return false;
    lanes_ = player_->laneSwitcher;
    conveyor_ = player_->GetComponentInChildren<VineController>();
    eat_ = conveyor_ ? dynamic_cast<EatController*>(conveyor_->eatController.Get()) : nullptr;
    mouth_ = eat_ ? eat_->GetComponent<TriggerVolume>() : nullptr;
    animator_ = player_->animController ? player_->animController->anim : Ref<Animator>();
    for (GameplayButtons* b : scenes.FindObjectsOfType<GameplayButtons>()) {
        const int side =
            b->gameplayControlButton == GameplayControlButton::LeftButton ? kLeftSide : kRightSide;
        buttons_[side] = b->GetComponent<Button>();
    }
    // The eating window is animation data; read it rather than assume it.
    if (animator_ && animator_->controller()) {
        const AnimatorController& machine = *animator_->controller();
        const int state = machine.StateIndex("EatL");
        if (state != AnimatorController::kNone) {
            const auto& s = machine.states()[static_cast<std::size_t>(state)];
            const float rate = s.speed > 0.0f ? s.speed : 1.0f;
            for (const AnimationEvent& e : s.clip->events()) {
                if (e.operation == "StartEating") biteStart_ = e.time / rate;
                if (e.operation == "DoneEating") biteEnd_ = e.time / rate;
            }
        }
    }
    return lanes_ && conveyor_ && mouth_ && animator_ && buttons_[kLeftSide] && buttons_[kRightSide];
}

const TriggerVolume* AutoplayBot::FindVolume(const Leaf& leaf, std::size_t slot) {
    if (slot >= volumes_.size()) volumes_.resize(slot + 1);
    LeafVolume& known = volumes_[slot];
    TriggerVolume* volume = leaf.GetComponent<TriggerVolume>();
    known.leaf = &leaf;
    known.volume = volume;
    return volume;
}

void AutoplayBot::Scan(float frame) {
    near_.clear();
    nearGood_ = 0;
    const VineController& conveyor = *conveyor_;
    const TriggerVolume::WorldShape mouth = mouth_->ComputeWorldShape();
    mouthA_ = mouth.a;
    mouthB_ = mouth.b;
    mouthRadius_ = mouth.radius;
    // The conveyor carries its vines along its own +z.
    travel_ = conveyor.node().forward();
    speed_ = conveyor.speedOverLevelDuration.Evaluate(conveyor.progress) * conveyor.maxSpeed *
             ((conveyor.animSpeed + 1.0f) * 0.8f);
    const float animSpeed = std::max(animator_->speed(), 0.01f);

    // A press now lands next frame; the bite then opens its mouth `open` frames on and shuts it
    // `shut` frames on. In the physics step of frame i after the press, the leaves have moved i - 1
    // times and the lean has run for i - 1 frames.
    open_ = static_cast<int>(std::ceil(biteStart_ / (animSpeed * frame)));
    shut_ = static_cast<int>(std::ceil(biteEnd_ / (animSpeed * frame)));

    const Vec3 mouthCentre = 0.5f * (mouth.a + mouth.b);
    const float horizon = speed_ * frame * static_cast<float>(shut_ + 3) + 2.0f;
    std::size_t slot = 0;
    AlongFrame anchorFrame;  // the vines' parent, as a rule shared by all of them
    AlongFrame vineFrame;
    for (const Ref<Vine>& vineRef : conveyor.spawnedVines) {
        const Vine* vine = vineRef.Get();
        if (!vine) continue;
        const Node& vineNode = vine->node();
        const Node* anchor = vineNode.parent() ? vineNode.parent() : &vineNode;
        vineFrame.node = nullptr;  // worked out for the vine's first leaf in play
        for (const Ref<LeafParent>& parent : vine->spawnedLeaves) {
            const std::size_t at = slot++;
            const LeafParent* leafParent = parent.Get();
            const Leaf* leaf = leafParent ? leafParent->GetLeaf() : nullptr;
            const TriggerVolume* volume = leaf ? VolumeOf(*leaf, at) : nullptr;
            // An eaten leaf has its volume switched off until its vine comes round again.
            if (!volume || !volume->enabled() || !volume->isLive()) continue;
            // Most leaves are far up or down the conveyor: a bound on where they are settles that
            // without their world shape, which is what costs.
            if (!vineFrame.node) {
                if (anchorFrame.node != anchor) anchorFrame = FrameAlong(*anchor, mouthCentre, travel_);
                vineFrame = FrameThrough(anchorFrame, vineNode);
            }
            AlongBound b;
            if (BoundAlong(*volume, vineFrame, b)) {
                const float reach = b.spread + b.slack;
                if (b.along - reach > 1.0f || b.along + reach < -horizon) continue;
            }
            const TriggerVolume::WorldShape body = volume->ComputeWorldShape();
            const float along = glm::dot(body.a - mouthCentre, travel_);
            if (along > 1.0f || along < -horizon) continue;
            const bool stun = leaf->GetFoodType() == FoodType::StunEffect;
            near_.push_back(Near{leaf, body.a, body.radius, stun});
            if (!stun) ++nearGood_;
        }
    }
}

void AutoplayBot::Judge(int side, float frame, Lane& lane) {
    lane.caught.clear();
    lane.stunNow = lane.stunNext = lane.losesLeaf = false;
    const LaneSwitcher& lanes = *lanes_;
    if (lanes.lanes.size() < 3) return;

    // Where a lean to this side takes the mouth, in the world, from the middle where it is now.
    const Node* rig = lanes.node().parent();
    const Vec3 localLean = lanes.lanes[static_cast<std::size_t>(side)] - lanes.node().localPosition();
    const Vec3 lean = rig ? rigRotation_ * (localLean * rigScale_) : localLean;
    const float leanTime = std::max(lanes.laneSwitchSpeed, 1e-3f);

    // The mouth's segment anywhere between where it is and the full lean, as a box.
    const Vec3 mouthLo = glm::min(glm::min(mouthA_, mouthB_), glm::min(mouthA_ + lean, mouthB_ + lean));
    const Vec3 mouthHi = glm::max(glm::max(mouthA_, mouthB_), glm::max(mouthA_ + lean, mouthB_ + lean));
    auto reaches = [&](const Vec3& leafAt, float leafRadius, int delay, int from, int to, float margin) {
        // The leaf moves along a straight line over the frames looked at, and the mouth stays inside its
        // box; a leaf whose stretch of that line keeps well clear of the box cannot reach the mouth in
        // any of them, so the frame-by-frame test below would say no. The slack is far above rounding.
        const float reach = mouthRadius_ + leafRadius + margin + 0.01f;
        int first = std::max(from, 0);
        if (from <= to) {
            const Vec3 p0 = leafAt + travel_ * (speed_ * frame * static_cast<float>(first + delay));
            const Vec3 p1 = leafAt + travel_ * (speed_ * frame * static_cast<float>(to + delay));
            const Vec3 gap =
                glm::max(glm::max(glm::min(p0, p1) - mouthHi, mouthLo - glm::max(p0, p1)), Vec3(0.0f));
            if (glm::dot(gap, gap) > reach * reach) return false;
        }
        // Frame by frame, the same box rules out the frames where the leaf is still well short of the
        // mouth or already past it, before the lean there is worked out.
        for (int j = first; j <= to; ++j) {
            const Vec3 leaf = leafAt + travel_ * (speed_ * frame * static_cast<float>(j + delay));
            const Vec3 gap = glm::max(glm::max(leaf - mouthHi, mouthLo - leaf), Vec3(0.0f));
            if (glm::dot(gap, gap) > reach * reach) continue;
            const float share =
                EaseValue(Ease::OutQuad, std::min(1.0f, static_cast<float>(j) * frame / leanTime));
            const Vec3 shift = lean * share;
            if (PointSegmentDistance(leaf, mouthA_ + shift, mouthB_ + shift) <=
                mouthRadius_ + leafRadius + margin)
                return true;
        }
        return false;
    };

    // What a lane is judged by is worked out only as far as the press decision needs it: without a
    // good leaf to catch the lane is never pressed, and a stun leaf in reach now rules it out whatever
    // waiting would do. `caught` itself is always complete, as the two lanes are compared by it.
    caughtAt_.clear();
    for (std::size_t i = 0; i < near_.size(); ++i) {
        const Near& n = near_[i];
        if (!n.stun && reaches(n.at, n.radius, 0, open_ + 1, shut_ - 1, kGoodMargin)) {
            lane.caught.push_back(n.leaf);
            caughtAt_.push_back(i);
        }
    }
    if (lane.caught.empty()) return;
    for (const Near& n : near_)
        if (n.stun && reaches(n.at, n.radius, 0, open_ - 1, shut_ + 1, kStunMargin)) {
            lane.stunNow = true;
            return;
        }
    // A leaf is lost by waiting when a bite a frame later misses it. The same leaf listed twice has
    // the same shape both times, so each entry answers for it alike.
    for (const std::size_t i : caughtAt_) {
        const Near& n = near_[i];
        if (!reaches(n.at, n.radius, 1, open_ + 1, shut_ - 1, kGoodMargin)) {
            lane.losesLeaf = true;
            return;
        }
    }
    for (const Near& n : near_)
        if (n.stun && reaches(n.at, n.radius, 1, open_ - 1, shut_ + 1, kStunMargin)) {
            lane.stunNext = true;
            return;
        }
}

void AutoplayBot::AfterFrame(Engine& engine) {
    if (!Attach(engine)) return;
    const LaneSwitcher& lanes = *lanes_;
    // A lean in progress, a stun or the race's end would drop the press anyway.
    if (lanes.isOnLane || lanes.isStunned || lanes.isEating || lanes.isTargetScoreReached) return;
    if (!conveyor_->countdownHasEnded) return;

    const float frame = engine.time().deltaTime > 0.0f ? engine.time().deltaTime : 1.0f / 60.0f;
    if (lanes.lanes.size() < 3) return;
    Scan(frame);
    // Without a good leaf in reach neither lane is pressed.
    if (nearGood_ == 0) return;
    // Both leans go through the same rig.
    if (const Node* rig = lanes.node().parent()) {
        rigRotation_ = rig->rotation();
        rigScale_ = rig->lossyScale();
    }
    Judge(kLeftSide, frame, judged_[kLeftSide]);
    Judge(kRightSide, frame, judged_[kRightSide]);
    const Lane* judged = judged_;
    int pick = -1;
    for (int side : {kLeftSide, kRightSide}) {
        const Lane& l = judged[side];
        // As late as possible: once waiting would cost a leaf, or let a stun leaf into the bite.
        const bool ready = !l.caught.empty() && !l.stunNow && (l.losesLeaf || l.stunNext);
        if (ready && (pick < 0 || l.caught.size() > judged[pick].caught.size())) pick = side;
    }
    if (pick < 0) return;

    Button& button = *buttons_[pick];
    // Only where a finger would reach it: not while the cutout overlay covers the screen.
    Vec2 centre;
    if (!UiSystem::ScreenCentre(button, centre) || engine.ui().ButtonAt(centre) != &button) return;
    if (engine.ui().PressAt(button)) ++presses_;
}

}  // namespace munch
