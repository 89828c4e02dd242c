#include "app/EyesBot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/App.h"
#include "backend/Window.h"
#include "platform/Engine.h"
#include "platform/Input.h"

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
    // The stun leaf: a dark, deep purple burr (the dark outline of the score pops is greyer and
    // pinker).
    if (h >= 250.0f && h <= 300.0f && s >= 0.45f && mx <= 150) return kStunPurple;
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

// The slopes a stem line may have on the screen (pixels across per pixel down) the bot tries.
constexpr int kStemSlopes = 81;
float StemSlope(int k) {
    return 0.01f * static_cast<float>(k - kStemSlopes / 2);
}

}  // namespace

EyesBot::EyesBot(Options options) : options_(options) {}

EyesBot::~EyesBot() {
    if (options_.trace) std::fclose(options_.trace);
}

bool EyesBot::Start(Engine& engine, std::string& error) {
    if (!window::OffscreenAvailable(error)) return false;
    engine.input().SetScreenSize(options_.width, options_.height);
    return true;
}

bool EyesBot::AfterFrame(Engine& engine, std::string& error) {
    const double now = engine.time().gameTime;
    // Between races and ceremonies there is little to watch: every few frames is enough.
    const int every = haveSeen_ && seen_.columns.empty() ? options_.captureEvery * 4 : options_.captureEvery;
    if (frames_++ % std::max(every, 1) == 0) {
        Stored frame;
        if (!spare_.empty()) {
            frame = std::move(spare_.back());
            spare_.pop_back();
        }
        frame.time = now;
        if (!window::RenderFrameToPixels(engine, options_.width, options_.height, frame.rgba, error))
            return false;
        queue_.push_back(std::move(frame));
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
    const float U = unit_;
    // Leaves come from above, down either side of the stem, and are eaten at the hamster's head: the
    // look below the mouth (the hamster's own tag, its score, pops and halos) is never searched.
    const float mouthRow = playerTop_ + static_cast<float>(options_.mouthRowShift) * U;
    const int y0 = std::max(H / 8, static_cast<int>(vanishY_) + 1);
    const int y1 = std::min(H - 1, static_cast<int>(mouthRow + 0.18f * U));
    const int x0 = std::max(0, static_cast<int>(playerX_ - 1.2f * U));
    const int x1 = std::min(W - 1, static_cast<int>(playerX_ + 1.2f * U));
    if (y1 <= y0 || x1 <= x0) return;
    const int cols = x1 - x0 + 1, rows = y1 - y0 + 1;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(cols * rows), 0);
    for (int j = 0; j < rows; ++j) {
        const int y = y0 + j;
        const float off = LeafOffset(static_cast<float>(y));
        const float mid = StemX(static_cast<float>(y));
        // A leaf of this conveyor lies about one offset from the stem; the neighbours' leaves are five
        // or more away.
        const int from = std::max(x0, static_cast<int>(mid - 2.0f * off));
        const int to = std::min(x1, static_cast<int>(mid + 2.0f * off));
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
        const float off = LeafOffset(cy);
        // A leaf is about as wide as its offset from the stem; specks and sparkles are far smaller.
        if (r.area < std::max(6.0f, 0.08f * off * off)) continue;
        EyesPercept::Blob b;
        b.x = r.cx();
        b.y = cy;
        b.top = static_cast<float>(r.y0);
        b.bottom = static_cast<float>(r.y1);
        b.area = r.area;
        b.stun = r.looks[kStunPurple] >= std::max(2, r.area / 10);
        b.boost = !b.stun && r.looks[kBoostGold] >= r.area / 5;
        b.side = b.x < StemX(cy) ? 0 : 1;
        out.blobs.push_back(b);
    }
}

float EyesBot::LeafOffset(float y) const {
    return std::max(2.0f, offsetSlope_ * (y - vanishY_));
}

float EyesBot::StemX(float y) const {
    return static_cast<float>(stem_.a + stem_.b * (y - playerY_));
}

void EyesBot::Line::Fade(double keep) {
    w *= keep;
    sy *= keep;
    sx *= keep;
    syy *= keep;
    sxy *= keep;
}

void EyesBot::Line::Add(double y, double x) {
    w += 1.0;
    sy += y;
    sx += x;
    syy += y * y;
    sxy += x * y;
}

