#include "backend/sdl/FramePacer.h"

#include <algorithm>

namespace munch {

void FramePacer::SetRefreshRate(int hz) {
    const int rate = hz > 0 ? hz : kUnknownRefreshRate;
    if (rate == refreshRate_) return;
    refreshRate_ = rate;
    Restart();
}

void FramePacer::Restart() {
    mode_ = Mode::Measuring;
    warmUp_ = 0;
    sampled_ = 0;
    watchStart_ = -1.0;
    watched_ = 0;
}

double FramePacer::Spacing(int targetFrameRate) const {
    double target = targetFrameRate > 0 ? 1.0 / static_cast<double>(targetFrameRate) : 0.0;
    if (still_) target = std::max(target, 1.0 / static_cast<double>(kStillFrameRate));
    // While measuring the display is not trusted yet: pacing then costs a held display nothing, since
    // its swaps already come a refresh interval apart.
    if (mode_ == Mode::HeldByDisplay) return target;
    return std::max(target, 1.0 / static_cast<double>(refreshRate_));
}

double FramePacer::AfterSwap(double now, int targetFrameRate, bool counts) {
    if (mode_ == Mode::Measuring && counts && frameBegan_ >= 0.0) {
        if (warmUp_ < kWarmUpFrames) {
            ++warmUp_;
        } else {
            samples_[sampled_++] = now - frameBegan_;
            if (sampled_ == samples_.size()) Decide();
        }
    } else if (mode_ == Mode::HeldByDisplay) {
        Watch(now, counts);
    }
    ++framesSinceLook_;
    const double spacing = Spacing(targetFrameRate);
    if (spacing <= 0.0) {
        nextSlot_ = now;
        return 0.0;
    }
    // Slots on a fixed grid, so a wait that overshoots a little does not push every later frame back;
    // a frame that comes late starts the grid again from itself instead of hurrying to catch up.
    nextSlot_ = nextSlot_ < 0.0 ? now : nextSlot_ + spacing;
    if (nextSlot_ < now) nextSlot_ = now;
    // Never more than one spacing ahead, whatever the clock did.
    nextSlot_ = std::min(nextSlot_, now + spacing);
    return nextSlot_ - now;
}

void FramePacer::Looked(bool samePicture) {
    framesSinceLook_ = 0;
    sameLooks_ = samePicture ? sameLooks_ + 1 : 0;
    if (!samePicture)
        Woken();
    else if (sameLooks_ >= kStillLooks)
        still_ = true;
}

void FramePacer::Woken() {
    sameLooks_ = 0;
    if (!still_) return;
    still_ = false;
    // The next frame may begin at once.
    nextSlot_ = -1.0;
}

void FramePacer::FrameBegins(double now) {
    frameBegan_ = now;
}

void FramePacer::Watch(double now, bool counts) {
    // A hidden or paused window's frames break the run: start again from the next one that counts.
    if (!counts) {
        watchStart_ = -1.0;
        watched_ = 0;
        return;
    }
    if (watchStart_ < 0.0) {
        watchStart_ = now;
        watched_ = 0;
        return;
    }
    if (++watched_ < kSampleFrames) return;
    const double spacing = (now - watchStart_) / static_cast<double>(watched_);
    if (spacing < kFastShare / static_cast<double>(refreshRate_)) mode_ = Mode::Paced;
    watchStart_ = now;
    watched_ = 0;
}

void FramePacer::Decide() {
    // The median: a frame that loads a scene, or one the system preempted, does not decide.
    std::array<double, kSampleFrames> sorted = samples_;
    std::nth_element(sorted.begin(), sorted.begin() + kSampleFrames / 2, sorted.end());
    const double typical = sorted[kSampleFrames / 2];
    const double interval = 1.0 / static_cast<double>(refreshRate_);
    mode_ = typical >= kHeldShare * interval ? Mode::HeldByDisplay : Mode::Paced;
    watchStart_ = -1.0;
    watched_ = 0;
}

}  // namespace munch
