/*
 * Works out where each particle is from the effect's clock, its seed and the particle's index,
 * keeping nothing between calls, so the same clock and seed give the same picture. EmitParticles
 * first drops effects that would show nothing, then takes origin, size and tint from the effect
 * and its matrix, and appends the sprites of its kind. Rand supplies the per-particle constants:
 * the draw number k separates one property from another, and the cycle gives a reborn particle new
 * values. Fade shrinks particles away towards the end of the duration.
 */
#include "backend/sdl/Particles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/Rendering.h"

namespace munch {

namespace {

constexpr float kTau = 6.2831853f;

// Shapes the particle shader knows.
constexpr float kSoft = 0.0f, kCrumb = 1.0f, kSparkle = 2.0f, kStar = 3.0f, kConfetti = 4.0f, kFlame = 5.0f;

// Scrambles the bits so that neighbouring inputs give unrelated outputs. The shifts and odd
// multipliers can each be undone, so two different inputs never give the same result; 0 stays 0.
std::uint32_t Mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// A number in [0, 1) for particle i, draw k, of the effect with this seed (and of a cycle of it).
float Rand(std::uint32_t seed, int i, int k, int cycle = 0) {
    // Unsigned arithmetic wraps, so large indices or cycles are harmless. Within one kind each
    // property needs its own k, or two of them would vary together.
    const std::uint32_t h = Mix(seed ^ Mix(static_cast<std::uint32_t>(i) * 747796405u +
                                           static_cast<std::uint32_t>(k) * 2891336453u +
                                           static_cast<std::uint32_t>(cycle) * 1181783497u));
    // Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215 /
    // 16777216 and never rounds up to 1.
    return static_cast<float>(h >> 8) / 16777216.0f;
}

// Full until start, then a straight line down to 0 at end: from 0.6 to 1.0, a time of 0.8 gives
// 0.5. If start and end are equal, one of the two early returns is taken and nothing divides by
// zero.
float Fade(float t, float start, float end) {
    if (t <= start) return 1.0f;
    if (t >= end) return 0.0f;
    return 1.0f - (t - start) / (end - start);
}

}  // namespace

void EmitParticles(const ParticleEffect& fx, const Mat4& world, std::vector<ParticleSprite>& out) {
    if (!fx.isPlaying()) return;
    // The first three columns are the object's scaled axes and the longest sets the size: a scale
    // of (1, 2, 1) counts as 2. The object's rotation is not used, so particles rise and fall
    // along the world's axes.
    const float scale =
        std::max({glm::length(Vec3(world[0])), glm::length(Vec3(world[1])), glm::length(Vec3(world[2]))});
    // Effects hidden by a zero scale (the glow waiting to fly to an eater) show nothing.
    if (scale < 1e-4f || fx.size <= 0.0f) return;
    const Vec3 origin{world[3]};
    const float s = fx.size * scale;
    const float t = fx.elapsed();
    // The floor keeps the fmod and the divisions below away from a zero duration.
    const float duration = std::max(fx.duration, 0.05f);
    // The effect's own pattern: its particles keep their paths frame to frame, and run to run.
    const std::uint32_t seed = fx.pattern();
    const Color tint = fx.color;

    switch (fx.kind) {
        case ParticleKind::Crumbs: {
            for (int i = 0; i < 12; ++i) {
                // A looping effect gives each crumb its own head start, so they leave in a steady
                // stream: with duration 2 and a random 0.75, at t = 1 the crumb is at (1 + 1.5)
                // mod 2 = 0.5. Played once, they all burst out together.
                const float local = fx.loop() ? std::fmod(t + Rand(seed, i, 0) * duration, duration) : t;
                // The upward part is at least 0.5, so crumbs are thrown upwards and the vector is
                // never too short to normalize.
                const Vec3 dir = glm::normalize(
                    Vec3(Rand(seed, i, 1) - 0.5f, 0.5f + Rand(seed, i, 2), Rand(seed, i, 3) - 0.5f));
                const float speed = (1.0f + Rand(seed, i, 4)) * s * 1.5f;
                ParticleSprite p;
                p.position = origin + dir * speed * local + Vec3(0.0f, -4.0f * s * local * local, 0.0f);
                // Shrinks to nothing over the last 40% of the duration, which hides the jump back
                // to the origin when the effect loops.
                p.size = 0.07f * s * (0.6f + Rand(seed, i, 5)) * Fade(local, duration * 0.6f, duration);
                p.color = Color(Vec3(tint) * (0.7f + 0.4f * Rand(seed, i, 6)), tint.w);
                p.shape = kCrumb;
                p.rotation = Rand(seed, i, 7) * kTau + local * 9.0f;
                out.push_back(p);
            }
            break;
        }
        case ParticleKind::Glow: {
            ParticleSprite halo;
            halo.position = origin;
            // Pulses by 8% either way, between 0.552 and 0.648 of s. Neither the halo nor the
            // motes look at the duration; they last while the effect plays.
            halo.size = 0.6f * s * (1.0f + 0.08f * std::sin(t * 6.0f));
            halo.color = Color(Vec3(tint), 0.55f * tint.w);
            halo.shape = kSoft;
            halo.additive = 1.0f;
            out.push_back(halo);
            for (int i = 0; i < 5; ++i) {
                // Spaces the motes 72 degrees apart on a circle they complete in about 2.9
                // seconds. The bob below runs at 1.7 times that angle, so the path does not close
                // after one turn.
                const float a = t * 2.2f + kTau * static_cast<float>(i) / 5.0f;
                ParticleSprite mote;
                mote.position =
                    origin + Vec3(std::cos(a), 0.4f * std::sin(a * 1.7f), std::sin(a)) * (0.3f * s);
                mote.size = 0.1f * s;
                mote.color = Color(glm::mix(Vec3(tint), Vec3(1.0f), 0.4f), tint.w);
                mote.shape = kSoft;
                mote.additive = 1.0f;
                out.push_back(mote);
            }
            break;
        }
        case ParticleKind::Sparkles: {
            for (int i = 0; i < 5; ++i) {
                // Each sparkle repeats at its own pace, 0.5 to 0.9 of the duration, so they drift
                // out of step. With period 0.5 and offset 0.3, t = 0.6 gives 1.5: cycle 1, phase
                // 0.5.
                const float period = duration * (0.5f + 0.4f * Rand(seed, i, 0));
                const float cycleTime = t / period + Rand(seed, i, 1);
                const int cycle = static_cast<int>(std::floor(cycleTime));
                const float phase = cycleTime - static_cast<float>(cycle);
                // Played once, a sparkle is gone after its first cycle, which ends before the
                // duration does.
                if (!fx.loop() && cycle > 0) continue;
                ParticleSprite p;
                p.position = origin +
                             Vec3(Rand(seed, i, 2, cycle) - 0.5f, Rand(seed, i, 3, cycle) - 0.3f,
                                  Rand(seed, i, 4, cycle) - 0.5f) *
                                 (0.7f * s) +
                             Vec3(0.0f, 0.15f * s * phase, 0.0f);
                // Zero at both ends of a cycle, so the sparkle is invisible when the next cycle
                // moves it to a new place.
                const float twinkle = std::sin(phase * 3.14159f);
                p.size = 0.12f * s * (0.5f + Rand(seed, i, 5, cycle)) * twinkle;
                p.color = Color(glm::mix(Vec3(tint), Vec3(1.0f), 0.3f), tint.w);
                p.shape = kSparkle;
                p.rotation = phase * 1.2f;
                p.additive = 1.0f;
                out.push_back(p);
            }
            break;
        }
        case ParticleKind::Stars: {
            if (fx.loop()) {
                // Dizzy stars circling over a stunned head.
                for (int i = 0; i < 5; ++i) {
                    const float a = t * 3.0f + kTau * static_cast<float>(i) / 5.0f;
                    ParticleSprite p;
                    p.position = origin + Vec3(std::cos(a) * 0.3f * s, 0.06f * s * std::sin(a * 2.0f),
                                               std::sin(a) * 0.3f * s);
                    p.size = 0.13f * s;
                    p.color = tint;
                    p.shape = kStar;
                    p.rotation = a;
                    out.push_back(p);
                }
            } else {
                for (int i = 0; i < 10; ++i) {
                    // One star in each tenth of the circle, shifted at random within it, so the
                    // burst has no large gaps: i = 3 with a random 0.5 points at 126 degrees.
                    const float a = kTau * (static_cast<float>(i) + Rand(seed, i, 0)) / 10.0f;
                    const Vec3 dir{std::cos(a), 0.6f + 0.8f * Rand(seed, i, 1), std::sin(a)};
                    ParticleSprite p;
                    p.position = origin + dir * (1.6f * s * t) - Vec3(0.0f, 0.8f * s * t * t, 0.0f);
                    // Full size for the first half of the duration, then shrinking to nothing at
                    // its end.
                    p.size = 0.2f * s * Fade(t, duration * 0.5f, duration) * (0.7f + 0.5f * Rand(seed, i, 2));
                    p.color = tint;
                    p.shape = kStar;
                    p.rotation = t * 3.0f + a;
                    out.push_back(p);
                }
            }
            break;
        }
        case ParticleKind::Confetti: {
            static const std::array<Vec3, 5> colours{Vec3(1.0f, 0.4f, 0.6f), Vec3(1.0f, 0.85f, 0.2f),
                                                     Vec3(0.3f, 0.8f, 1.0f), Vec3(0.45f, 0.9f, 0.4f),
                                                     Vec3(1.0f, 0.55f, 0.2f)};
            for (int i = 0; i < 40; ++i) {
                const float local = fx.loop() ? std::fmod(t + Rand(seed, i, 0) * duration, duration) : t;
                const Vec3 v{(Rand(seed, i, 1) - 0.5f) * 3.0f, 3.0f + 2.5f * Rand(seed, i, 2),
                             (Rand(seed, i, 3) - 0.5f) * 3.0f};
                // Air drag slows the throw; gravity then takes it.
                const float drag = (1.0f - std::exp(-2.5f * local)) / 2.5f;
                ParticleSprite p;
                // drag levels off at 0.4, so the fastest upward throw of 5.5 carries a piece less
                // than 2.2 times s before the fall is subtracted.
                p.position = origin + (v * drag - Vec3(0.0f, 1.2f * local * local, 0.0f)) * s;
                p.size = 0.1f * s * Fade(local, duration * 0.75f, duration);
                // Indexing by remainder gives eight pieces of each colour; a quarter of the
                // effect's tint is mixed in.
                p.color =
                    Color(glm::mix(colours[static_cast<std::size_t>(i) % colours.size()], Vec3(tint), 0.25f),
                          tint.w);
                p.shape = kConfetti;
                p.rotation = Rand(seed, i, 4) * kTau + local * (4.0f + 8.0f * Rand(seed, i, 5));
                out.push_back(p);
            }
            break;
        }
        case ParticleKind::Flame: {
            // A puff's life in seconds, whatever the effect's duration; the flame burns for as
            // long as the effect plays.
            constexpr float kLife = 0.45f;
            for (int i = 0; i < 22; ++i) {
                // Puffs are spaced 1/22 of a life apart, so the plume is already full at t = 0.
                const float phase = std::fmod(t / kLife + static_cast<float>(i) / 22.0f, 1.0f);
                // Uses the same sum as phase, so the cycle steps exactly when the phase wraps and
                // a puff changes its sideways drift only at the origin.
                const int cycle = static_cast<int>(std::floor(t / kLife + static_cast<float>(i) / 22.0f));
                const float age = phase * kLife;
                ParticleSprite p;
                // Blown downwards, whichever way the booster points, spreading as it cools.
                p.position =
                    origin + Vec3((Rand(seed, i, 0, cycle) - 0.5f) * 0.35f * s * phase, -2.4f * s * age,
                                  (Rand(seed, i, 1, cycle) - 0.5f) * 0.35f * s * phase);
                p.size = 0.26f * s * (1.0f - 0.55f * phase);
                const Vec3 hot{1.0f, 0.85f, 0.45f}, cool{0.8f, 0.2f, 0.1f};
                // Both halves give the tint at phase 0.4, so the colour does not jump: phase 0.2
                // is halfway from hot to tint, 0.7 halfway from tint to cool.
                const Vec3 c = phase < 0.4f ? glm::mix(hot, Vec3(tint), phase / 0.4f)
                                            : glm::mix(Vec3(tint), cool, (phase - 0.4f) / 0.6f);
                // Reaches zero at the end of life, so the puff's return to the origin is not seen.
                p.color = Color(c, 0.75f * (1.0f - phase) * tint.w);
                p.shape = kFlame;
                // Half added: bright where the puffs overlap, without burning out to white.
                p.additive = 0.5f;
                out.push_back(p);
            }
            break;
        }
    }
}

}  // namespace munch
