/*
 * Gathers one interval per frame of the loop, in milliseconds with its scene, and turns the list
 * into a text summary on request. Add puts each frame either in the list or in a bare count of
 * still frames, so idle time cannot shift any figure. Report then reads the list three ways: as a
 * whole, by its slowest entries, and cut into runs of one scene.
 */
#include "app/FrameTimes.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "content/Content.h"

namespace munch {

namespace {

// Enough for twenty minutes at 60 frames a second before the list grows.
constexpr std::size_t kReserved = 72000;

// Picks the nearest rank without blending neighbours, from its own sorted copy, so the caller's
// order survives. Four values at p 0.5 give 0.5 * 3 + 0.5 = 2, the third smallest; p 1.0 gives
// 3.5, cut to index 3, the largest.
double Percentile(std::vector<float> ms, double p) {
    if (ms.empty()) return 0.0;
    std::sort(ms.begin(), ms.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(ms.size() - 1) + 0.5);
    return ms[std::min(at, ms.size() - 1)];
}

std::string Line(const char* what, const std::vector<float>& ms) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %zu frames, median %.2f ms, p99 %.2f ms, worst %.2f ms", what,
                  ms.size(), Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0));
    return text;
}

const char* SceneName(int scene) {
    switch (scene) {
        case kSplashScene:
            return "splash";
        case kStartMenuScene:
            return "menu";
        case kRaceScene:
            return "race";
        default:
            return "scene";
    }
}

}  // namespace

FrameTimes::FrameTimes() {
    frames_.reserve(kReserved);
}

void FrameTimes::Add(double seconds, int scene, bool stillPicture) {
    if (stillPicture) {
        ++stillFrames_;
        return;
    }
    frames_.push_back({static_cast<float>(seconds * 1000.0), scene});
}

std::string FrameTimes::Report() const {
    if (frames_.empty()) return {};
    std::vector<float> all;
    all.reserve(frames_.size());
    for (const Frame& f : frames_) all.push_back(f.ms);
    std::string out = "munch-lanes: frame times, " + Line("session", all) + "\n";
    if (stillFrames_ > 0) {
        char idle[96];
        std::snprintf(idle, sizeof idle, "  and %zu frames at the still-picture rate, not counted\n",
                      stillFrames_);
        out += idle;
    }
    // The worst few, where they came.
    std::vector<std::size_t> order(frames_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted rather than frames, because the visits below need the list in arrival
    // order.
    const std::size_t few = std::min<std::size_t>(5, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(few), order.end(),
                      [this](std::size_t a, std::size_t b) { return frames_[a].ms > frames_[b].ms; });
    out += "  worst:";
    for (std::size_t k = 0; k < few; ++k) {
        char item[64];
        // The printed number counts from 1 over the kept frames; still frames do not advance it.
        std::snprintf(item, sizeof item, "%s %.2f ms (frame %zu, %s)", k ? "," : "", frames_[order[k]].ms,
                      order[k] + 1, SceneName(frames_[order[k]].scene));
        out += item;
    }
    out += "\n";
    // Each stay in a scene, in order: a race and its podium are one stay of the race scene.
    for (std::size_t begin = 0; begin < frames_.size();) {
        // A frame matches its own scene, so a visit holds at least one frame and the outer loop
        // moves on. Scenes 0, 1, 1, 2 give the runs [0,1), [1,3) and [3,4).
        std::size_t end = begin;
        std::vector<float> visit;
        while (end < frames_.size() && frames_[end].scene == frames_[begin].scene)
            visit.push_back(frames_[end++].ms);
        char first[64];
        std::snprintf(first, sizeof first, ", its first %.2f ms", frames_[begin].ms);
        out += "  " + Line(SceneName(frames_[begin].scene), visit) + first + "\n";
        begin = end;
    }
    return out;
}

}  // namespace munch
