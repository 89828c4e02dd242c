// The autoplay bot: plays the player's side of a race by pressing the real race buttons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

namespace munch {

class Animator;
class Button;
class EatController;
class Engine;
class LaneSwitcher;
class Leaf;
class PlayerController;
class Scene;
class TriggerVolume;
class VineController;

// It watches the leaves coming down the player's own conveyor in the two side lanes and leans into a
// lane when a bite started now would catch good leaves there and no stun leaf. It presses as late as it
// can without losing a leaf, so that a bite catches as many of a lane's leaves as it can. Its presses
// go through the UI's pointer path, the way a finger's do, so they land in the next frame.
class AutoplayBot {
public:
    AutoplayBot();
    // Call after every frame. Queues at most one press, which the next frame delivers.
    void AfterFrame(Engine& engine);

    int presses() const { return presses_; }

private:
    struct Lane {
        std::vector<const Leaf*> caught;  // good leaves a bite started now would eat
        bool stunNow = false;             // a stun leaf could be eaten by a bite started now
        bool stunNext = false;            // ... or by one started a frame later
        bool losesLeaf = false;           // waiting a frame would let one of `caught` pass
    };
    // A leaf near enough to the mouth to matter, as both lanes see it this frame.
    struct Near {
        const Leaf* leaf;
        Vec3 at;
        float radius;
        bool stun;
    };
    // The volume found on a leaf, kept from frame to frame. A live handle proves the leaf is the same
    // one: the volume dies with the leaf's object, and an object's components are never taken away.
    struct LeafVolume {
        const Leaf* leaf = nullptr;
        Ref<TriggerVolume> volume;
    };

    bool Attach(Engine& engine);
    // The leaves in reach of a bite from either lane, the mouth, and how the conveyor moves them.
    void Scan(float frame);
    // The first volume on the leaf's object, as GetComponent finds it, kept by the leaf's slot.
    const TriggerVolume* VolumeOf(const Leaf& leaf, std::size_t slot) {
        if (slot < volumes_.size()) {
            const LeafVolume& known = volumes_[slot];
            if (known.leaf == &leaf)
                if (const TriggerVolume* volume = known.volume.Get()) return volume;
        }
        return FindVolume(leaf, slot);
    }
    const TriggerVolume* FindVolume(const Leaf& leaf, std::size_t slot);
    void Judge(int side, float frame, Lane& lane);

    Scene* scene_ = nullptr;
    Ref<PlayerController> player_;
    Ref<LaneSwitcher> lanes_;
    Ref<VineController> conveyor_;
    Ref<EatController> eat_;
    Ref<TriggerVolume> mouth_;
    Ref<Animator> animator_;
    Ref<Button> buttons_[2];   // left, right
    float biteStart_ = 0.15f;  // the bite clip's eating window, read from the animation
    float biteEnd_ = 0.45f;
    int presses_ = 0;
    // This frame's scan, kept between frames so that a frame allocates nothing once they have grown.
    std::vector<Near> near_;
    int nearGood_ = 0;                   // entries of near_ that are not stun leaves
    std::vector<LeafVolume> volumes_;    // by the leaf's place in the conveyor's vines, vine by vine
    std::vector<std::size_t> caughtAt_;  // where a lane's caught leaves are in near_
    Lane judged_[2];
    Vec3 mouthA_{0.0f}, mouthB_{0.0f};
    float mouthRadius_ = 0.0f;
    Vec3 travel_{0.0f};
    Quat rigRotation_{1.0f, 0.0f, 0.0f, 0.0f};  // the lane rig's parent, as Judge leans through it
    Vec3 rigScale_{1.0f};
    float speed_ = 0.0f;
    int open_ = 0, shut_ = 0;
};

}  // namespace munch
