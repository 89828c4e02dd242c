#include "app/EyesBot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/App.h"
#include "platform/Engine.h"
#include "platform/Input.h"

#ifdef MUNCH_HAVE_WINDOW
#include "backend/sdl/Offscreen.h"
#endif

namespace munch {

namespace {

// What a pixel looks like to the bot, by hue, saturation and brightness.
enum PixelLook : std::uint8_t {
    kNothing = 0,
    kLeafGreen,
    kStemGreen,
    kStunPurple,
    kBoostGold,
    kHamsterTan,
    kArrowOrange,
    kLooks
};

PixelLook Classify(int r, int g, int b) {
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const int d = mx - mn;
    if (mx == 0 || d == 0) return kNothing;
    const float s = static_cast<float>(d) / static_cast<float>(mx);
    float h;
    if (mx == r)
        h = 60.0f * std::fmod(static_cast<float>(g - b) / static_cast<float>(d) + 6.0f, 6.0f);
    else if (mx == g)
        h = 60.0f * (static_cast<float>(b - r) / static_cast<float>(d) + 2.0f);
    else
        h = 60.0f * (static_cast<float>(r - g) / static_cast<float>(d) + 4.0f);
    // A leaf is a deep green, darker and more saturated than the meadow it lies on; a vine's stem is
    // as dark but greyer.
    if (h >= 75.0f && h <= 150.0f && s >= 0.62f && mx <= 170) return kLeafGreen;
    if (h >= 75.0f && h <= 150.0f && s >= 0.42f && mx >= 95 && mx <= 175) return kStemGreen;
    // The stun leaf: a dark purple burr.
    if (h >= 250.0f && h <= 320.0f && s >= 0.2f && mx <= 140) return kStunPurple;
    // The boost leaf: a golden star.
    if (h >= 38.0f && h <= 60.0f && s >= 0.6f && mx >= 150) return kBoostGold;
    // Fur and the platforms the hamsters stand on; the arrows are a brighter, more saturated orange.
    if (h >= 18.0f && h <= 38.0f && s >= 0.3f && s <= 0.65f && mx >= 120 && mx <= 235) return kHamsterTan;
    if (h >= 18.0f && h <= 38.0f && s > 0.65f && mx > 200) return kArrowOrange;
    return kNothing;
}

PixelLook LookAt(const EyesFrame& f, int x, int y) {
    const std::uint8_t* p = f.rgba + (static_cast<std::size_t>(y) * f.width + x) * 4;
    return Classify(p[0], p[1], p[2]);
}

// A connected region of the pixels a test picks, with its extent and what its pixels look like.
struct Region {
    int area = 0;
    double sumX = 0.0, sumY = 0.0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int looks[kLooks] = {};
    float cx() const { return static_cast<float>(sumX / area); }
    float cy() const { return static_cast<float>(sumY / area); }
};

// Regions of a mask over a rectangle of the frame, sampled every `step` pixels, 4-connected. The mask
// holds the look of each sample that belongs (kNothing where none). Coordinates come back in pixels.
void Regions(const std::vector<std::uint8_t>& mask, int cols, int rows, int originX, int originY, int step,
             std::vector<Region>& out) {
    out.clear();
    std::vector<std::uint8_t> done(mask.size(), 0);
    std::vector<int> stack;
    for (int start = 0; start < cols * rows; ++start) {
        if (!mask[static_cast<std::size_t>(start)] || done[static_cast<std::size_t>(start)]) continue;
        Region r;
        r.x0 = r.x1 = start % cols;
        r.y0 = r.y1 = start / cols;
        stack.assign(1, start);
        done[static_cast<std::size_t>(start)] = 1;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % cols, y = at / cols;
            ++r.area;
            r.sumX += x;
            r.sumY += y;
            r.x0 = std::min(r.x0, x);
            r.x1 = std::max(r.x1, x);
            r.y0 = std::min(r.y0, y);
            r.y1 = std::max(r.y1, y);
            ++r.looks[mask[static_cast<std::size_t>(at)]];
            const int next[4] = {x > 0 ? at - 1 : -1, x + 1 < cols ? at + 1 : -1, y > 0 ? at - cols : -1,
                                 y + 1 < rows ? at + cols : -1};
            for (const int n : next)
                if (n >= 0 && mask[static_cast<std::size_t>(n)] && !done[static_cast<std::size_t>(n)]) {
                    done[static_cast<std::size_t>(n)] = 1;
                    stack.push_back(n);
                }
        }
        // Back to pixels.
        r.sumX = static_cast<double>(originX) * r.area + step * r.sumX;
        r.sumY = static_cast<double>(originY) * r.area + step * r.sumY;
        r.x0 = originX + step * r.x0;
        r.x1 = originX + step * r.x1;
        r.y0 = originY + step * r.y0;
        r.y1 = originY + step * r.y1;
        out.push_back(r);
    }
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// How a bite goes, as a player learns it: the mouth is open from a little after the press until a
// little before the hamster starts back.
constexpr double kFrame = 1.0 / 60.0;
constexpr double kMouthOpens = 0.17;
constexpr double kMouthShuts = 0.45;

}  // namespace

EyesBot::EyesBot(Options options) : options_(options) {}

bool EyesBot::Start(Engine& engine, std::string& error) {
#ifdef MUNCH_HAVE_WINDOW
    if (!OffscreenAvailable(error)) return false;
    engine.input().SetScreenSize(options_.width, options_.height);
    return true;
#else
    (void)engine;
    error = "this build has no renderer, so the bot has nothing to look at";
    return false;
#endif
}

bool EyesBot::AfterFrame(Engine& engine, std::string& error) {
    const double now = engine.time().gameTime;
    // Between races and ceremonies there is little to watch: every few frames is enough.
    const int every = haveSeen_ && seen_.columns.empty() ? options_.captureEvery * 4 : options_.captureEvery;
    if (frames_++ % std::max(every, 1) == 0) {
#ifdef MUNCH_HAVE_WINDOW
        Stored frame;
        if (!spare_.empty()) {
            frame = std::move(spare_.back());
            spare_.pop_back();
        }
        frame.time = now;
        if (!RenderFrameToPixels(engine, options_.width, options_.height, frame.rgba, error)) return false;
        queue_.push_back(std::move(frame));
#else
        error = "this build has no renderer";
        return false;
#endif
    }
    // Only what is at least the reaction time old has reached the bot's hands.
    while (!queue_.empty() && queue_.front().time <= now - options_.reaction + 1e-9) {
        Look(queue_.front());
        spare_.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    if (haveSeen_) Decide(engine, now);
    return true;
}

void EyesBot::See(const EyesFrame& f, double time, EyesPercept& out) const {
    out.time = time;
    out.buttons = false;
    out.columns.clear();
    out.blobs.clear();
    const int W = f.width, H = f.height;
    std::vector<Region> regions;
    std::vector<std::uint8_t> mask;

    // The lean buttons: the two big orange arrows in the lower half of the screen.
    {
        const int step = 2, x0 = 0, y0 = H / 2, cols = W / step, rows = (H - y0) / step;
        mask.assign(static_cast<std::size_t>(cols * rows), 0);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i)
                if (LookAt(f, x0 + i * step, y0 + j * step) == kArrowOrange)
                    mask[static_cast<std::size_t>(j * cols + i)] = kArrowOrange;
        Regions(mask, cols, rows, x0, y0, step, regions);
        std::sort(regions.begin(), regions.end(),
                  [](const Region& a, const Region& b) { return a.area > b.area; });
        const double minArea = 0.002 * W * H / (step * step);
        if (regions.size() >= 2 && regions[1].area >= minArea) {
            Region a = regions[0], b = regions[1];
            if (a.cx() > b.cx()) std::swap(a, b);
            out.buttons = true;
            const Region* both[2] = {&a, &b};
            for (int s = 0; s < 2; ++s) {
                out.buttonX[s] = 0.5f * static_cast<float>(both[s]->x0 + both[s]->x1);
                out.buttonY[s] = 0.5f * static_cast<float>(both[s]->y0 + both[s]->y1);
            }
            const int top = std::min(a.y0, b.y0), height = std::max(a.y1 - a.y0, b.y1 - b.y0);
            out.buttonsTop = static_cast<float>(top) - 0.5f * static_cast<float>(height);
        }
    }

    // The hamsters on their platforms: tan regions between the scoreboard and the buttons.
    {
        const int step = 2, y0 = H / 8;
        const int bottom = out.buttons ? static_cast<int>(out.buttonsTop) : H * 3 / 4;
        const int cols = W / step, rows = std::max(0, (bottom - y0) / step);
        mask.assign(static_cast<std::size_t>(cols * rows), 0);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i)
                if (LookAt(f, i * step, y0 + j * step) == kHamsterTan)
                    mask[static_cast<std::size_t>(j * cols + i)] = kHamsterTan;
        Regions(mask, cols, rows, 0, y0, step, regions);
        const double minArea = 0.0006 * W * H / (step * step);
        std::vector<Region> big;
        for (const Region& r : regions)
            if (r.area >= minArea / 4) big.push_back(r);
        // A leaf in front of a platform cuts it in two: pieces one above the other are one hamster.
        std::sort(big.begin(), big.end(), [](const Region& a, const Region& b) { return a.area > b.area; });
        std::vector<Region> merged;
        for (const Region& r : big) {
            bool joined = false;
            for (Region& m : merged) {
                const int overlap = std::min(m.x1, r.x1) - std::max(m.x0, r.x0);
                if (overlap > 0 && std::abs(r.cy() - m.cy()) < 2.0f * static_cast<float>(m.y1 - m.y0 + 2)) {
                    m.area += r.area;
                    m.sumX += r.sumX;
                    m.sumY += r.sumY;
                    m.x0 = std::min(m.x0, r.x0);
                    m.x1 = std::max(m.x1, r.x1);
                    m.y0 = std::min(m.y0, r.y0);
                    m.y1 = std::max(m.y1, r.y1);
                    joined = true;
                    break;
                }
            }
            if (!joined) merged.push_back(r);
        }
        for (const Region& m : merged) {
            if (m.area < minArea) continue;
            EyesPercept::Column c;
            c.x = m.cx();
            c.y = m.cy();
            c.left = static_cast<float>(m.x0);
            c.right = static_cast<float>(m.x1);
            c.top = static_cast<float>(m.y0);
            c.bottom = static_cast<float>(m.y1);
            c.area = m.area * step * step;
            out.columns.push_back(c);
        }
        // The hamsters stand in one row: drop anything well off the row the biggest ones share.
        if (out.columns.size() >= 2) {
            std::vector<double> ys;
            for (const auto& c : out.columns) ys.push_back(c.y);
            const double row = Median(ys);
            std::erase_if(out.columns, [&](const EyesPercept::Column& c) {
                return std::abs(c.y - row) > 1.5 * (c.bottom - c.top + 4);
            });
        }
        std::sort(out.columns.begin(), out.columns.end(),
                  [](const EyesPercept::Column& a, const EyesPercept::Column& b) { return a.x < b.x; });
    }
}

