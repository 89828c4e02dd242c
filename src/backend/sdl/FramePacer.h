// Keeps the window's frames to the display's pace where nothing else does. With vsync working, the
// swap waits for the display and frames come at its refresh rate by themselves; under a virtual X
// server, or a driver that ignores the swap interval, they come as fast as the machine can draw them
// (hundreds a second on an idle menu, several cores busy) for no picture anyone can see.
//
// The pacer watches the first frames of a session: how long each took to make and swap, leaving out
// its own waits. When the swap holds them to the display, that time is close to a refresh interval
// and the pacer leaves them alone; when it is well under, it waits after each swap until the next
// slot of a grid at the refresh rate. The content's frame-rate target caps frames either way.
// The first frames can mislead: a software rasteriser's heavy loading frames look held. So frames
// left alone stay watched, and when they come clearly faster than the display shows them, the pacer
// holds them after all.
//
// A picture that stands still needs few frames. Where the window backend can compare what it drew
// (a software rasteriser, where each frame is CPU work), it tells the pacer every few frames whether
// the picture came out the same as at the last look; after kStillLooks same pictures in a row the
// pacer drops to kStillFrameRate and looks at every frame, until one differs or input arrives.
// Plain arithmetic on times given to it; the window backend reads the clock and sleeps.
#pragma once

#include <array>
#include <cstddef>

namespace munch {

class FramePacer {
public:
    enum class Mode { Measuring, HeldByDisplay, Paced };

    // Taken as 60 when the display does not say (0 or less).
    static constexpr int kUnknownRefreshRate = 60;
    // Frames skipped before measuring: the first ones build shaders, meshes and the first scene.
    static constexpr int kWarmUpFrames = 10;
    static constexpr std::size_t kSampleFrames = 30;
    // A swap that holds frames to the display leaves at least this share of a refresh interval between
    // the start of a frame and the end of its swap.
    static constexpr double kHeldShare = 0.75;
    // Frames left alone that come this much faster than the refresh interval, on average over
    // kSampleFrames of them, are not held by anything.
    static constexpr double kFastShare = 0.85;

    // Frames between two looks at the picture while it moves.
    static constexpr int kLookEvery = 8;
    // Same pictures in a row, at looks kLookEvery frames apart, before the rate drops.
    static constexpr int kStillLooks = 3;
    // Frames a second while the picture stands still: a change that comes without input (a timer on
    // screen) shows within a tenth of a second and brings the full rate back with the next frame.
    static constexpr int kStillFrameRate = 10;

    // The display's refresh rate in hertz; a change measures again.
    void SetRefreshRate(int hz);
    int refreshRate() const { return refreshRate_; }
    // Forget what was learnt (the window went fullscreen, or onto another display): measure again.
    void Restart();

    // Right after a frame's swap, at time `now` (seconds). `targetFrameRate` is the content's cap
    // (0: none); `counts` is false for frames that say nothing about the display (a hidden or paused
    // window). Returns how long to wait before the next frame begins.
    double AfterSwap(double now, int targetFrameRate, bool counts);
    // When the next frame begins, after the wait (the time the wait really ended).
    void FrameBegins(double now);

    Mode mode() const { return mode_; }

    // Whether the frame being finished now should be compared with the last one looked at.
    bool LookAtThisFrame() const { return still_ || framesSinceLook_ + 1 >= kLookEvery; }
    // What the look found: the same picture as at the last look, or not.
    void Looked(bool samePicture);
    // Input arrived (or anything else a player could notice): full rate again at once.
    void Woken();
    // Whether frames are at the still-picture rate.
    bool still() const { return still_; }
    // The shortest spacing frames are held to now, in seconds (0: not held at all).
    double Spacing(int targetFrameRate) const;

private:
    void Decide();
    void Watch(double now, bool counts);

    int refreshRate_ = kUnknownRefreshRate;
    Mode mode_ = Mode::Measuring;
    int warmUp_ = 0;
    std::array<double, kSampleFrames> samples_{};
    std::size_t sampled_ = 0;
    double frameBegan_ = -1.0;
    // The grid slot the next frame may begin at; negative before the first frame.
    double nextSlot_ = -1.0;
    // While held by the display: when the frames watched began, and how many since.
    double watchStart_ = -1.0;
    std::size_t watched_ = 0;
    int framesSinceLook_ = 0;
    int sameLooks_ = 0;
    bool still_ = false;
};

}  // namespace munch