bool EyesBot::Line::Fit(double minWeight) {
    const double den = w * syy - sy * sy;
    if (w < minWeight || den <= 1e-6 * w * w) return false;
    b = (w * sxy - sy * sx) / den;
    a = (sx - b * sy) / w;
    return true;
}

void EyesBot::FitStem(const EyesFrame& f) {
    const int H = f.height, W = f.width;
    const int y0 = std::max(H / 8, static_cast<int>(vanishY_) + 1);
    const int y1 = std::min(H - 1, static_cast<int>(playerTop_ - 0.1f * unit_));
    const int from = std::max(0, static_cast<int>(playerX_ - 0.6f * unit_));
    const int to = std::min(W - 1, static_cast<int>(playerX_ + 0.6f * unit_));
    // Every short grey-green run votes for the lines through it; the stem is the one line that many
    // runs of many frames agree on, whatever twigs and leaf edges add around it. Old votes count less
    // and less, so the line follows a camera that moves.
    if (stemVotes_.empty()) stemVotes_.assign(static_cast<std::size_t>(kStemSlopes * W), 0.0f);
    for (float& v : stemVotes_) v *= 0.97f;
    for (int y = y0; y <= y1; y += 2) {
        const float off = LeafOffset(static_cast<float>(y));
        // A stem is a third of a leaf's offset across or less: a longer green run is a leaf or a twig.
        const float maxRun = 0.3f * off + 3.0f;
        int run = 0;
        for (int x = from; x <= to + 1; ++x) {
            if (x <= to && LookAt(f, x, y) == kStemGreen) {
                ++run;
                continue;
            }
            if (run > 0 && static_cast<float>(run) < maxRun && x - run > from && x <= to) {
                const float px = static_cast<float>(x) - 0.5f * static_cast<float>(run) - 0.5f;
                const float py = static_cast<float>(y) - playerY_;
                for (int k = 0; k < kStemSlopes; ++k) {
                    const int a = static_cast<int>(std::lround(px - StemSlope(k) * py));
                    if (a >= 0 && a < W) stemVotes_[static_cast<std::size_t>(k * W + a)] += 1.0f;
                }
            }
            run = 0;
        }
    }
    const auto best = std::max_element(stemVotes_.begin(), stemVotes_.end()) - stemVotes_.begin();
    if (stemVotes_[static_cast<std::size_t>(best)] < 10.0f) return;
    const int k = static_cast<int>(best) / W, a = static_cast<int>(best) % W;
    // The line's place to within a pixel: the votes' middle around the best one.
    double sum = 0.0, at = 0.0;
    for (int d = -2; d <= 2; ++d) {
        if (a + d < 0 || a + d >= W) continue;
        const float v = stemVotes_[static_cast<std::size_t>(k * W + a + d)];
        sum += v;
        at += v * (a + d);
    }
    stem_.a = at / sum;
    stem_.b = StemSlope(k);
    stem_.w = stemVotes_[static_cast<std::size_t>(best)];
}

void EyesBot::FitVanishing(const EyesPercept& seen) {
    // The leaves ride at one distance from the stem, so on the screen that distance shrinks in
    // proportion to the height above the vanishing row: the row where it would be zero.
    offsets_.Fade(0.995);
    for (const auto& b : seen.blobs) firstRow_ = std::min(firstRow_, b.top);
    for (const auto& b : seen.blobs) {
        // Only whole leaves: not those still coming out from behind what covers the top of the
        // picture, and not those the hamster may hide part of.
        if (b.top < firstRow_ + 3.0f || b.bottom > playerTop_) continue;
        offsets_.Add(b.y - playerY_, std::abs(b.x - StemX(b.y)));
    }
    Line fit = offsets_;
    if (!fit.Fit(40.0) || fit.b <= 0.0) return;
    const double row = playerY_ - fit.a / fit.b;
    if (row < playerTop_ - 1.0 * unit_) {
        vanishY_ = static_cast<float>(row);
        offsetSlope_ = static_cast<float>(fit.b);
    }
}

bool EyesBot::IsPlayer(const EyesPercept::Column& c) const {
    return std::abs(c.x - playerX_) < 0.5f * unit_ && std::abs(c.top - playerTop_) < 0.5f * unit_;
}