void EyesBot::FindLeaves(const EyesFrame& f, EyesPercept& out) const {
    const int W = f.width, H = f.height;
    const float S = spacing_;
    // Everything along the conveyor draws towards one vanishing point; a thing at row y is drawn at
    // this scale of its size at the hamsters' row.
    auto scale = [&](float y) { return Scale(y); };
    auto stemX = [&](float y) { return StemX(player_, y); };

    const int y0 = std::max(H / 8, static_cast<int>(playerY_ - 3.2f * S));
    const int y1 = std::min(H - 1, static_cast<int>(playerY_ + 0.25f * S));
    const int x0 = std::max(0, static_cast<int>(playerX_ - 0.6f * S));
    const int x1 = std::min(W - 1, static_cast<int>(playerX_ + 0.6f * S));
    if (y1 <= y0 || x1 <= x0) return;
    const int cols = x1 - x0 + 1, rows = y1 - y0 + 1;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(cols * rows), 0);
    for (int j = 0; j < rows; ++j) {
        const int y = y0 + j;
        const float sc = scale(static_cast<float>(y));
        const float mid = stemX(static_cast<float>(y));
        const int from = std::max(x0, static_cast<int>(mid - 0.5f * S * sc));
        const int to = std::min(x1, static_cast<int>(mid + 0.5f * S * sc));
        for (int x = from; x <= to; ++x) {
            const PixelLook look = LookAt(f, x, y);
            if (look == kLeafGreen || look == kStunPurple || look == kBoostGold)
                mask[static_cast<std::size_t>(j * cols + (x - x0))] = look;
        }
    }
    std::vector<Region> regions;
    Regions(mask, cols, rows, x0, y0, 1, regions);
    for (const Region& r : regions) {
        const float cy = r.cy();
        const float sc = scale(cy);
        if (r.area < std::max(4.0f, 0.004f * S * S * sc * sc)) continue;
        EyesPercept::Blob b;
        b.x = r.cx();
        b.y = cy;
        b.top = static_cast<float>(r.y0);
        b.bottom = static_cast<float>(r.y1);
        b.area = r.area;
        b.stun = r.looks[kStunPurple] >= std::max(2, r.area / 10);
        b.boost = !b.stun && r.looks[kBoostGold] >= r.area / 5;
        b.side = b.x < stemX(cy) ? 0 : 1;
        out.blobs.push_back(b);
    }
}

