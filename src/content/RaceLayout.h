// Where things stand on a hamster's strip of the race: lanes, conveyor, mouth, leaves and detectors.
#pragma once

namespace munch::layout {

// Every hamster's strip is laid out in its own root's space: x across the lanes, y up, and the
// conveyor running along +z towards the hamster, who stands at its far end facing back down it. The
// hamster's rig (lanes, mouth, detectors) is turned to face that way too, so in the rig's space the
// conveyor comes in along -z and the left lane (-x) is the hamster's own left: +x of the root.

// The side lanes a hamster leans into, either side of the middle one it stands in.
inline constexpr float kLaneOffset = 0.5f;
// Height of the mouth and of the leaves on the vines.
inline constexpr float kMouthHeight = 0.5f;
// Along the conveyor, where the lane rig (and with it the mouth) stands.
inline constexpr float kMouthZ = 5.0f;

// The vine stem's length is also the conveyor's unit: vines come every 2 × this and loop back once
// they are 3 × this along, so the mouth must sit below 3 × this less the leaves' reach.
inline constexpr float kStemLength = 3.0f;
inline constexpr int kSpawnPointsPerSide = 8;
inline constexpr float kSpawnSpacing = 0.4f;
// Added to every vine's start: pulls the first vine close enough that on the first level a leaf is in
// the mouth's reach about two seconds after "GO!!" (a second or less on the fast levels), so a
// newcomer has something to bite at once instead of waiting through a quarter of the race.
inline constexpr float kConveyorOffset = 5.5f;

// Trigger volumes. Leaf plus mouth must reach across the 0.5 of a lean early in the bite, but not
// from the middle lane into a side lane: 0.32 does both.
inline constexpr float kLeafRadius = 0.2f;
inline constexpr float kMouthRadius = 0.12f;
inline constexpr float kMouthLength = 0.5f;  // capsule along the conveyor, caps included

// The opponents' detectors stand up-stream of the mouth on the side lanes, far enough that a leaf
// they see is in the mouth's reach during the bite the detection starts, at the speeds the levels use.
inline constexpr float kDetectorRadius = 0.2f;
inline constexpr float kDetectorLead = 0.8f;

// The opponents' spawn points, across x; the player stands at x = 0. Three units apart keeps every
// leaf out of a neighbour's reach.
inline constexpr float kOpponentX[3] = {-3.0f, 3.0f, 6.0f};
// A race with more opponents than that (a benchmark's crowd, say) lines the rest up further along +x
// at the same spacing.
inline constexpr float kOpponentSpacing = 3.0f;
constexpr float OpponentX(int index) {
    if (index < 0) return kOpponentX[0];
    if (index < 3) return kOpponentX[index];
    return kOpponentX[2] + kOpponentSpacing * static_cast<float>(index - 2);
}

}  // namespace munch::layout