void EyesBot::Look(const Stored& stored) {
    const EyesFrame frame{stored.rgba.data(), options_.width, options_.height};
    EyesPercept seen;
    See(frame, stored.time, seen);
    lastSeenTime_ = stored.time;

    if (player_ < 0) {
        Probe(stored, seen);
        if (player_ >= 0) Lock(seen);  // the arrows as seen now, the hamster as it stood before the probe
    } else {
        // The hamster stands where it stood, and the arrows are where they were: anything else on
        // screen is not the race.
        const bool playerSeen =
            std::any_of(seen.columns.begin(), seen.columns.end(), [&](const auto& c) { return IsPlayer(c); });
        const bool arrows = seen.buttons && std::abs(seen.buttonX[0] - lockedButtonX_[0]) < 0.2f * unit_ &&
                            std::abs(seen.buttonX[1] - lockedButtonX_[1]) < 0.2f * unit_;
        if (!arrows) seen.buttons = false;
        if (arrows && playerSeen) {
            FitStem(frame);
            FindLeaves(frame, seen);
            FitVanishing(seen);
            UpdateTracks(seen);
        } else {
            seen.columns.clear();
            tracks_.clear();
        }
    }
    seen_ = std::move(seen);
    haveSeen_ = true;

    if (options_.trace) {
        std::fprintf(options_.trace,
                     "see %.4f buttons %d cols %zu player %d px %.1f py %.1f top %.1f U %.1f rate %.6f",
                     seen_.time, seen_.buttons ? 1 : 0, seen_.columns.size(), player_, playerX_, playerY_,
                     playerTop_, unit_, rate_);
        std::fprintf(options_.trace, " vy %.1f k %.4f stem (%.1f %.4f %.0f) blobs", vanishY_, offsetSlope_,
                     stem_.a, stem_.b, stem_.w);
        for (const auto& c : seen_.columns)
            std::fprintf(options_.trace, " {%.0f %.0f %.0f-%.0f %.0f-%.0f %d}", c.x, c.y, c.left, c.right,
                         c.top, c.bottom, c.area);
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
    const EyesPercept::Column& c =
        (probeColumns_.empty() ? seen.columns : probeColumns_)[static_cast<std::size_t>(player_)];
    playerX_ = c.x;
    playerY_ = c.y;
    playerTop_ = c.top;
    unit_ = std::max(8.0f, c.right - c.left);
    // Until the leaves are seen: a camera a little above and behind the hamster, looking down its
    // conveyor.
    vanishY_ = playerTop_ - 3.0f * unit_;
    offsetSlope_ = 0.3f * unit_ / (playerTop_ - vanishY_);
    stem_ = Line{};
    stem_.a = playerX_;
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
    // (A leaning hamster may be seen in two pieces, so the hamsters as they stood are the ones compared.)
    if (probeColumns_.size() >= 2 && probeBefore_.size() == stored.rgba.size()) {
        std::vector<double> energy;
        for (const auto& c : probeColumns_) {
            const float S = c.right - c.left;
            const int xa = std::max(0, static_cast<int>(c.left - 0.2f * S));
            const int xb = std::min(options_.width - 1, static_cast<int>(c.right + 0.2f * S));
            const int ya = std::max(0, static_cast<int>(c.top - 0.2f * S));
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
    std::vector<bool> taken(tracks_.size(), false);
    // Nearest to the hamster first: those matter most.
    std::vector<const EyesPercept::Blob*> blobs;
    for (const auto& b : seen.blobs) blobs.push_back(&b);
    std::sort(blobs.begin(), blobs.end(), [](auto* a, auto* b) { return a->y > b->y; });
    for (const EyesPercept::Blob* b : blobs) {
        const float off = LeafOffset(b->y);
        int best = -1;
        float bestGap = 0.4f * off + 3.0f;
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
            if (b->y < last.y - 0.15f * off - 2.0f) continue;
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
        tr.samples.push_back(Sample{t, b->y});
        if (tr.samples.size() > 40) tr.samples.erase(tr.samples.begin());
        if (b->stun) ++tr.stunSeen;
        if (b->boost) ++tr.boostSeen;
    }
    // A leaf not seen for a while has been eaten, has passed, or was never one.
    std::erase_if(tracks_, [&](const Track& tr) {
        const Sample& last = tr.samples.back();
        return t - last.t > 0.8;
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

    const float U = unit_;
    const float mouthRow = playerTop_ + static_cast<float>(options_.mouthRowShift) * U;
    const float reach = static_cast<float>(options_.mouthReach) * U;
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