float EyesBot::Scale(float y) const {
    const float depth = playerY_ - vanishY_;
    return depth > 1.0f ? std::max(0.05f, (y - vanishY_) / depth) : 1.0f;
}

// A stem is about a twentieth of the hamsters' spacing across: anything much wider is not one.
float EyesBot::StemRun(float scale) const {
    return 0.12f * spacing_ * scale + 2.0f;
}

float EyesBot::StemX(int column, float y) const {
    const Stem& stem = stems_[static_cast<std::size_t>(column)];
    return static_cast<float>(stem.a + stem.b * (y - playerY_));
}

void EyesBot::FitStems(const EyesFrame& f) {
    const float S = spacing_;
    const int H = f.height, W = f.width;
    const int y0 = std::max(H / 8, static_cast<int>(playerY_ - 3.2f * S));
    const int y1 = std::min(H - 1, static_cast<int>(playerY_ - 0.3f * S));
    for (std::size_t c = 0; c < stems_.size(); ++c) {
        Stem& stem = stems_[c];
        // Old sightings count less and less, so the line follows a camera that moves.
        stem.w *= 0.97;
        stem.sy *= 0.97;
        stem.sx *= 0.97;
        stem.syy *= 0.97;
        stem.sxy *= 0.97;
        const float gate = stem.w > 150.0 ? 0.08f : 0.2f;
        for (int y = y0; y <= y1; y += 2) {
            const float sc = Scale(static_cast<float>(y));
            const float mid = StemX(static_cast<int>(c), static_cast<float>(y));
            const int from = std::max(0, static_cast<int>(mid - gate * S * sc));
            const int to = std::min(W - 1, static_cast<int>(mid + gate * S * sc));
            const float maxRun = StemRun(sc);
            int run = 0;
            for (int x = from; x <= to + 1; ++x) {
                if (x <= to && LookAt(f, x, y) == kStemGreen) {
                    ++run;
                    continue;
                }
                // A short green run is the stem crossing this row; a long one is a leaf.
                if (run > 0 && static_cast<float>(run) < maxRun && x - run > from && x <= to) {
                    const double px = x - 0.5 * run - 0.5, py = y - playerY_;
                    stem.w += 1.0;
                    stem.sy += py;
                    stem.sx += px;
                    stem.syy += py * py;
                    stem.sxy += px * py;
                }
                run = 0;
            }
        }
        const double den = stem.w * stem.syy - stem.sy * stem.sy;
        if (stem.w > 20.0 && den > 1e-6 * stem.w * stem.w) {
            stem.b = (stem.w * stem.sxy - stem.sy * stem.sx) / den;
            stem.a = (stem.sx - stem.b * stem.sy) / stem.w;
        }
    }
    // Every conveyor's stem runs towards the same vanishing point: where the lines meet.
    double n = 0, sb = 0, sa = 0, sbb = 0, sab = 0;
    for (const Stem& stem : stems_) {
        if (stem.w < 60.0) continue;
        n += 1;
        sb += stem.b;
        sa += stem.a;
        sbb += stem.b * stem.b;
        sab += stem.a * stem.b;
    }
    const double den = n * sbb - sb * sb;
    if (n >= 2 && den > 1e-6) {
        // a = vanishX - d * b, with d the vanishing point's height above the hamsters' row.
        const double d = -(n * sab - sb * sa) / den;
        const double vx = (sa + d * sb) / n;
        if (d < -0.5 * S) {
            vanishX_ = static_cast<float>(vx);
            vanishY_ = static_cast<float>(playerY_ + d);
        }
    }
}

