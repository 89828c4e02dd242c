// The window's frame times over a session, for `--report-pacing`: each frame's interval (from the start
// of one frame of the loop to the start of the next, waits for the display included, as a player
// sees it) with the scene it showed, summed up at the end of the session.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace munch {

class FrameTimes {
public:
    FrameTimes();
    // One frame's interval in seconds, showing the scene of that build index. An interval the window
    // spent at its still-picture rate (nothing on screen changed, so it drew a few frames a second) is
    // idle time, not a slow frame: it is counted apart and left out of the figures.
    void Add(double seconds, int scene, bool stillPicture = false);
    // Median, p99 and worst over the session and for each visit of a scene, with the first frame of
    // every visit (the one that loaded it), in milliseconds; empty when no frame was added.
    std::string Report() const;

private:
    struct Frame {
        float ms;
        int scene;
    };
    std::vector<Frame> frames_;
    std::size_t stillFrames_ = 0;
};

}  // namespace munch
