// The player's-eye bot: plays the player's side of a race from the drawn frames alone, pressing the
// on-screen buttons where a finger would, with a person's reaction time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace munch {

class Engine;

// What the bot takes from one frame. Everything here is found in the pixels: nothing is read from
// the scene. Positions are in pixels with rows from the top, as the frame is stored.
struct EyesPercept {
    struct Blob {
        float x = 0.0f, y = 0.0f;         // centre of the blob
        float top = 0.0f, bottom = 0.0f;  // its rows' extent
        int side = 0;                     // 0 left of the player's stem, 1 right of it
        bool stun = false;                // purple and spiky: never to be eaten
        bool boost = false;               // gold: good to eat
        int area = 0;
    };
    struct Column {
        float x = 0.0f, y = 0.0f;  // centre of a hamster and its platform
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        int area = 0;
    };
    double time = 0.0;  // the game time the frame was drawn at
    bool buttons = false;
    float buttonX[2] = {0.0f, 0.0f}, buttonY[2] = {0.0f, 0.0f};  // centres of the left and right arrows
    float buttonsTop = 0.0f;
    std::vector<Column> columns;  // hamsters on their platforms, left to right
    std::vector<Blob> blobs;      // leaves on the player's conveyor (only once the player's hamster is known)
};

// A frame as the bot sees it: RGBA, rows from the top.
struct EyesFrame {
    const std::uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
};

// It knows what a player learns from the first race: the two big arrows lean, the hamsters stand on
// tan platforms, the leaves come down the screen either side of one's own hamster's vine, a green leaf
// or a gold star is good to eat and a purple burr stuns, and roughly where and when the mouth is open
// after a tap. Which hamster is its own it finds out as a new player does: one tap during the
// countdown, and the hamster that moves is the one. Everything else it measures in the frames: where
// the arrows and its hamster are, its vine's stem, the row the vines run to (from how far the leaves
// ride from the stem at each row) and how fast the leaves come. It acts on frames at least `reaction`
// seconds old, taps at most every `leanAgain` seconds (the lean and the way back) and never twice
// within `minPressGap`.
class EyesBot {
public:
    struct Options {
        double reaction = 0.25;     // seconds between drawing a frame and acting on it
        double minPressGap = 0.25;  // at most four presses a second
        int captureEvery = 2;       // game frames between two captured frames
        int width = 540, height = 960;
        // What practice teaches: the mouth's row below the top of its hamster's head, how far up and down
        // the screen from that row it reaches (both in widths of the hamster and its platform as first
        // seen), and the slack, in seconds, kept inside the window for good leaves and outside it for
        // stun leaves.
        double mouthRowShift = 0.2;
        double mouthReach = 0.13;
        double goodMargin = 0.05;
        double stunMargin = 0.08;
        // Where in the window of good tap times to tap (0 its start, 1 its end), and how long after a
        // tap the hamster is back and leans again.
        double aim = 0.25;
        double leanAgain = 0.97;
        std::FILE* trace = nullptr;  // a line per seen frame and per press, for tuning
    };

    explicit EyesBot(Options options);
    // Closes the trace file, which the bot owns.
    ~EyesBot();
    EyesBot(const EyesBot&) = delete;
    EyesBot& operator=(const EyesBot&) = delete;

    // Lays the UI out for the bot's screen; false with a reason when no frame can be drawn here.
    bool Start(Engine& engine, std::string& error);
    // Call after every game frame: draws and keeps every few frames, looks at the ones that are old
    // enough, and queues at most one touch, which the next frame delivers. False when drawing failed.
    bool AfterFrame(Engine& engine, std::string& error);

    // Looks at one frame: the buttons, the hamsters and, once the player's column is known, the leaves.
    void See(const EyesFrame& frame, double time, EyesPercept& out) const;

    int presses() const { return presses_; }

private:
    struct Sample {
        double t;
        float y;
    };
    struct Track {
        int side = 0;
        int stunSeen = 0;  // frames it looked like a stun leaf in; once is enough to keep clear of it
        int boostSeen = 0;
        std::vector<Sample> samples;
        bool stun() const { return stunSeen > 0; }
    };
    struct Stored {
        double time = 0.0;
        std::vector<std::uint8_t> rgba;
    };

    // A line fitted to points (y, x) with old points counting less and less: x = a + b * (y - the
    // hamster's row).
    struct Line {
        double a = 0.0, b = 0.0;
        double w = 0.0, sy = 0.0, sx = 0.0, syy = 0.0, sxy = 0.0;  // the fit's sums
        void Fade(double keep);
        void Add(double y, double x);
        bool Fit(double minWeight);
    };

    void Look(const Stored& frame);
    void Lock(const EyesPercept& seen);
    void FitStem(const EyesFrame& frame);
    void FitVanishing(const EyesPercept& seen);
    float StemX(float y) const;
    // How far from the stem a leaf at row y is drawn.
    float LeafOffset(float y) const;
    void FindLeaves(const EyesFrame& frame, EyesPercept& out) const;
    void Probe(const Stored& frame, const EyesPercept& seen);
    void UpdateTracks(const EyesPercept& seen);
    void UpdateRate();
    // When a leaf seen at `fromRow` at `fromTime` reaches `row`, at the conveyor's speed as seen; false
    // while that speed is not known yet.
    bool TimeAtRow(float fromRow, double fromTime, float row, double& at) const;
    void Decide(Engine& engine, double now);
    void Press(Engine& engine, int side, double now);
    bool IsPlayer(const EyesPercept::Column& c) const;

    Options options_;
    int frames_ = 0;
    std::deque<Stored> queue_;
    std::vector<Stored> spare_;
    // The scene as last seen.
    EyesPercept seen_;
    bool haveSeen_ = false;
    int player_ = -1;  // index of the player's hamster among the columns, left to right
    float lockedButtonX_[2] = {0.0f, 0.0f};
    // The player's hamster as it stands: its middle, the top of its head and its width (the bot's
    // unit of length at the hamster's row).
    float playerX_ = 0.0f, playerY_ = 0.0f, playerTop_ = 0.0f, unit_ = 0.0f;
    Line stem_;                     // the player's conveyor's stem: x against y
    std::vector<float> stemVotes_;  // votes for the stem's line, by slope and place
    Line offsets_;  // how far the leaves are from the stem, against y: zero at the vanishing row
    float vanishY_ = 0.0f, offsetSlope_ = 0.0f;
    float firstRow_ = 1e9f;  // the highest row a leaf was seen at: above it something covers them
    // Finding the player's hamster: a press, then which hamster moved.
    std::vector<std::uint8_t> probeBefore_;
    std::vector<EyesPercept::Column> probeColumns_;
    double probePress_ = -1.0, probeBeforeTime_ = -1.0;
    // Leaves on the player's conveyor, per side.
    std::vector<Track> tracks_;
    double rate_ = 0.0;  // d(1 / (row - vanishing row)) / dt, shared by every leaf of the conveyor
    double lastPress_ = -1e9;
    double lastSeenTime_ = -1.0;
    int presses_ = 0;
};

struct AppOptions;
// The bot for `--autoplay-eyes`, with the options given on the command line.
std::unique_ptr<EyesBot> MakeEyesBot(const AppOptions& options);

}  // namespace munch