void EyesBot::Look(const Stored& stored) {
    const EyesFrame frame{stored.rgba.data(), options_.width, options_.height};
    EyesPercept seen;
    See(frame, stored.time, seen);
    lastSeenTime_ = stored.time;

    if (player_ < 0) {
        if (seen.columns.size() >= 2) {
            std::vector<double> gaps;
            for (std::size_t i = 1; i < seen.columns.size(); ++i)
                gaps.push_back(seen.columns[i].x - seen.columns[i - 1].x);
            spacing_ = static_cast<float>(Median(gaps));
        } else if (seen.columns.size() == 1) {
            spacing_ = 1.6f * (seen.columns[0].right - seen.columns[0].left);
        }
        Probe(stored, seen);
        if (player_ >= 0) Lock(seen);
    } else if (!seen.columns.empty()) {
        // The hamsters stand where they stood: match what is seen to them, and follow a slow drift.
        int matched = 0;
        bool playerSeen = false;
        for (std::size_t i = 0; i < layoutX_.size(); ++i) {
            for (const auto& c : seen.columns) {
                if (std::abs(c.x - layoutX_[i]) > 0.2f * spacing_ ||
                    std::abs(c.y - playerY_) > 0.3f * spacing_)
                    continue;
                ++matched;
                layoutX_[i] += 0.05f * (c.x - layoutX_[i]);
                if (static_cast<int>(i) == player_) playerSeen = true;
                break;
            }
        }
        // The arrows must be where they were too: anything else on screen is not the race.
        const bool arrows = seen.buttons && std::abs(seen.buttonX[0] - lockedButtonX_[0]) < 0.2f * spacing_ &&
                            std::abs(seen.buttonX[1] - lockedButtonX_[1]) < 0.2f * spacing_;
        if (!arrows) seen.buttons = false;
        if (arrows && playerSeen && 2 * matched >= static_cast<int>(layoutX_.size())) {
            FitStems(frame);
            FindLeaves(frame, seen);
            UpdateTracks(seen);
        } else {
            seen.columns.clear();
            tracks_.clear();
        }
    } else {
        tracks_.clear();
    }
    seen_ = std::move(seen);
    haveSeen_ = true;

    if (options_.trace) {
        std::fprintf(options_.trace,
                     "see %.4f buttons %d cols %zu player %d px %.1f py %.1f S %.1f rate %.6f blobs",
                     seen_.time, seen_.buttons ? 1 : 0, seen_.columns.size(), player_, playerX_, playerY_,
                     spacing_, rate_);
        std::fprintf(options_.trace, " vp %.1f %.1f stems", vanishX_, vanishY_);
        for (const Stem& st : stems_) std::fprintf(options_.trace, " (%.1f %.3f %.0f)", st.a, st.b, st.w);
        for (const auto& b : seen_.blobs)
            std::fprintf(options_.trace, " [%d %s %.1f %.1f %.0f-%.0f %d]", b.side,
                         b.stun    ? "S"
                         : b.boost ? "B"
                                   : "N",
                         b.x, b.y, b.top, b.bottom, b.area);
        std::fprintf(options_.trace, "\n");
    }
}

