// The game's sound clips, synthesised in code: the four tunes, the booster, the bites, effects and UI sounds.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Audio.h"

namespace munch {

// Every clip is mono at kSampleRate, peaks below 1 and starts and ends at silence. Names:
//
//   music_menu       start menu tune, relaxed, C major, 8 bars (15 s), loops seamlessly
//   music_race       race tune, driving, G major, 8 bars (12.3 s), loops seamlessly
//   music_winner     ranking tune after a win, a bright fanfare, 4 bars (6.9 s), loops seamlessly
//   music_loser      ranking tune after a loss, gentle and a little wistful, 4 bars (10 s), loops
//   booster          the winner's launch: a rocket roar rising in pitch for 4 s, then fading (4.5 s)
//   eat_0 .. eat_3   plain leaf crunches, each with its own teeth rhythm and brightness
//   eat_boost_0 .. 2 boost leaf bites: a crunch with a bright upward blip
//   eat_stun_0 .. 1  stun leaf bites: a dull crunch with a sour falling buzz
//   boost            a speed boost starting: rising glints with a shimmer and a swish
//   stun_0, stun_1   a stun starting: a cartoon bonk; the second adds a dizzy wobble
//   click            a UI button
//   coin             the purchase jingle: two bright notes
//   tick             a countdown beep (3, 2, 1)
//   go               the countdown's last beep: higher, longer, a bright chord
//
// Synthesis is pure arithmetic with its own fixed noise seeds: the same bank every run, and building it
// never draws from the game's random generator, so a seeded race replays the same.
//
// A clip's samples are made when they are first read (see ClipSamples), so a run that never outputs
// sound never makes any; a clip's name and length are there from the start. Once a backend opens a
// sound output (AudioOutput) the bank makes all its clips on a thread of its own, in the order a session
// first plays them, so that no first play waits for one on the frame loop.
class SoundBank {
public:
    // Low enough to keep the tunes small on a phone, high enough for a crisp crunch.
    static constexpr int kSampleRate = 22050;

    // Every clip, none made yet. Copies share the clips.
    SoundBank();

    // A bank whose effect groups below are filled in (with clips still unmade, like the others).
    static SoundBank Synthesize();

    // The clip of that name, always the same object; a short silent clip for a name the bank does not
    // know, so a typo is quiet rather than fatal. Main thread.
    const std::shared_ptr<SoundClip>& Get(const std::string& name) const;
    static bool Has(const std::string& name);
    // Whether the clip is meant to be played with looping on: the tunes.
    static bool IsLoop(const std::string& name);
    // Every name above, tunes first.
    static const std::vector<std::string>& Names();

    // Makes every clip now, on this thread (waiting for the one the background thread may be making).
    void SynthesizeAll() const;
    // Starts making every clip on a thread of the bank's, once; what an opening sound output does. The
    // thread stops after the clip it is making when the last copy of the bank goes. Main thread.
    void SynthesizeInBackground() const;
    // Sample memory of the clips made so far.
    std::size_t bytes() const;

    // The templates hand these groups out; they hold the same clips as the names above.
    std::vector<std::shared_ptr<SoundClip>> crunches;    // eat_0 .. eat_3
    std::vector<std::shared_ptr<SoundClip>> boostBites;  // eat_boost_0 .. eat_boost_2
    std::vector<std::shared_ptr<SoundClip>> stunBites;   // eat_stun_0, eat_stun_1
    std::shared_ptr<SoundClip> boostWhoosh;              // boost
    std::vector<std::shared_ptr<SoundClip>> stunBonks;   // stun_0, stun_1

private:
    struct Cache;
    std::shared_ptr<Cache> cache_;
};

}  // namespace munch
