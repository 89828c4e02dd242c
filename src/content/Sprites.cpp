/*
 * Draws the game's icons from distance functions and answers which sprite ids exist. An id belongs
 * to one of two tables: Shapes() holds ids described by a shape kind and a radius, Pictures()
 * holds ids that have a paint function. A caller can ask DescribeSprite about an id, then have
 * PaintSprite run the paint function on a fresh Painter, which stacks layers back to front and
 * writes out RGBA bytes. Both tables are function-local statics built on first use and not changed
 * afterwards.
 */
#include "content/Sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "content/ContentIds.h"
#include "platform/Math.h"

namespace munch {

namespace {

constexpr float kPi = 3.14159265358979f;

// Signed distances in the picture's unit square, [-1, 1] on both axes, y up: negative inside.
float Circle(Vec2 p, Vec2 c, float r) {
    return glm::length(p - c) - r;
}
// The rounding is taken out of the box, not added: the corners are cut while the outer size stays
// at half. With half.x 0.3 and round 0.05, a point level with the centre and 0.3 to its right
// gives q.x 0.05, and 0.05 - 0.05 = 0, exactly on the edge.
float Box(Vec2 p, Vec2 c, Vec2 half, float round = 0.0f) {
    const Vec2 q = glm::abs(p - c) - half + Vec2(round);
    return glm::length(glm::max(q, Vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - round;
}
// The two ends must differ, because the projection divides by the squared length of b - a.
// Clamping h to 0..1 is what gives the round ends: past an end the distance is measured to that
// end point.
float Capsule(Vec2 p, Vec2 a, Vec2 b, float r) {
    const Vec2 pa = p - a, ba = b - a;
    const float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}
// Needs at least one vertex, and neighbouring vertices must differ, since each edge's squared
// length is a divisor. The outline may be concave and may run either way round: the arrow head in
// LeanButton is counter-clockwise, the triangle in Play clockwise.
float Polygon(Vec2 p, const std::vector<Vec2>& v) {
    // Distances stay squared through the loop, so one square root at the end is enough.
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        const Vec2 e = v[j] - v[i];
        const Vec2 w = p - v[i];
        const Vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        // Inside or outside comes from counting edge crossings: the sign flips for each edge that
        // spans p's height on one side of p, so an odd count ends negative. Using >= at one end
        // and < at the other keeps a vertex exactly at p's height from being counted twice.
        const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}
// Vertices alternate between the two radii, starting with an outer tip straight up and going
// counter-clockwise. Five points give ten vertices, 36 degrees apart.
std::vector<Vec2> StarPoints(Vec2 c, float outer, float inner, int points = 5) {
    std::vector<Vec2> v;
    for (int i = 0; i < points * 2; ++i) {
        const float a = kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(points);
        const float r = i % 2 == 0 ? outer : inner;
        v.push_back(c + Vec2(std::cos(a), std::sin(a)) * r);
    }
    return v;
}
// The width is measured to each side of the circle, so the band is twice as thick: r 0.8 with
// width 0.04 covers radii 0.76 to 0.84.
float Ring(Vec2 p, Vec2 c, float r, float width) {
    return std::abs(Circle(p, c, r)) - width;
}

using Sdf = std::function<float(Vec2)>;

// A tiny vector painter: shapes given as distance functions, antialiased over one pixel.
class Painter {
public:
    // The canvas starts fully transparent. The size must be positive; PaintSprite checks that
    // before it makes a Painter.
    explicit Painter(int size) : size_(size), pixels_(static_cast<std::size_t>(size * size), Vec4(0.0f)) {}

    // Blends one layer over what is already there, so the order of calls is the stacking order.
    // The shape is evaluated once per pixel, 65536 times for a 256 pixel picture, so costly setup
    // belongs outside the lambda.
    void Fill(const Sdf& shape, Vec4 color, float soften = 0.0f) {
        // The unit square is 2 wide, so this is one pixel in shape units: 0.0078 at size 256. It
        // keeps edges one pixel soft at any size.
        const float pixel = 2.0f / static_cast<float>(size_);
        const float edge = pixel + soften;
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x) {
                // Samples at pixel centres. Row 0 is the top of the picture, hence the flipped y:
                // at size 256 the first pixel lies at (-0.996, 0.996).
                const Vec2 p{(static_cast<float>(x) + 0.5f) * pixel - 1.0f,
                             1.0f - (static_cast<float>(y) + 0.5f) * pixel};
                const float d = shape(p);
                if (d > edge) continue;
                // Coverage is one half on the outline itself and reaches 1 and 0 half an edge
                // width inside and outside it. At size 256 without softening that is 0.0039 to
                // each side.
                const float cover = std::clamp(0.5f - d / edge, 0.0f, 1.0f) * color.w;
                Vec4& dst = pixels_[static_cast<std::size_t>(y * size_ + x)];
                // Stored colours are premultiplied by alpha, which makes this the plain "over"
                // blend. Write divides the alpha out again.
                dst = Vec4(Vec3(color) * cover, cover) + dst * (1.0f - cover);
            }
    }
    // The shape with a dark outline and a soft drop shadow, the house style of the icons.
    void Sticker(const Sdf& shape, Vec4 color, float outline = 0.06f) {
        // Looking up the shape 0.05 higher moves the shadow 0.05 down. Subtracting the outline
        // grows the shape, so the shadow matches the bordered silhouette rather than the bare one.
        Fill([&](Vec2 p) { return shape(p + Vec2(0.0f, 0.05f)) - outline; }, {0.0f, 0.0f, 0.0f, 0.25f},
             0.06f);
        // The grown white silhouette must come before the coloured fill, which then leaves only a
        // border showing. Holes get the border too and shrink by its width: the gear's hole of
        // radius 0.25 stays clear only to about 0.19.
        Fill([&](Vec2 p) { return shape(p) - outline; }, {1.0f, 1.0f, 1.0f, 1.0f});
        Fill(shape, color);
    }

    // Output is four bytes per pixel, R, G, B, A, top row first, with straight alpha. The vector
    // is resized to fit, so its old contents do not matter.
    void Write(std::vector<std::uint8_t>& rgba) const {
        rgba.resize(pixels_.size() * 4);
        for (std::size_t i = 0; i < pixels_.size(); ++i) {
            const Vec4 p = pixels_[i];
            // Undoes the premultiplication. Nearly transparent pixels become black instead of
            // being divided by a value close to zero.
            const Vec3 straight = p.w > 1e-5f ? Vec3(p) / p.w : Vec3(0.0f);
            const Vec4 out{straight, p.w};
            for (std::size_t k = 0; k < 4; ++k)
                rgba[i * 4 + k] = static_cast<std::uint8_t>(
                    std::lround(std::clamp(out[static_cast<int>(k)], 0.0f, 1.0f) * 255.0f));
        }
    }

private:
    int size_;
    std::vector<Vec4> pixels_;
};

// Colours here are straight RGBA in 0..1; Fill does the multiplying by alpha.
const Vec4 kOrange{1.0f, 0.58f, 0.2f, 1.0f};
const Vec4 kInk{0.24f, 0.17f, 0.2f, 1.0f};
const Vec4 kGreen{0.35f, 0.78f, 0.32f, 1.0f};
const Vec4 kGold{1.0f, 0.8f, 0.18f, 1.0f};
const Vec4 kGrey{0.62f, 0.62f, 0.68f, 1.0f};
const Vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const Vec4 kPink{1.0f, 0.6f, 0.65f, 1.0f};
const Vec4 kFur{0.95f, 0.68f, 0.38f, 1.0f};

// A lean button: a big white disc with the arrow pointing the way the hamster leans.
void LeanButton(Painter& p, float direction) {
    p.Fill([](Vec2 q) { return Circle(q, {0.0f, -0.04f}, 0.9f); }, {0.0f, 0.0f, 0.0f, 0.3f}, 0.08f);
    p.Fill([](Vec2 q) { return Circle(q, {0.0f, 0.0f}, 0.9f); }, kWhite);
    p.Fill([](Vec2 q) { return Ring(q, {0.0f, 0.0f}, 0.8f, 0.04f); }, {1.0f, 0.85f, 0.6f, 1.0f});
    // The arrow is modelled pointing right and mirrored through x. The direction must be 1 or -1:
    // another size would stretch the shape and its distances.
    auto arrow = [direction](Vec2 q) {
        q.x *= direction;
        const float head = Polygon(q, {{0.55f, 0.0f}, {0.0f, 0.5f}, {0.0f, -0.5f}});
        const float shaft = Box(q, {-0.22f, 0.0f}, {0.3f, 0.17f}, 0.05f);
        // The shaft ends at x 0.08, inside the head that starts at 0, so the union has no gap.
        // Subtracting 0.03 grows the whole arrow and rounds its corners.
        return std::min(head, shaft) - 0.03f;
    };
    p.Fill(arrow, kOrange);
}

// A round hamster face for the splash and the menus.
void Face(Painter& p, int mood) {
    for (float side : {-1.0f, 1.0f}) {
        p.Fill([side](Vec2 q) { return Circle(q, {side * 0.62f, 0.62f}, 0.26f); }, kInk);
        p.Fill([side](Vec2 q) { return Circle(q, {side * 0.62f, 0.62f}, 0.2f); }, kFur);
        p.Fill([side](Vec2 q) { return Circle(q, {side * 0.62f, 0.62f}, 0.11f); }, kPink);
    }
    // Scaling q.y flattens the circle into an ellipse and moves its centre as well: 1.1 * y =
    // -0.05 ± 0.86 puts the head between about -0.83 and 0.74. The distances are slightly off as a
    // result, which only touches the softness of the edge.
    p.Fill([](Vec2 q) { return Circle(q * Vec2(1.0f, 1.1f), {0.0f, -0.05f}, 0.86f); }, kInk);
    p.Fill([](Vec2 q) { return Circle(q * Vec2(1.0f, 1.1f), {0.0f, -0.05f}, 0.8f); }, kFur);
    p.Fill(
        [](Vec2 q) {
            return Circle(q * Vec2(1.0f, 1.3f), {0.0f, -0.4f}, 0.55f);
        },
        {1.0f, 0.95f, 0.88f, 1.0f});
    // Eating puffs the cheeks out. Their alpha of 0.6 lets the fur and muzzle tint through, so
    // they must follow both.
    const float cheek = mood == 2 ? 0.34f : 0.2f;
    for (float side : {-1.0f, 1.0f})
        p.Fill(
            [side, cheek](Vec2 q) {
                return Circle(q, {side * 0.48f, -0.25f}, cheek);
            },
            {1.0f, 0.55f, 0.55f, 0.6f});
    for (float side : {-1.0f, 1.0f}) {
        // Only the eye on the picture's right closes; the other is drawn as usual.
        const bool wink = mood == 1 && side > 0.0f;
        if (wink) {
            p.Fill(
                [side](Vec2 q) {
                    return Capsule(q, {side * 0.2f, 0.08f}, {side * 0.44f, 0.1f}, 0.045f);
                },
                kInk);
        } else {
            const float r = mood == 3 ? 0.15f : 0.12f;
            p.Fill([side, r](Vec2 q) { return Circle(q, {side * 0.32f, 0.08f}, r); }, kInk);
            // The glint is offset towards the nose in both eyes, and upwards.
            p.Fill([side](Vec2 q) { return Circle(q, {side * 0.28f, 0.13f}, 0.04f); }, kWhite);
        }
    }
    p.Fill(
        [](Vec2 q) {
            return Circle(q * Vec2(1.0f, 1.4f), {0.0f, -0.2f}, 0.07f);
        },
        {0.9f, 0.45f, 0.5f, 1.0f});
    if (mood >= 4) {
        // Sad (4) and teary (5): brows raised in the middle, a frown, and for the teary one a drop
        // running from each eye.
        for (float side : {-1.0f, 1.0f})
            p.Fill(
                [side](Vec2 q) {
                    return Capsule(q, {side * 0.18f, 0.36f}, {side * 0.44f, 0.27f}, 0.035f);
                },
                kInk);
        // A mouth is a ring cut by a horizontal line. Here only the part above y -0.45 stays, an
        // arch and so a frown; the smile in the last branch keeps the part below -0.27 of its own
        // ring.
        p.Fill([](Vec2 q) { return std::max(Ring(q, {0.0f, -0.56f}, 0.17f, 0.035f), -(q.y + 0.45f)); }, kInk);
        if (mood == 5)
            for (float side : {-1.0f, 1.0f}) {
                const Vec4 tear{0.45f, 0.75f, 1.0f, 1.0f};
                p.Fill(
                    [side](Vec2 q) {
                        return Capsule(q, {side * 0.36f, -0.04f}, {side * 0.4f, -0.22f}, 0.045f);
                    },
                    tear);
                // A disc at the lower end of the streak turns it into a drop.
                p.Fill([side](Vec2 q) { return Circle(q, {side * 0.4f, -0.25f}, 0.075f); }, tear);
            }
    } else if (mood == 3)
        p.Fill([](Vec2 q) { return Circle(q, {0.0f, -0.45f}, 0.1f); }, kInk);
    else if (mood == 2)
        p.Fill([](Vec2 q) { return Circle(q, {0.0f, -0.42f}, 0.13f); }, {0.3f, 0.75f, 0.3f, 1.0f});
    else
        p.Fill([](Vec2 q) { return std::max(Ring(q, {0.0f, -0.25f}, 0.16f, 0.035f), q.y + 0.27f); }, kInk);
}

// The outer radius swings with the angle, giving eight teeth. Multiplying the cosine by 3 before
// clamping flattens the tops and the gaps, so the radius stays at 0.76 or 0.48 for most of the
// turn with short slopes between.
float GearShape(Vec2 q) {
    const float a = std::atan2(q.y, q.x);
    const float teeth = 0.62f + 0.14f * std::clamp(std::cos(a * 8.0f) * 3.0f, -1.0f, 1.0f);
    return std::max(glm::length(q) - teeth, -Circle(q, {0.0f, 0.0f}, 0.25f));
}

float Speaker(Vec2 q) {
    return std::min(Box(q, {-0.45f, 0.0f}, {0.15f, 0.2f}, 0.03f),
                    Polygon(q, {{-0.45f, 0.2f}, {-0.05f, 0.55f}, {-0.05f, -0.55f}, {-0.45f, -0.2f}}));
}

float Tick(Vec2 q) {
    return std::min(Capsule(q, {-0.45f, 0.0f}, {-0.12f, -0.35f}, 0.12f),
                    Capsule(q, {-0.12f, -0.35f}, {0.5f, 0.4f}, 0.12f));
}

// The shackle is a ring kept only above y 0.1. The body's top edge is at 0.13, so the cut ends are
// hidden inside it.
float Padlock(Vec2 q) {
    return std::min(Box(q, {0.0f, -0.2f}, {0.42f, 0.33f}, 0.08f),
                    std::max(Ring(q, {0.0f, 0.18f}, 0.27f, 0.08f), -q.y + 0.1f));
}

float Cross(Vec2 q) {
    return std::min(Capsule(q, {-0.4f, -0.4f}, {0.4f, 0.4f}, 0.12f),
                    Capsule(q, {-0.4f, 0.4f}, {0.4f, -0.4f}, 0.12f));
}

float RetryArrow(Vec2 q) {
    const float a = std::atan2(q.y, q.x);
    // Between 0.9 and 1.9 radians, roughly 52 to 109 degrees, the value is forced to at least 1,
    // which opens a gap at the top for the arrow head. It stays outside even after Sticker
    // subtracts its outline. The -1 elsewhere leaves the ring's distance as it is.
    const float arc = std::max(Ring(q, {0.0f, 0.0f}, 0.5f, 0.12f), (a > 0.9f && a < 1.9f) ? 1.0f : -1.0f);
    const float head = Polygon(q, {{0.05f, 0.82f}, {0.05f, 0.18f}, {0.45f, 0.5f}});
    return std::min(arc, head);
}

// Roof and walls are joined first and the door is cut out last. The door reaches down to -0.69,
// just past the wall's bottom at -0.68, so it is open at the floor.
float House(Vec2 q) {
    return std::max(std::min(Polygon(q, {{0.0f, 0.65f}, {0.65f, 0.05f}, {-0.65f, 0.05f}}),
                             Box(q, {0.0f, -0.3f}, {0.45f, 0.38f}, 0.03f)),
                    -Box(q, {0.0f, -0.45f}, {0.13f, 0.24f}, 0.05f));
}

float Play(Vec2 q) {
    return Polygon(q, {{-0.35f, 0.55f}, {0.55f, 0.0f}, {-0.35f, -0.55f}}) - 0.06f;
}

// The cup is a disc cut flat at y 0.55. The stem's top at -0.1 reaches into the disc, whose lowest
// point is -0.15, so the parts join.
float Trophy(Vec2 q) {
    const float cup = std::max(Circle(q, {0.0f, 0.35f}, 0.5f), q.y - 0.55f);
    const float handles = std::min(Ring(q, {-0.5f, 0.3f}, 0.17f, 0.06f), Ring(q, {0.5f, 0.3f}, 0.17f, 0.06f));
    return std::min(
        {cup, handles, Box(q, {0.0f, -0.3f}, {0.08f, 0.2f}), Box(q, {0.0f, -0.6f}, {0.35f, 0.1f}, 0.04f)});
}

float CrownIcon(Vec2 q) {
    return Polygon(q, {{-0.7f, -0.45f},
                       {0.7f, -0.45f},
                       {0.8f, 0.45f},
                       {0.4f, 0.05f},
                       {0.0f, 0.6f},
                       {-0.4f, 0.05f},
                       {-0.8f, 0.45f}}) -
           0.04f;
}

float Shirt(Vec2 q) {
    return Polygon(q, {{-0.3f, 0.6f},
                       {-0.1f, 0.5f},
                       {0.1f, 0.5f},
                       {0.3f, 0.6f},
                       {0.75f, 0.3f},
                       {0.55f, 0.0f},
                       {0.4f, 0.1f},
                       {0.4f, -0.6f},
                       {-0.4f, -0.6f},
                       {-0.4f, 0.1f},
                       {-0.55f, 0.0f},
                       {-0.75f, 0.3f}}) -
           0.03f;
}

float Hand(Vec2 q) {
    // A pointing hand pressing down: the index finger up, the fist below it.
    return std::min({Capsule(q, {0.0f, 0.05f}, {0.0f, 0.62f}, 0.13f),
                     Box(q, {0.1f, -0.35f}, {0.33f, 0.3f}, 0.15f),
                     Capsule(q, {-0.3f, -0.05f}, {-0.45f, 0.15f}, 0.11f)});
}

float Phone(Vec2 q) {
    return std::max(Box(q, {0.0f, 0.0f}, {0.3f, 0.55f}, 0.1f), -Box(q, {0.0f, 0.05f}, {0.2f, 0.38f}));
}

// Folding x onto its absolute value means only the right half is described. The polygon's edge
// lies on the axis and gives 0 there; the extra 0.02 puts the axis inside, so at size 256 it is
// fully covered and no seam shows.
float Heart(Vec2 q) {
    q.x = std::abs(q.x);
    return std::min(Circle(q, {0.28f, 0.2f}, 0.33f),
                    Polygon(q, {{0.0f, -0.62f}, {0.56f, 0.02f}, {0.0f, 0.3f}})) -
           0.02f;
}

// The overlap of two discs is a lens with its tips on the rising diagonal, at about (0.44, 0.44)
// and (-0.44, -0.44).
float Leaf(Vec2 q) {
    return std::max(Circle(q, {0.3f, -0.3f}, 0.75f), Circle(q, {-0.3f, 0.3f}, 0.75f));
}

using PictureFn = std::function<void(Painter&)>;

// The transparent comparator std::less<> lets callers look up a string_view without building a
// string. Adding an entry is enough to make an id paintable and listed by KnownSpriteIds.
const std::map<std::string, PictureFn, std::less<>>& Pictures() {
    static const std::map<std::string, PictureFn, std::less<>> pictures{
        {ids::kSpriteButtonLeft, [](Painter& p) { LeanButton(p, -1.0f); }},
        {ids::kSpriteButtonRight, [](Painter& p) { LeanButton(p, 1.0f); }},
        {"face_happy", [](Painter& p) { Face(p, 0); }},
        {"face_wink", [](Painter& p) { Face(p, 1); }},
        {"face_eating", [](Painter& p) { Face(p, 2); }},
        {"face_surprised", [](Painter& p) { Face(p, 3); }},
        {"face_sad", [](Painter& p) { Face(p, 4); }},
        {"face_teary", [](Painter& p) { Face(p, 5); }},
        {"coin",
         [](Painter& p) {
             p.Fill(
                 [](Vec2 q) {
                     return Circle(q, {0.0f, -0.05f}, 0.88f);
                 },
                 {0.0f, 0.0f, 0.0f, 0.25f}, 0.06f);
             p.Fill([](Vec2 q) { return Circle(q, {0.0f, 0.0f}, 0.88f); }, {0.85f, 0.55f, 0.1f, 1.0f});
             p.Fill([](Vec2 q) { return Circle(q, {0.0f, 0.04f}, 0.78f); }, kGold);
             p.Fill([](Vec2 q) { return Ring(q, {0.0f, 0.04f}, 0.6f, 0.04f); }, {0.9f, 0.62f, 0.12f, 1.0f});
             // The points are computed once and captured by value, so the sines and cosines are
             // not repeated for each pixel.
             const auto star = StarPoints({0.0f, 0.04f}, 0.4f, 0.18f);
             p.Fill([star](Vec2 q) { return Polygon(q, star); }, {1.0f, 0.95f, 0.6f, 1.0f});
         }},
        {"star",
         [](Painter& p) {
             const auto star = StarPoints({0.0f, -0.05f}, 0.85f, 0.4f);
             p.Sticker([star](Vec2 q) { return Polygon(q, star) + 0.0f; }, kGold, 0.05f);
         }},
        {"star_empty",
         [](Painter& p) {
             const auto star = StarPoints({0.0f, -0.05f}, 0.85f, 0.4f);
             p.Sticker([star](Vec2 q) { return Polygon(q, star); }, {0.75f, 0.75f, 0.8f, 1.0f}, 0.05f);
         }},
        {"gear", [](Painter& p) { p.Sticker(GearShape, kGrey); }},
        {"sound_on",
         [](Painter& p) {
             p.Sticker(
                 [](Vec2 q) {
                     // The two rings are cut to a wedge opening to the right, x > 0.1 + 0.9 * |y|,
                     // which leaves two arcs beside the speaker.
                     const float waves = std::max(std::min(Ring(q, {-0.05f, 0.0f}, 0.35f, 0.06f),
                                                           Ring(q, {-0.05f, 0.0f}, 0.6f, 0.06f)),
                                                  -q.x + 0.1f + std::abs(q.y) * 0.9f);
                     return std::min(Speaker(q), waves);
                 },
                 kOrange);
         }},
        {"sound_off",
         [](Painter& p) {
             // Multiplying the input by 2.2 shrinks the cross by that factor; dividing the result
             // brings the distance back to picture units, so the outline and the soft edge are as
             // wide as on the speaker.
             p.Sticker(
                 [](Vec2 q) { return std::min(Speaker(q), Cross((q - Vec2(0.45f, 0.0f)) * 2.2f) / 2.2f); },
                 kGrey);
         }},
        {"vibration_on",
         [](Painter& p) {
             p.Sticker(
                 [](Vec2 q) {
                     const float shake = std::min(Capsule(q, {-0.55f, 0.25f}, {-0.55f, -0.25f}, 0.05f),
                                                  Capsule(q, {0.55f, 0.25f}, {0.55f, -0.25f}, 0.05f));
                     return std::min(Phone(q), shake);
                 },
                 kOrange);
         }},
        {"vibration_off", [](Painter& p) { p.Sticker(Phone, kGrey); }},
        {"check", [](Painter& p) { p.Sticker(Tick, kGreen); }},
        {"cross",
         [](Painter& p) {
             p.Sticker(Cross, {0.9f, 0.3f, 0.3f, 1.0f});
         }},
        {"lock", [](Painter& p) { p.Sticker(Padlock, kGrey); }},
        {"retry", [](Painter& p) { p.Sticker(RetryArrow, kOrange); }},
        {"home", [](Painter& p) { p.Sticker(House, kOrange); }},
        {"next", [](Painter& p) { p.Sticker(Play, kGreen); }},
        {"play", [](Painter& p) { p.Sticker(Play, kGreen); }},
        {"trophy", [](Painter& p) { p.Sticker(Trophy, kGold); }},
        {"crown", [](Painter& p) { p.Sticker(CrownIcon, kGold); }},
        {"shirt",
         [](Painter& p) {
             p.Sticker(Shirt, {0.35f, 0.55f, 0.95f, 1.0f});
         }},
        {"hand_tap",
         [](Painter& p) {
             // The tap ring is centred on the fingertip at (0, 0.62) and painted first, so the
             // hand lies over it.
             p.Fill([](Vec2 q) { return Ring(q, {0.0f, 0.62f}, 0.3f, 0.04f); }, {1.0f, 1.0f, 1.0f, 0.8f});
             p.Sticker(Hand, {1.0f, 0.85f, 0.7f, 1.0f}, 0.05f);
         }},
        {"heart",
         [](Painter& p) {
             p.Sticker(Heart, {0.95f, 0.35f, 0.45f, 1.0f});
         }},
        {"leaf", [](Painter& p) { p.Sticker(Leaf, kGreen); }},
        {"arrow_left",
         [](Painter& p) {
             p.Sticker(
                 [](Vec2 q) {
                     return Polygon(q, {{-0.6f, 0.0f}, {0.3f, 0.6f}, {0.3f, -0.6f}}) - 0.05f;
                 },
                 kOrange);
         }},
        {"arrow_right",
         [](Painter& p) {
             p.Sticker(
                 [](Vec2 q) {
                     return Polygon(q, {{0.6f, 0.0f}, {-0.3f, -0.6f}, {-0.3f, 0.6f}}) - 0.05f;
                 },
                 kOrange);
         }},
        {"level_complete",
         [](Painter& p) {
             p.Sticker([](Vec2 q) { return Circle(q, {0.0f, 0.0f}, 0.78f); }, kGreen);
             // The mark is a plain Fill, with no border or shadow of its own, over the badge disc.
             // Scaling works as for the cross in sound_off: 1.6 in, 1.6 out.
             p.Fill([](Vec2 q) { return Tick(q * 1.6f) / 1.6f; }, kWhite);
         }},
        {"level_inprogress",
         [](Painter& p) {
             p.Sticker([](Vec2 q) { return Circle(q, {0.0f, 0.0f}, 0.78f); }, kOrange);
             p.Fill([](Vec2 q) { return Play(q * 1.7f) / 1.7f; }, kWhite);
         }},
        {"level_locked",
         [](Painter& p) {
             p.Sticker([](Vec2 q) { return Circle(q, {0.0f, 0.0f}, 0.78f); }, kGrey);
             p.Fill([](Vec2 q) { return Padlock(q * 1.8f) / 1.8f; }, kWhite);
         }},
        {"hamster", [](Painter& p) { Face(p, 0); }},
        {ids::kSpriteYouTag,
         [](Painter& p) {
             p.Sticker(
                 [](Vec2 q) {
                     // The label spans y -0.22 to 0.78 and the pointer starts at -0.15, so the two
                     // overlap and share one outline.
                     const float label = Box(q, {0.0f, 0.28f}, {0.82f, 0.5f}, 0.3f);
                     const float point =
                         Polygon(q, {{-0.32f, -0.15f}, {0.32f, -0.15f}, {0.0f, -0.78f}}) - 0.04f;
                     return std::min(label, point);
                 },
                 kGold, 0.07f);
         }},
        {ids::kSpriteYouTagUp,
         [](Painter& p) {
             p.Sticker(
                 [](Vec2 q) {
                     // The same tag upside down: the label's centre moves to y -0.28, so anything
                     // laid over the label has to move with it.
                     const float label = Box(q, {0.0f, -0.28f}, {0.82f, 0.5f}, 0.3f);
                     const float point = Polygon(q, {{-0.32f, 0.15f}, {0.0f, 0.78f}, {0.32f, 0.15f}}) - 0.04f;
                     return std::min(label, point);
                 },
                 kGold, 0.07f);
         }},
    };
    return pictures;
}

// What DescribeSprite copies into SpriteInfo for ids that have no painted picture.
struct Shape {
    SpriteShape shape;
    float radius;
};

const std::map<std::string, Shape, std::less<>>& Shapes() {
    static const std::map<std::string, Shape, std::less<>> shapes{
        {ids::kSpriteSolid, {SpriteShape::Solid, 0.0f}},
        {ids::kSpriteCircle, {SpriteShape::Circle, 0.0f}},
        {ids::kSpritePanel, {SpriteShape::RoundedRect, 0.2f}},
        {"rounded_rect", {SpriteShape::RoundedRect, 0.2f}},
        {"panel_soft", {SpriteShape::RoundedRect, 0.1f}},
        {"pill", {SpriteShape::RoundedRect, 0.5f}},
        {"bar", {SpriteShape::RoundedRect, 0.5f}},
    };
    return shapes;
}

// Big enough for the largest on-screen use (the lean buttons fill a third of the screen's width).
constexpr int kPictureSize = 256;

}  // namespace

// The output is written in every case: an unknown id resets it to a default SpriteInfo and returns
// false. Shapes are checked first, so an id present in both tables would count as a shape.
bool DescribeSprite(std::string_view id, SpriteInfo& out) {
    if (const auto it = Shapes().find(id); it != Shapes().end()) {
        out = SpriteInfo{it->second.shape, it->second.radius, 0};
        return true;
    }
    if (Pictures().count(id) != 0) {
        // Only painted pictures report a pixel size; shapes leave it at 0.
        out = SpriteInfo{SpriteShape::Picture, 0.0f, kPictureSize};
        return true;
    }
    out = SpriteInfo{};
    return false;
}

// Works for picture ids only. A shape id, an unknown id or a size below 1 returns false and leaves
// rgba untouched. Any positive size will do, since the pictures are defined in the unit square.
bool PaintSprite(std::string_view id, int size, std::vector<std::uint8_t>& rgba) {
    const auto it = Pictures().find(id);
    if (it == Pictures().end() || size <= 0) return false;
    Painter painter(size);
    it->second(painter);
    painter.Write(rgba);
    return true;
}

// Shapes come first, then pictures, each group in the sorted order of its map. The list is built
// on the first call and the same reference is returned after that.
const std::vector<std::string>& KnownSpriteIds() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        for (const auto& [id, shape] : Shapes()) v.push_back(id);
        for (const auto& [id, fn] : Pictures()) v.push_back(id);
        return v;
    }();
    return all;
}

}  // namespace munch