void EyesBot::Lock(const EyesPercept& seen) {
    lockedButtonX_[0] = seen.buttonX[0];
    lockedButtonX_[1] = seen.buttonX[1];
    layoutX_.clear();
    std::vector<double> ys;
    for (const auto& c : seen.columns) {
        layoutX_.push_back(c.x);
        ys.push_back(c.y);
    }
    playerX_ = layoutX_[static_cast<std::size_t>(player_)];
    playerY_ = static_cast<float>(Median(ys));
    double sum = 0.0;
    for (const float x : layoutX_) sum += x;
    // Until the stems are seen: the conveyors drawn as a camera above and behind them would draw them.
    vanishX_ = layoutX_.size() >= 2 ? static_cast<float>(sum / layoutX_.size()) : 0.5f * options_.width;
    vanishY_ = playerY_ - 5.0f * spacing_;
    stems_.assign(layoutX_.size(), Stem{});
    for (std::size_t i = 0; i < layoutX_.size(); ++i) {
        stems_[i].a = layoutX_[i];
        stems_[i].b = (layoutX_[i] - vanishX_) / (playerY_ - vanishY_);
    }
}

void EyesBot::Probe(const Stored& stored, const EyesPercept& seen) {
    if (!seen.buttons || seen.columns.empty()) return;
    if (seen.columns.size() == 1) {
        player_ = 0;
        return;
    }
    if (probePress_ < 0.0) {
        // Keep this frame to compare with one drawn during the lean the probe press starts.
        probeBefore_ = stored.rgba;
        probeBeforeTime_ = stored.time;
        probeColumns_ = seen.columns;
        return;
    }
    if (stored.time < probePress_ + 0.3) return;
    // Which hamster moved: count the pixels that changed around each one.
    bool decided = false;
    if (seen.columns.size() == probeColumns_.size() && probeBefore_.size() == stored.rgba.size()) {
        std::vector<double> energy;
        for (const auto& c : probeColumns_) {
            const float S = spacing_;
            const int xa = std::max(0, static_cast<int>(c.left - 0.1f * S));
            const int xb = std::min(options_.width - 1, static_cast<int>(c.right + 0.1f * S));
            const int ya = std::max(0, static_cast<int>(c.top - 0.3f * S));
            const int yb = std::min(options_.height - 1, static_cast<int>(c.bottom));
            int changed = 0;
            for (int y = ya; y <= yb; ++y)
                for (int x = xa; x <= xb; ++x) {
                    const std::size_t i = (static_cast<std::size_t>(y) * options_.width + x) * 4;
                    const int d = std::abs(stored.rgba[i] - probeBefore_[i]) +
                                  std::abs(stored.rgba[i + 1] - probeBefore_[i + 1]) +
                                  std::abs(stored.rgba[i + 2] - probeBefore_[i + 2]);
                    if (d > 60) ++changed;
                }
            energy.push_back(changed);
        }
        std::vector<double> sorted = energy;
        std::sort(sorted.rbegin(), sorted.rend());
        if (sorted[0] >= 20.0 && sorted[0] >= 2.0 * sorted[1]) {
            const auto at = std::max_element(energy.begin(), energy.end()) - energy.begin();
            player_ = static_cast<int>(at);
            decided = true;
        }
        if (options_.trace) {
            std::fprintf(options_.trace, "probe %.4f energy", stored.time);
            for (const double e : energy) std::fprintf(options_.trace, " %.0f", e);
            std::fprintf(options_.trace, " -> %d\n", player_);
        }
    }
    if (!decided) {
        // Try again with a fresh picture once the hamster is back.
        probePress_ = -1.0;
        probeBefore_.clear();
    }
}

void EyesBot::UpdateTracks(const EyesPercept& seen) {
    const double t = seen.time;
    const float S = spacing_;
    std::vector<bool> taken(tracks_.size(), false);
    // Nearest to the hamster first: those matter most.
    std::vector<const EyesPercept::Blob*> blobs;
    for (const auto& b : seen.blobs) blobs.push_back(&b);
    std::sort(blobs.begin(), blobs.end(), [](auto* a, auto* b) { return a->y > b->y; });
    for (const EyesPercept::Blob* b : blobs) {
        const float sc = Scale(b->y);
        int best = -1;
        float bestGap = 0.12f * S * sc + 3.0f;
        for (std::size_t i = 0; i < tracks_.size(); ++i) {
            const Track& tr = tracks_[i];
            if (taken[i] || tr.side != b->side) continue;
            const Sample& last = tr.samples.back();
            float predicted = last.y;
            // Where the track's leaf should be now, if the conveyor's speed is known.
            if (rate_ < 0.0) {
                const double u = 1.0 / (last.y - vanishY_) + rate_ * (t - last.t);
                if (u > 1e-6) predicted = static_cast<float>(vanishY_ + 1.0 / u);
            }
            // Leaves only come down the screen.
            if (b->y < last.y - 0.05f * S * sc - 2.0f) continue;
            const float gap = std::abs(b->y - predicted);
            if (gap < bestGap) {
                bestGap = gap;
                best = static_cast<int>(i);
            }
        }
        if (best < 0) {
            tracks_.push_back(Track{});
            taken.push_back(false);
            best = static_cast<int>(tracks_.size() - 1);
            tracks_.back().side = b->side;
        }
        Track& tr = tracks_[static_cast<std::size_t>(best)];
        taken[static_cast<std::size_t>(best)] = true;
        tr.samples.push_back(Sample{t, b->y, b->top, b->bottom});
        if (tr.samples.size() > 40) tr.samples.erase(tr.samples.begin());
        if (b->stun) ++tr.stunSeen;
        if (b->boost) ++tr.boostSeen;
    }
    // A leaf not seen for a while has been eaten, has passed, or was never one.
    std::erase_if(tracks_, [&](const Track& tr) {
        const Sample& last = tr.samples.back();
        return t - last.t > 0.8 || last.y > playerY_ + 0.6f * S;
    });
    UpdateRate();
}

void EyesBot::UpdateRate() {
    const double t = lastSeenTime_;
    std::vector<double> slopes;
    for (const Track& tr : tracks_) {
        // The last half second of a leaf seen at least a quarter second long.
        double n = 0, st = 0, su = 0, stt = 0, stu = 0;
        double first = 1e18, last = -1e18;
        for (const Sample& s : tr.samples) {
            if (t - s.t > 0.6) continue;
            const double u = 1.0 / std::max(1.0, static_cast<double>(s.y - vanishY_));
            const double x = s.t - t;
            n += 1;
            st += x;
            su += u;
            stt += x * x;
            stu += x * u;
            first = std::min(first, s.t);
            last = std::max(last, s.t);
        }
        if (n < 5 || last - first < 0.25 || t - last > 0.2) continue;
        const double den = n * stt - st * st;
        if (den <= 0) continue;
        const double slope = (n * stu - st * su) / den;
        if (slope < 0) slopes.push_back(slope);
    }
    if (!slopes.empty()) {
        rate_ = Median(slopes);
    }
}

bool EyesBot::TimeAtRow(float fromRow, double fromTime, float row, double& at) const {
    if (rate_ >= 0.0) return false;
    const double u0 = 1.0 / std::max(1.0, static_cast<double>(fromRow - vanishY_));
    const double u1 = 1.0 / std::max(1.0, static_cast<double>(row - vanishY_));
    at = fromTime + (u1 - u0) / rate_;
    return true;
}

void EyesBot::Decide(Engine& engine, double now) {
    if (!seen_.buttons || seen_.columns.empty()) return;
    const double press = now + kFrame;  // a touch queued now lands in the next frame
    if (press < lastPress_ + std::max(options_.minPressGap, options_.leanAgain)) return;

    if (player_ < 0) {
        // The probe: lean once before the leaves come, and watch which hamster moves.
        // The picture to compare with must still show the hamsters as they stand when the tap lands.
        if (probePress_ < 0.0 && !probeBefore_.empty() && now - probeBeforeTime_ < options_.reaction + 0.25) {
            Press(engine, 0, now);
            probePress_ = press;
        }
        return;
    }
    if (tracks_.empty() || rate_ >= 0.0) return;

    const float S = spacing_;
    const float mouthRow = playerY_ + static_cast<float>(options_.mouthRowShift) * S;
    const float reach = static_cast<float>(options_.mouthReach) * S;
    const double goodMargin = options_.goodMargin, stunMargin = options_.stunMargin;
    struct Window {
        double lo, hi;
        int worth = 1;  // a star is worth two: it speeds the conveyor and the bites up
    };
    int pick = -1;
    int pickCount = 0;
    double pickHi = 0.0;
    for (int side = 0; side < 2; ++side) {
        std::vector<Window> good, stun;
        for (const Track& tr : tracks_) {
            if (tr.side != side) continue;
            const Sample& last = tr.samples.back();
            double enter = 0.0, leave = 0.0;
            // The leaf coming into the mouth's reach, and leaving it.
            if (!TimeAtRow(last.y, last.t, mouthRow - reach, enter)) continue;
            if (!TimeAtRow(last.y, last.t, mouthRow + reach, leave)) continue;
            // Presses that would have the mouth open while it is there.
            if (tr.stun()) {
                stun.push_back({enter - kMouthShuts - stunMargin, leave - kMouthOpens + stunMargin, 0});
            } else {
                Window w{enter - kMouthShuts + goodMargin, leave - kMouthOpens - goodMargin,
                         tr.boostSeen > 0 ? 2 : 1};
                if (w.hi >= press && w.lo <= w.hi) good.push_back(w);
            }
        }
        if (good.empty()) continue;
        std::sort(good.begin(), good.end(), [](const Window& a, const Window& b) { return a.lo < b.lo; });
        // As many of the side's leaves as one bite can take, starting with the next one.
        Window target = good.front();
        int count = target.worth;
        for (std::size_t i = 1; i < good.size(); ++i) {
            const Window both{std::max(target.lo, good[i].lo), std::min(target.hi, good[i].hi)};
            if (both.lo > both.hi) break;
            target = both;
            count += good[i].worth;
        }
        // Never into a stun leaf.
        bool blocked = false;
        for (const Window& s : stun)
            if (press >= s.lo && press <= s.hi) blocked = true;
        if (blocked) continue;
        // Early in the window, with room for a misjudged speed either way: the sooner the bite, the
        // sooner the next one. A leaf first seen late is taken at once.
        const double aim = target.lo + options_.aim * (target.hi - target.lo);
        if (press + 0.5 * kFrame < aim) continue;
        if (pick < 0 || count > pickCount || (count == pickCount && target.hi < pickHi)) {
            pick = side;
            pickCount = count;
            pickHi = target.hi;
        }
    }
    if (pick >= 0) {
        if (options_.trace)
            std::fprintf(options_.trace, "pick %d count %d hi %.3f\n", pick, pickCount, pickHi);
        Press(engine, pick, now);
    }
}

void EyesBot::Press(Engine& engine, int side, double now) {
    // Where a finger would touch: the middle of the arrow, in the UI's frame (origin bottom-left).
    const Vec2 at{seen_.buttonX[side], static_cast<float>(options_.height) - seen_.buttonY[side]};
    engine.input().PushPointerDown(at);
    engine.input().PushPointerUp(at);
    lastPress_ = now + kFrame;
    ++presses_;
    if (options_.trace) std::fprintf(options_.trace, "press %.4f %s\n", now, side == 0 ? "left" : "right");
}

std::unique_ptr<EyesBot> MakeEyesBot(const AppOptions& app) {
    EyesBot::Options options;
    options.reaction = app.reaction;
    if (const char* path = std::getenv("MUNCH_EYES_TRACE"); path && *path)
        options.trace = std::fopen(path, "w");
    return std::make_unique<EyesBot>(options);
}

}  // namespace munch
