#include "content/Meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <map>

#include "content/ContentIds.h"
#include "content/RaceLayout.h"

namespace munch {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTau = 2.0f * kPi;

// The hamster's body, in its mesh's units: the mesh faces +z and stands on y = 0. Everything that
// sits on the body (cheeks, garments, hats) is built against this one ellipsoid, so it fits.
constexpr Vec3 kBodyCenter{0.0f, 0.47f, 0.0f};
constexpr Vec3 kBodyRadii{0.44f, 0.47f, 0.42f};
// Where the template mounts the hats on the body (their object's local position).
constexpr Vec3 kHatMount{0.0f, 0.95f, 0.05f};
// The vine template stands a unit stem on its side and stretches it to this size.
constexpr Vec3 kStemScale{0.12f, layout::kStemLength, 0.12f};
constexpr float kStemDrop = 0.15f;  // the stem runs this far below the leaves

struct Paint {
    Vec3 color{1.0f};
    float tint = 1.0f;
    int slot = 0;
    float gloss = 0.0f;
};

Paint Fixed(Vec3 color, float gloss = 0.0f) {
    return Paint{color, 0.0f, 0, gloss};
}
Paint Tinted(int slot, Vec3 shade = Vec3(1.0f), float gloss = 0.0f) {
    return Paint{shade, 1.0f, slot, gloss};
}
Paint Shaded(Paint p, float factor) {
    p.color *= factor;
    return p;
}

Vec3 Ellipsoid(Vec3 center, Vec3 radii, Vec3 unit) {
    return center + radii * unit;
}
Vec3 EllipsoidNormal(Vec3 radii, Vec3 unit) {
    return glm::normalize(unit / radii);
}
Vec3 UnitFromAngles(float theta, float phi) {
    // theta 0 at the bottom pole, pi at the top; phi 0 along +x, pi/2 along +z (the front).
    return {std::sin(theta) * std::cos(phi), -std::cos(theta), std::sin(theta) * std::sin(phi)};
}

// Appends primitives to a mesh, each placed by the current transform.
class Builder {
public:
    explicit Builder(MeshData& mesh, float detail = 1.0f) : detail_(detail), m_(mesh) {}

    Mat4 xf{1.0f};

    // A count of segments for the detail the mesh is built at: all of them at full detail, fewer for
    // the distant version, kept a multiple of `step` (4 keeps the front, back and side meridians, 2
    // the equator) and at least `least`.
    int Segments(int n, int step = 1, int least = 3) const {
        if (detail_ >= 1.0f) return n;
        const int scaled =
            static_cast<int>(std::lround(static_cast<float>(n) * detail_ / static_cast<float>(step))) * step;
        return std::max(scaled, least);
    }

    uint32_t Vertex(Vec3 p, Vec3 n, const Paint& paint) {
        MeshVertex v;
        v.position = Vec3(xf * Vec4(p, 1.0f));
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(xf)));
        const Vec3 tn = normalMatrix * n;
        v.normal = glm::length(tn) > 1e-8f ? glm::normalize(tn) : Vec3(0.0f, 1.0f, 0.0f);
        v.color = glm::clamp(paint.color, Vec3(0.0f), Vec3(1.0f));
        v.tint = paint.tint;
        v.slot = paint.slot;
        v.gloss = paint.gloss;
        m_.vertices.push_back(v);
        return static_cast<uint32_t>(m_.vertices.size() - 1);
    }
    void Tri(uint32_t a, uint32_t b, uint32_t c) { m_.indices.insert(m_.indices.end(), {a, b, c}); }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    uint32_t next() const { return static_cast<uint32_t>(m_.vertices.size()); }

    // A grid of rows × cols quads whose vertices a function places; returns the first vertex.
    uint32_t Grid(int rows, int cols,
                  const std::function<void(float u, float v, Vec3& p, Vec3& n, Paint& paint)>& at) {
        const uint32_t first = next();
        for (int i = 0; i <= rows; ++i)
            for (int j = 0; j <= cols; ++j) {
                Vec3 p, n;
                Paint paint;
                at(static_cast<float>(i) / static_cast<float>(rows),
                   static_cast<float>(j) / static_cast<float>(cols), p, n, paint);
                Vertex(p, n, paint);
            }
        const auto stride = static_cast<uint32_t>(cols + 1);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const uint32_t a = first + static_cast<uint32_t>(i) * stride + static_cast<uint32_t>(j);
                Quad(a, a + 1, a + stride + 1, a + stride);
            }
        return first;
    }

    // A whole ellipsoid, optionally painted per direction.
    uint32_t Ellipsoid(Vec3 center, Vec3 radii, const Paint& paint, int slices = 24, int stacks = 16,
                       const std::function<Paint(Vec3 unit)>& painter = {}) {
        return Grid(Segments(stacks, 2, 2), Segments(slices, 4, 4),
                    [&](float u, float v, Vec3& p, Vec3& n, Paint& out) {
                        const Vec3 unit = UnitFromAngles(u * kPi, v * kTau);
                        p = munch::Ellipsoid(center, radii, unit);
                        n = EllipsoidNormal(radii, unit);
                        out = painter ? painter(unit) : paint;
                    });
    }

    // A band of the ellipsoid between two heights that may change around it (garments on the body).
    // `offset` pushes the surface out along its normal; t runs 0 at the bottom edge to 1 at the top.
    void Band(Vec3 center, Vec3 radii, const std::function<float(float phi)>& bottom,
              const std::function<float(float phi)>& top,
              const std::function<float(float t, float phi)>& offset,
              const std::function<Paint(float t, float phi)>& painter, float phi0 = 0.0f, float phi1 = kTau,
              int rows = 12, int cols = 24) {
        Grid(Segments(rows, 1, 2), Segments(cols, 4, 4),
             [&](float u, float v, Vec3& p, Vec3& n, Paint& paint) {
                 const float phi = phi0 + (phi1 - phi0) * v;
                 const float y = bottom(phi) + (top(phi) - bottom(phi)) * u;
                 const float cy = std::clamp((y - center.y) / radii.y, -0.999f, 0.999f);
                 const float theta = std::acos(-cy);
                 const Vec3 unit = UnitFromAngles(theta, phi);
                 n = EllipsoidNormal(radii, unit);
                 p = munch::Ellipsoid(center, radii, unit) + n * offset(u, phi);
                 paint = painter(u, phi);
             });
    }

    // A surface of revolution about y from (radius, height) points; sx and sz stretch it across.
    void Lathe(const std::vector<Vec2>& profile, const std::function<Paint(float t, float phi)>& painter,
               float sx = 1.0f, float sz = 1.0f, int segments = 32) {
        const int rows = static_cast<int>(profile.size()) - 1;
        Grid(rows, segments, [&](float u, float v, Vec3& p, Vec3& n, Paint& paint) {
            const int i = static_cast<int>(std::lround(u * static_cast<float>(rows)));
            const Vec2 here = profile[static_cast<std::size_t>(i)];
            const Vec2 before = profile[static_cast<std::size_t>(std::max(i - 1, 0))];
            const Vec2 after = profile[static_cast<std::size_t>(std::min(i + 1, rows))];
            const Vec2 tangent = after - before;
            Vec2 outward{tangent.y, -tangent.x};
            if (glm::length(outward) < 1e-8f) outward = {0.0f, 1.0f};
            outward = glm::normalize(outward);
            const float phi = v * kTau;
            const float c = std::cos(phi), s = std::sin(phi);
            p = {here.x * c * sx, here.y, here.x * s * sz};
            n = glm::normalize(Vec3{outward.x * c / sx, outward.y, outward.x * s / sz});
            paint = painter(u, phi);
        });
    }

    // A tube along a path, its radius and paint varying along it.
    void Tube(const std::vector<Vec3>& path, const std::function<float(float t)>& radius,
              const std::function<Paint(float t)>& painter, int sides = 8) {
        const int rows = static_cast<int>(path.size()) - 1;
        Grid(rows, Segments(sides), [&](float u, float v, Vec3& p, Vec3& n, Paint& paint) {
            const int i = static_cast<int>(std::lround(u * static_cast<float>(rows)));
            const Vec3 here = path[static_cast<std::size_t>(i)];
            const Vec3 along = glm::normalize(path[static_cast<std::size_t>(std::min(i + 1, rows))] -
                                              path[static_cast<std::size_t>(std::max(i - 1, 0))]);
            const Vec3 helper = std::abs(along.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
            const Vec3 side = glm::normalize(glm::cross(along, helper));
            const Vec3 up = glm::cross(side, along);
            const float a = v * kTau;
            n = side * std::cos(a) + up * std::sin(a);
            p = here + n * radius(u);
            paint = painter(u);
        });
    }

    // A box with flat faces.
    void Box(Vec3 center, Vec3 half, const Paint& paint) {
        static const std::array<Vec3, 6> normals{Vec3(1, 0, 0),  Vec3(-1, 0, 0), Vec3(0, 1, 0),
                                                 Vec3(0, -1, 0), Vec3(0, 0, 1),  Vec3(0, 0, -1)};
        for (const Vec3& n : normals) {
            const Vec3 a = std::abs(n.x) > 0.5f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
            const Vec3 b = glm::cross(n, a);
            std::array<uint32_t, 4> idx{};
            const std::array<Vec2, 4> corners{Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1)};
            for (std::size_t k = 0; k < 4; ++k)
                idx[k] = Vertex(center + (n + a * corners[k].x + b * corners[k].y) * half, n, paint);
            Quad(idx[0], idx[1], idx[2], idx[3]);
        }
    }

    // A flat shape from an outline around its centre (star-shaped about it), lying in xz and lifted by
    // a height field; with a thickness it gets an underside and a rim.
    void Sheet(const std::vector<Vec2>& outline, const std::function<float(Vec2 at, float s)>& height,
               const std::function<Paint(Vec2 at, float s, float along)>& painter, float thickness = 0.0f,
               int rings = 6) {
        const int count = static_cast<int>(outline.size());
        Vec2 centre{0.0f};
        for (const Vec2& q : outline) centre += q;
        centre /= static_cast<float>(count);
        auto surface = [&](float s, int k, float lift) -> std::pair<Vec3, Vec3> {
            const Vec2 rim = outline[static_cast<std::size_t>(k % count)];
            const Vec2 at = centre + (rim - centre) * s;
            const float e = 0.004f;
            const float h = height(at, s);
            const float hx = height(at + Vec2(e, 0.0f), s) - height(at - Vec2(e, 0.0f), s);
            const float hz = height(at + Vec2(0.0f, e), s) - height(at - Vec2(0.0f, e), s);
            const Vec3 n = glm::normalize(Vec3(-hx / (2.0f * e), 1.0f, -hz / (2.0f * e)));
            return {Vec3(at.x, h, at.y) - n * lift, n};
        };
        const int rows = rings;
        auto layer = [&](float lift, float flip) {
            const uint32_t first = next();
            for (int i = 0; i <= rows; ++i) {
                const float s = static_cast<float>(i) / static_cast<float>(rows);
                for (int k = 0; k <= count; ++k) {
                    auto [p, n] = surface(std::max(s, 0.001f), k, lift);
                    const Vec2 at{p.x, p.z};
                    Vertex(p, n * flip, painter(at, s, static_cast<float>(k) / static_cast<float>(count)));
                }
            }
            const auto stride = static_cast<uint32_t>(count + 1);
            for (int i = 0; i < rows; ++i)
                for (int k = 0; k < count; ++k) {
                    const uint32_t a = first + static_cast<uint32_t>(i) * stride + static_cast<uint32_t>(k);
                    Quad(a, a + 1, a + stride + 1, a + stride);
                }
        };
        layer(0.0f, 1.0f);
        if (thickness <= 0.0f) return;
        layer(thickness, -1.0f);
        // The rim: flat quads between the outer rings of both layers.
        for (int k = 0; k < count; ++k) {
            const Vec3 a0 = surface(1.0f, k, 0.0f).first, b0 = surface(1.0f, k + 1, 0.0f).first;
            const Vec3 a1 = surface(1.0f, k, thickness).first, b1 = surface(1.0f, k + 1, thickness).first;
            const Vec3 edge = b0 - a0;
            Vec3 out = glm::cross(edge, a1 - a0);
            if (glm::dot(out, Vec3(a0.x - centre.x, 0.0f, a0.z - centre.y)) < 0.0f) out = -out;
            out = glm::length(out) > 1e-9f ? glm::normalize(out) : Vec3(1, 0, 0);
            const Vec2 at{a0.x, a0.z};
            const Paint paint =
                Shaded(painter(at, 1.0f, static_cast<float>(k) / static_cast<float>(count)), 0.8f);
            Quad(Vertex(a0, out, paint), Vertex(b0, out, paint), Vertex(b1, out, paint),
                 Vertex(a1, out, paint));
        }
    }

private:
    float detail_;
    MeshData& m_;
};

Mat4 Placement(Vec3 at, Vec3 eulerDegrees = Vec3(0.0f), Vec3 scale = Vec3(1.0f)) {
    Mat4 m = glm::translate(Mat4(1.0f), at);
    m = m * glm::mat4_cast(EulerToQuat(eulerDegrees));
    return glm::scale(m, scale);
}

// A cheap, stable hash in [0, 1) for colour speckle.
float Hash(float x, float y) {
    const float h = std::sin(x * 127.1f + y * 311.7f) * 43758.5453f;
    return h - std::floor(h);
}

// ---- The hamster ----

void BuildHamsterBody(MeshData& mesh, float detail) {
    Builder b(mesh, detail);
    // Slot 0: the fur of the back and head; slot 2: the pale belly; slot 1: paws and feet.
    // The race and the admiration shot see the hamster from behind, so the back carries the detail:
    // its fur is a shade paler than the flanks, with a darker stripe from the shoulders over the
    // crown, and its normals lean up a little like fluffed fur, so the back catches the sky instead
    // of sinking into one dark brown ball.
    // All the way round at every detail: the stripe down the back is as narrow as a column.
    b.Grid(b.Segments(16, 2, 2), 24, [](float u, float v, Vec3& p, Vec3& n, Paint& paint) {
        const Vec3 unit = UnitFromAngles(u * kPi, v * kTau);
        p = munch::Ellipsoid(kBodyCenter, kBodyRadii, unit);
        const float back = glm::smoothstep(0.0f, 0.6f, -unit.z);
        n = glm::normalize(EllipsoidNormal(kBodyRadii, unit) + Vec3(0.0f, 0.45f * back, 0.0f));
        const float streak =
            0.95f + 0.05f * Hash(std::floor(std::atan2(unit.z, unit.x) * 14.0f), std::floor(unit.y * 5.0f));
        const float stripe = (1.0f - glm::smoothstep(0.06f, 0.13f, std::abs(unit.x))) *
                             glm::smoothstep(0.05f, 0.35f, unit.y) * glm::smoothstep(-0.3f, 0.2f, -unit.z);
        // Tint below 1 washes the fur towards white.
        paint = Paint{Vec3(streak * (1.0f - 0.28f * stripe)), 1.0f - 0.14f * back * (1.0f - stripe), 0, 0.0f};
    });
    b.Ellipsoid({0.0f, 0.33f, 0.1f}, {0.34f, 0.29f, 0.3f}, Paint{Vec3(1.0f), 0.35f, 2, 0.0f}, 16, 10);
    // Muzzle and chin: the white face patch that the nose and eyes sit above.
    b.Ellipsoid({0.0f, 0.55f, 0.35f}, {0.16f, 0.1f, 0.1f}, Paint{Vec3(1.0f), 0.2f, 2, 0.0f}, 14, 8);
    b.Ellipsoid({0.0f, 0.61f, 0.445f}, {0.04f, 0.03f, 0.03f}, Fixed({0.93f, 0.48f, 0.56f}, 0.5f), 8, 6);
    // A tiny mouth line under the nose.
    for (float side : {-1.0f, 1.0f})
        b.Tube(
            {{0.0f, 0.575f, 0.448f}, {side * 0.025f, 0.56f, 0.442f}, {side * 0.045f, 0.568f, 0.432f}},
            [](float) { return 0.006f; },
            [](float) {
                return Fixed({0.35f, 0.2f, 0.18f});
            },
            4);
    for (float side : {-1.0f, 1.0f}) {
        // Eyes: glossy black with a highlight, set into the face a little above the cheeks.
        b.Ellipsoid({side * 0.15f, 0.7f, 0.33f}, {0.058f, 0.064f, 0.05f}, Fixed({0.05f, 0.04f, 0.05f}, 1.0f),
                    10, 8);
        b.Ellipsoid({side * 0.15f + 0.018f, 0.725f, 0.378f}, Vec3(0.017f), Fixed(Vec3(1.0f), 1.0f), 6, 4);
        // Ears: a fur shell with a pink inside, turned out from the head.
        b.xf = Placement({side * 0.25f, 0.86f, -0.01f}, {-10.0f, side * -20.0f, side * -25.0f});
        // The shell's back is darker than the head, so the ears stand out on it from behind.
        b.Ellipsoid(Vec3(0.0f), {0.1f, 0.1f, 0.04f}, Tinted(0), 10, 6,
                    [](Vec3 u) { return Tinted(0, Vec3(u.z < 0.0f ? 0.7f : 0.92f)); });
        b.Ellipsoid({0.0f, 0.005f, 0.022f}, {0.068f, 0.07f, 0.022f}, Fixed({0.96f, 0.66f, 0.7f}), 8, 6);
        b.xf = Mat4(1.0f);
        // Front paws held against the belly, feet peeking out at the bottom.
        b.Ellipsoid({side * 0.15f, 0.3f, 0.41f}, {0.075f, 0.06f, 0.07f}, Tinted(1, Vec3(1.0f)), 8, 6);
        b.Ellipsoid({side * 0.2f, 0.035f, 0.3f}, {0.09f, 0.045f, 0.12f}, Tinted(1, Vec3(1.0f)), 10, 6);
        b.Ellipsoid({side * 0.2f, 0.05f, 0.41f}, {0.05f, 0.025f, 0.02f}, Fixed({0.95f, 0.7f, 0.72f}), 6, 4);
    }
    // A stubby cream tail low on the rump.
    b.Ellipsoid({0.0f, 0.2f, -0.36f}, {0.07f, 0.065f, 0.06f}, Paint{Vec3(1.0f), 0.55f, 2, 0.0f}, 8, 6);
    mesh.shadowRadius = 0.5f;
}

void BuildHamsterCheeks(MeshData& mesh, float detail) {
    Builder b(mesh, detail);
    // Blend shape 0 blows each cheek from a blush on the face into a round pouch bulging out sideways:
    // the same directions on a bigger, further-out ellipsoid, so the surface stays smooth in between.
    std::vector<Vec3> puff;
    for (float side : {-1.0f, 1.0f}) {
        const Vec3 c0{side * 0.23f, -0.02f, 0.09f}, r0{0.1f, 0.085f, 0.08f};
        const Vec3 c1{side * 0.33f, -0.06f, 0.08f}, r1{0.22f, 0.19f, 0.2f};
        const uint32_t first = b.next();
        b.Ellipsoid(c0, r0, Tinted(0), 14, 10,
                    [](Vec3 u) { return Tinted(0, Vec3(0.9f + 0.1f * std::max(u.z, 0.0f))); });
        for (uint32_t i = first; i < b.next(); ++i) {
            const Vec3 unit = (mesh.vertices[i].position - c0) / r0;
            puff.push_back(munch::Ellipsoid(c1, r1, unit) - mesh.vertices[i].position);
        }
    }
    mesh.blendShapes.push_back(std::move(puff));
}

// Garments are bands on the body's ellipsoid made a little bigger, cut lower at the front so the face
// stays free.
constexpr float kClothScale = 1.07f;
Vec3 ClothRadii() {
    return kBodyRadii * kClothScale;
}
float FrontWeight(float phi) {
    return std::max(0.0f, std::sin(phi));
}  // 1 at the front (+z)
float Around(float phi, float towards) {
    float d = std::fmod(std::abs(phi - towards), kTau);
    return std::min(d, kTau - d);
}

// Closes the gap between a garment's edge and the body under it, so no one looks into the garment.
void Lip(Builder& b, const std::function<float(float phi)>& edge, const Paint& paint, float phi0 = 0.0f,
         float phi1 = kTau) {
    b.Grid(2, b.Segments(24, 4, 4), [&](float u, float v, Vec3& p, Vec3& n, Paint& out) {
        const float phi = phi0 + (phi1 - phi0) * v;
        const float y = edge(phi);
        const float scale = kClothScale + (0.98f - kClothScale) * u;
        const Vec3 radii = kBodyRadii * scale;
        const float cy = std::clamp((y - kBodyCenter.y) / radii.y, -0.999f, 0.999f);
        const Vec3 unit = UnitFromAngles(std::acos(-cy), phi);
        p = munch::Ellipsoid(kBodyCenter, radii, unit);
        n = glm::normalize(EllipsoidNormal(radii, unit) + Vec3(0.0f, 1.5f, 0.0f));
        out = paint;
    });
}

void Overalls(Builder& b) {
    const Vec3 r = ClothRadii();
    b.Band(
        kBodyCenter, r, [](float) { return 0.02f; }, [](float) { return 0.36f; },
        [](float t, float) { return t < 0.1f ? 0.006f : 0.0f; },
        [](float t, float phi) {
            // Denim: a faint weave and darker seams down the sides.
            const float seam = Around(phi, 0.0f) < 0.05f || Around(phi, kPi) < 0.05f ? 0.75f : 1.0f;
            return Tinted(0, Vec3(seam * (0.94f + 0.06f * Hash(t * 20.0f, phi * 10.0f))));
        });
    Lip(
        b, [](float) { return 0.36f; }, Tinted(0, Vec3(0.8f)));
    // The bib over the belly and the straps over the shoulders to the back.
    const float half = 0.55f;
    b.Band(
        kBodyCenter, r, [](float) { return 0.34f; }, [](float) { return 0.52f; },
        [](float, float) { return 0.004f; }, [](float, float) { return Tinted(0); }, kPi / 2 - half,
        kPi / 2 + half, 6, 12);
    Lip(
        b, [](float) { return 0.52f; }, Tinted(0, Vec3(0.8f)), kPi / 2 - half, kPi / 2 + half);
    for (float side : {-1.0f, 1.0f}) {
        std::vector<Vec3> strap;
        // Up from the bib's corner, over the shoulder on this side, down to the back of the waist.
        const float phiFront = kPi / 2 - side * (half - 0.12f);
        const float phiBack = side < 0.0f ? 1.5f * kPi - 0.4f : -0.5f * kPi + 0.4f;
        for (int i = 0; i <= 12; ++i) {
            const float t = static_cast<float>(i) / 12.0f;
            const float phi = phiFront + (phiBack - phiFront) * t;
            const float y = 0.5f + std::sin(t * kPi) * 0.3f - t * 0.14f;
            const float cy = std::clamp((y - kBodyCenter.y) / r.y, -0.999f, 0.999f);
            const Vec3 unit = UnitFromAngles(std::acos(-cy), phi);
            strap.push_back(munch::Ellipsoid(kBodyCenter, r, unit) + EllipsoidNormal(r, unit) * 0.008f);
        }
        b.Tube(
            strap, [](float) { return 0.022f; }, [](float) { return Tinted(0, Vec3(0.85f)); }, 6);
        // Brass buttons where the straps meet the bib.
        const float phi = kPi / 2 - side * (half - 0.12f);
        const float cy = (0.49f - kBodyCenter.y) / r.y;
        const Vec3 unit = UnitFromAngles(std::acos(-cy), phi);
        b.Ellipsoid(munch::Ellipsoid(kBodyCenter, r, unit) + EllipsoidNormal(r, unit) * 0.012f, Vec3(0.028f),
                    Fixed({1.0f, 0.8f, 0.3f}, 0.9f), 10, 6);
    }
    // A pocket on the bib.
    b.Band(
        kBodyCenter, r, [](float) { return 0.38f; }, [](float) { return 0.46f; },
        [](float, float) { return 0.012f; }, [](float, float) { return Tinted(0, Vec3(0.78f)); },
        kPi / 2 - 0.22f, kPi / 2 + 0.22f, 3, 6);
}

void Hoodie(Builder& b) {
    const Vec3 r = ClothRadii();
    auto top = [](float phi) { return 0.66f - 0.22f * FrontWeight(phi); };
    b.Band(
        kBodyCenter, r, [](float) { return 0.1f; }, top,
        [](float t, float) { return t < 0.12f ? 0.01f * (1.0f - t / 0.12f) + 0.004f : 0.0f; },
        [](float t, float) { return Tinted(0, Vec3(t < 0.12f ? 0.85f : 1.0f)); }, 0.0f, kTau, 10, 28);
    Lip(b, top, Tinted(0, Vec3(0.82f)));
    // The hood lies rolled up behind the neck.
    std::vector<Vec3> hood;
    for (int i = 0; i <= 16; ++i) {
        const float phi = kPi * 1.08f + (kPi * 0.84f) * static_cast<float>(i) / 16.0f;
        const float y = top(phi) - 0.01f;
        const float cy = std::clamp((y - kBodyCenter.y) / r.y, -0.999f, 0.999f);
        const Vec3 unit = UnitFromAngles(std::acos(-cy), phi);
        hood.push_back(munch::Ellipsoid(kBodyCenter, r, unit) + EllipsoidNormal(r, unit) * 0.03f);
    }
    b.Tube(
        hood, [](float t) { return 0.04f + 0.035f * std::sin(t * kPi); },
        [](float) { return Tinted(0, Vec3(0.92f)); }, 8);
    // The front pocket and the drawstrings.
    b.Band(
        kBodyCenter, r, [](float) { return 0.17f; }, [](float) { return 0.3f; },
        [](float, float) { return 0.012f; }, [](float, float) { return Tinted(0, Vec3(0.82f)); },
        kPi / 2 - 0.45f, kPi / 2 + 0.45f, 3, 10);
    for (float side : {-1.0f, 1.0f}) {
        const float phi = kPi / 2 + side * 0.18f;
        std::vector<Vec3> cord;
        for (int i = 0; i <= 4; ++i) {
            const float y = top(phi) - 0.015f - 0.03f * static_cast<float>(i);
            const float cy = std::clamp((y - kBodyCenter.y) / r.y, -0.999f, 0.999f);
            const Vec3 unit = UnitFromAngles(std::acos(-cy), phi);
            cord.push_back(munch::Ellipsoid(kBodyCenter, r, unit) + EllipsoidNormal(r, unit) * 0.012f);
        }
        b.Tube(
            cord, [](float) { return 0.008f; }, [](float) { return Fixed(Vec3(0.97f)); }, 5);
    }
}

void Sweater(Builder& b) {
    const Vec3 r = ClothRadii();
    auto top = [](float phi) { return 0.56f - 0.11f * FrontWeight(phi); };
    b.Band(
        kBodyCenter, r, [](float) { return 0.12f; }, top,
        [](float t, float) { return (t < 0.1f || t > 0.9f) ? 0.01f : 0.0f; },
        [](float t, float phi) {
            // Rib bands at the hem and the collar, two pale stripes between, a knit speckle.
            const bool rib = t < 0.1f || t > 0.9f;
            const bool stripe = (t > 0.32f && t < 0.42f) || (t > 0.58f && t < 0.68f);
            const float knit = 0.95f + 0.05f * Hash(std::floor(phi * 30.0f), std::floor(t * 24.0f));
            if (stripe) return Paint{Vec3(knit), 0.3f, 0, 0.0f};
            return Tinted(0, Vec3((rib ? 0.82f : 1.0f) * knit));
        },
        0.0f, kTau, 24, 28);
    Lip(b, top, Tinted(0, Vec3(0.78f)));
}

void Raincoat(Builder& b) {
    const Vec3 r = ClothRadii();
    auto top = [](float phi) { return 0.58f - 0.13f * FrontWeight(phi); };
    b.Band(
        kBodyCenter, r, [](float) { return 0.0f; }, top,
        [](float t, float) { return 0.05f * (1.0f - t) * (1.0f - t); },
        [](float t, float) { return Tinted(0, Vec3(1.0f), 0.7f + 0.0f * t); }, 0.0f, kTau, 10, 28);
    Lip(b, top, Tinted(0, Vec3(0.8f), 0.7f));
    // A turned-down collar all round.
    std::vector<Vec3> collar;
    for (int i = 0; i <= 28; ++i) {
        const float phi = kTau * static_cast<float>(i) / 28.0f;
        const float y = top(phi);
        const float cy = std::clamp((y - kBodyCenter.y) / r.y, -0.999f, 0.999f);
        const Vec3 unit = UnitFromAngles(std::acos(-cy), phi);
        collar.push_back(munch::Ellipsoid(kBodyCenter, r, unit) + EllipsoidNormal(r, unit) * 0.012f);
    }
    b.Tube(
        collar, [](float) { return 0.026f; }, [](float) { return Tinted(0, Vec3(0.85f), 0.7f); }, 6);
    // Toggles down the front.
    for (float y : {0.16f, 0.27f, 0.38f}) {
        const float cy = (y - kBodyCenter.y) / r.y;
        const Vec3 unit = UnitFromAngles(std::acos(-cy), kPi / 2);
        const float flare = 0.05f * std::pow(1.0f - y / 0.45f, 2.0f);
        b.Ellipsoid(munch::Ellipsoid(kBodyCenter, r, unit) + EllipsoidNormal(r, unit) * (0.012f + flare),
                    {0.035f, 0.016f, 0.016f}, Fixed({0.3f, 0.22f, 0.15f}, 0.4f), 10, 6);
    }
}

void BuildCloth(MeshData& mesh, std::string_view cut, float detail) {
    Builder b(mesh, detail);
    if (cut == "overalls")
        Overalls(b);
    else if (cut == "hoodie")
        Hoodie(b);
    else if (cut == "raincoat")
        Raincoat(b);
    else
        Sweater(b);
}

// Hats stand on the hat mount, a little above the crown of the head; y = 0 is the mount.
Vec3 HeadTopInHat() {
    return Vec3(kBodyCenter.x, kBodyCenter.y + kBodyRadii.y, kBodyCenter.z) - kHatMount;
}

void BuildCap(MeshData& mesh) {
    Builder b(mesh);
    const Vec3 at = HeadTopInHat() + Vec3(0.0f, -0.06f, -0.02f);
    b.Grid(10, 36, [&](float u, float v, Vec3& p, Vec3& n, Paint& paint) {
        const Vec3 radii{0.27f, 0.19f, 0.27f};
        const Vec3 unit = UnitFromAngles(kPi * 0.5f + u * kPi * 0.5f, v * kTau);
        p = at + radii * unit;
        n = EllipsoidNormal(radii, unit);
        // Six panels with darker seams.
        const float seam = std::fmod(v * 6.0f, 1.0f);
        paint = Tinted(0, Vec3(seam < 0.04f || seam > 0.96f ? 0.78f : 1.0f));
    });
    b.Ellipsoid(at + Vec3(0.0f, 0.19f, 0.0f), Vec3(0.035f, 0.02f, 0.035f), Tinted(0, Vec3(0.8f)), 10, 6);
    // The peak, tipped down over the eyes.
    std::vector<Vec2> peak;
    for (int i = 0; i <= 16; ++i) {
        const float a = kPi * static_cast<float>(i) / 16.0f;
        peak.push_back({-std::cos(a) * 0.24f, 0.17f + std::sin(a) * 0.26f});
    }
    b.xf = glm::translate(Mat4(1.0f), at);
    b.Sheet(
        peak, [](Vec2 q, float) { return -0.03f - 0.18f * std::max(q.y - 0.17f, 0.0f); },
        [](Vec2, float s, float) { return Tinted(0, Vec3(s > 0.85f ? 0.8f : 0.9f)); }, 0.018f, 4);
    b.xf = Mat4(1.0f);
    mesh.doubleSided = true;
}

void BuildCrown(MeshData& mesh) {
    Builder b(mesh);
    const Vec3 at = HeadTopInHat() + Vec3(0.0f, -0.05f, -0.02f);
    const float radius = 0.17f;
    // A band whose top rises into five points.
    b.Grid(2, 60, [&](float u, float v, Vec3& p, Vec3& n, Paint& paint) {
        const float phi = v * kTau;
        const float spike = std::pow(std::abs(std::cos(phi * 2.5f)), 3.0f);
        const float y = u * (0.1f + 0.1f * spike);
        p = at + Vec3(std::cos(phi) * radius, y, std::sin(phi) * radius);
        n = Vec3(std::cos(phi), 0.15f, std::sin(phi));
        paint = Tinted(0, Vec3(u < 0.5f ? 0.85f : 1.0f), 0.9f);
    });
    for (int k = 0; k < 5; ++k) {
        const float phi = kTau * static_cast<float>(k) / 5.0f;
        b.Ellipsoid(at + Vec3(std::cos(phi) * radius, 0.205f, std::sin(phi) * radius), Vec3(0.022f),
                    Tinted(0, Vec3(1.0f), 0.9f), 8, 6);
        static const std::array<Vec3, 5> gems{Vec3(0.9f, 0.1f, 0.2f), Vec3(0.15f, 0.4f, 0.95f),
                                              Vec3(0.1f, 0.75f, 0.35f), Vec3(0.9f, 0.1f, 0.2f),
                                              Vec3(0.15f, 0.4f, 0.95f)};
        const float g = phi + kTau / 10.0f;
        b.Ellipsoid(at + Vec3(std::cos(g) * (radius + 0.006f), 0.05f, std::sin(g) * (radius + 0.006f)),
                    Vec3(0.024f, 0.024f, 0.024f), Fixed(gems[static_cast<std::size_t>(k)], 1.0f), 8, 6);
    }
    // Red velvet inside the band.
    b.Ellipsoid(at + Vec3(0.0f, 0.02f, 0.0f), {radius * 0.97f, 0.06f, radius * 0.97f},
                Fixed({0.7f, 0.08f, 0.15f}), 20, 10);
    mesh.doubleSided = true;
}

void BuildFlower(MeshData& mesh) {
    Builder b(mesh);
    // Tucked to one side of the head, tilted out.
    b.xf = Placement(HeadTopInHat() + Vec3(0.13f, -0.02f, 0.02f), {0.0f, 0.0f, -22.0f});
    for (int k = 0; k < 6; ++k) {
        const float a = kTau * static_cast<float>(k) / 6.0f;
        const Mat4 saved = b.xf;
        b.xf = b.xf * Placement({std::cos(a) * 0.075f, 0.015f, std::sin(a) * 0.075f},
                                {0.0f, -glm::degrees(a), 18.0f});
        b.Ellipsoid(Vec3(0.0f), {0.075f, 0.02f, 0.045f}, Tinted(0), 12, 8,
                    [](Vec3 u) { return Tinted(0, Vec3(0.8f + 0.2f * (u.x * 0.5f + 0.5f))); });
        b.xf = saved;
    }
    b.Ellipsoid({0.0f, 0.04f, 0.0f}, {0.045f, 0.03f, 0.045f}, Fixed({1.0f, 0.82f, 0.2f}), 12, 8);
    for (float side : {-1.0f, 1.0f}) {
        std::vector<Vec2> leaf;
        for (int i = 0; i <= 12; ++i) {
            const float a = kTau * static_cast<float>(i) / 12.0f;
            leaf.push_back({std::cos(a) * 0.05f, std::sin(a) * 0.022f});
        }
        const Mat4 saved = b.xf;
        b.xf = b.xf * Placement({side * 0.1f, -0.005f, -0.06f}, {0.0f, side * 30.0f, 0.0f});
        b.Sheet(
            leaf, [](Vec2 q, float) { return 0.2f * q.x * q.x; },
            [](Vec2, float, float) {
                return Fixed({0.3f, 0.65f, 0.25f});
            });
        b.xf = saved;
    }
    b.xf = Mat4(1.0f);
    mesh.doubleSided = true;
}

void BuildBeanie(MeshData& mesh) {
    Builder b(mesh);
    const Vec3 at = HeadTopInHat() + Vec3(0.0f, -0.12f, -0.02f);
    const Vec3 radii{0.3f, 0.27f, 0.3f};
    b.Grid(12, 40, [&](float u, float v, Vec3& p, Vec3& n, Paint& paint) {
        const Vec3 unit = UnitFromAngles(kPi * 0.55f + u * kPi * 0.45f, v * kTau);
        p = at + radii * unit;
        n = EllipsoidNormal(radii, unit);
        const float rib = std::fmod(v * 40.0f, 1.0f) < 0.5f ? 0.93f : 1.0f;
        paint = Tinted(0, Vec3(rib));
    });
    // The turned-up brim, ribbed.
    std::vector<Vec3> ring;
    const float y0 = at.y + radii.y * -std::cos(kPi * 0.55f);
    const float r0 = radii.x * std::sin(kPi * 0.55f);
    for (int i = 0; i <= 32; ++i) {
        const float phi = kTau * static_cast<float>(i) / 32.0f;
        ring.push_back({std::cos(phi) * r0, y0 + 0.02f, at.z + std::sin(phi) * r0});
    }
    b.Tube(
        ring, [](float) { return 0.045f; },
        [](float t) { return Tinted(0, Vec3(std::fmod(t * 32.0f, 1.0f) < 0.5f ? 0.72f : 0.8f)); }, 6);
    // The pompom: a fluffy ball of bumps, paler than the knit.
    b.Ellipsoid(
        at + Vec3(0.0f, radii.y + 0.045f, 0.0f), Vec3(0.075f), Paint{Vec3(1.0f), 0.35f, 0, 0.0f}, 14, 10,
        [](Vec3 u) {
            return Paint{Vec3(0.9f + 0.1f * Hash(u.x * 7.0f, u.y * 7.0f + u.z * 3.0f)), 0.35f, 0, 0.0f};
        });
}

// ---- Leaves and the vine ----

// Leaves lie in xz with their tip towards -z (trailing as the conveyor brings them in) and their
// centre on the spawn point; the leaf template stands them up towards the race camera and scales
// them, so these are drawn at the size the render tests look at them. Each food kind has its own
// outline, its own colours and its own height above the point, so a player tells them apart by
// shape as well as colour from across the meadow, and leaves never fight over the same pixels.
// Every kind carries a dark cartoon edge: that is what lifts a small leaf off the green ground.
// A race shows a few hundred leaves at once, so each stays well under two hundred triangles, and
// only the race shows them, a few dozen pixels across: the face inside the edge is one fan where its
// colour runs evenly from the middle out (the normal and the boost leaf), which flattens its gentle
// curve a little, and the marks on it are lifted to stay clear of the flatter face.

// Fills an outline (star-shaped about `centre`) in bands between fractions of the way out to it:
// a fan up to stops[0], then one strip per further stop. Each band has vertices of its own, so the
// colour may jump from band to band: a last narrow band painted dark is a crisp outline.
void Bands(Builder& b, const std::vector<Vec2>& outline, Vec2 centre, const std::vector<float>& stops,
           const std::function<float(Vec2 at)>& height,
           const std::function<Paint(int band, float s, Vec2 at)>& painter) {
    const int count = static_cast<int>(outline.size());
    if (count < 3 || stops.empty()) return;
    auto vertex = [&](float s, int k, int band) {
        const Vec2 at = centre + (outline[static_cast<std::size_t>(k % count)] - centre) * s;
        const float e = 0.004f;
        const float hx = height(at + Vec2(e, 0.0f)) - height(at - Vec2(e, 0.0f));
        const float hz = height(at + Vec2(0.0f, e)) - height(at - Vec2(0.0f, e));
        const Vec3 n = glm::normalize(Vec3(-hx / (2.0f * e), 1.0f, -hz / (2.0f * e)));
        return b.Vertex({at.x, height(at), at.y}, n, painter(band, s, at));
    };
    const uint32_t middle = vertex(0.0f, 0, 0);
    std::vector<uint32_t> ring;
    for (int k = 0; k < count; ++k) ring.push_back(vertex(stops[0], k, 0));
    for (int k = 0; k < count; ++k)
        b.Tri(middle, ring[static_cast<std::size_t>(k)], ring[static_cast<std::size_t>((k + 1) % count)]);
    for (std::size_t band = 1; band < stops.size(); ++band) {
        std::vector<uint32_t> inner, outer;
        for (int k = 0; k < count; ++k) {
            inner.push_back(vertex(stops[band - 1], k, static_cast<int>(band)));
            outer.push_back(vertex(stops[band], k, static_cast<int>(band)));
        }
        for (std::size_t k = 0; k < inner.size(); ++k) {
            const std::size_t j = (k + 1) % inner.size();
            b.Quad(inner[k], inner[j], outer[j], outer[k]);
        }
    }
}

// The side of a chunky shape: from its outline down by `depth`, facing out.
void Wall(Builder& b, const std::vector<Vec2>& outline, Vec2 centre,
          const std::function<float(Vec2 at)>& height, float depth, const Paint& paint) {
    const std::size_t count = outline.size();
    for (std::size_t k = 0; k < count; ++k) {
        const Vec2 a = outline[k], c = outline[(k + 1) % count];
        Vec2 out{c.y - a.y, a.x - c.x};
        if (glm::dot(out, (a + c) * 0.5f - centre) < 0.0f) out = -out;
        const Vec3 n =
            glm::length(out) > 1e-9f ? glm::normalize(Vec3(out.x, 0.0f, out.y)) : Vec3(1.0f, 0.0f, 0.0f);
        b.Quad(b.Vertex({a.x, height(a), a.y}, n, paint), b.Vertex({c.x, height(c), c.y}, n, paint),
               b.Vertex({c.x, height(c) - depth, c.y}, n, paint),
               b.Vertex({a.x, height(a) - depth, a.y}, n, paint));
    }
}

// A flat mark laid on a surface a little above it: a fan for a star-shaped patch.
void Patch(Builder& b, const std::vector<Vec2>& outline, const std::function<float(Vec2 at)>& height,
           float above, const Paint& paint) {
    Vec2 centre{0.0f};
    for (const Vec2& q : outline) centre += q;
    centre /= static_cast<float>(std::max<std::size_t>(outline.size(), 1));
    Bands(
        b, outline, centre, {1.0f}, [&](Vec2 at) { return height(at) + above; },
        [&](int, float, Vec2) { return paint; });
}

std::vector<Vec2> Oval(Vec2 centre, Vec2 radii, int points) {
    std::vector<Vec2> out;
    for (int i = 0; i < points; ++i) {
        const float a = kTau * static_cast<float>(i) / static_cast<float>(points);
        out.push_back(centre + Vec2(std::cos(a) * radii.x, std::sin(a) * radii.y));
    }
    return out;
}

// A thin stroke between two points on a surface, `width` across, tapering to `tipWidth`.
void Stroke(Builder& b, Vec2 from, Vec2 to, float width, float tipWidth,
            const std::function<float(Vec2 at)>& height, float above, const Paint& paint) {
    const Vec2 along = to - from;
    if (glm::length(along) < 1e-6f) return;
    const Vec2 side = glm::normalize(Vec2(-along.y, along.x));
    const Vec3 up{0.0f, 1.0f, 0.0f};
    auto v = [&](Vec2 q) { return b.Vertex({q.x, height(q) + above, q.y}, up, paint); };
    b.Quad(v(from - side * (0.5f * width)), v(from + side * (0.5f * width)), v(to + side * (0.5f * tipWidth)),
           v(to - side * (0.5f * tipWidth)));
}

// The normal leaf: a fresh, broad green leaf with a pale midrib and veins and a dark green edge.
void BuildLeafNormal(MeshData& mesh) {
    Builder b(mesh);
    const float halfLength = 0.22f, halfWidth = 0.15f;
    // Broadest a little below the middle, a rounded base and a pointed tip.
    auto halfWidthAt = [&](float t) {  // t 0 at the base (+z), 1 at the tip (-z)
        return halfWidth * std::pow(std::max(std::sin(kPi * std::pow(t, 0.8f)), 0.0f), 0.8f) *
               (1.0f - 0.2f * t);
    };
    std::vector<Vec2> outline;
    const int perSide = 9;
    for (int k = 0; k <= perSide; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(perSide);
        outline.push_back({halfWidthAt(t), halfLength * (1.0f - 2.0f * t)});
    }
    for (int k = perSide - 1; k >= 1; --k) {
        const float t = static_cast<float>(k) / static_cast<float>(perSide);
        outline.push_back({-halfWidthAt(t), halfLength * (1.0f - 2.0f * t)});
    }
    // Cupped along the midrib, the tip curling up a little.
    auto height = [&](Vec2 q) {
        const float tip = std::max(-q.y / halfLength, 0.0f);
        return 0.9f * q.x * q.x + 0.04f * tip * tip;
    };
    const Paint edge = Fixed({0.08f, 0.3f, 0.07f});
    Bands(b, outline, {0.0f, 0.02f}, {0.8f, 1.0f}, height, [&](int band, float s, Vec2) {
        if (band == 1) return edge;
        return Tinted(0, Vec3(1.0f - 0.25f * s));
    });
    // The cupped face as one fan stands up to a quarter of its rim's height above the curve.
    const float clear = 0.007f;
    const Paint rib = Paint{Vec3(0.86f, 1.0f, 0.62f), 0.35f, 0, 0.0f};
    Stroke(b, {0.0f, halfLength * 0.95f}, {0.0f, -halfLength * 0.75f}, 0.018f, 0.006f, height, 0.004f + clear,
           rib);
    for (int k = 0; k < 3; ++k) {
        const float z = halfLength * (0.45f - 0.38f * static_cast<float>(k));
        const float t = 0.5f * (1.0f - z / halfLength);
        for (float side : {-1.0f, 1.0f})
            Stroke(b, {0.0f, z}, {side * 0.7f * halfWidthAt(t + 0.12f), z - 0.07f}, 0.01f, 0.003f, height,
                   0.003f + clear, rib);
    }
    // A stub of stalk at the base.
    Stroke(b, {0.0f, halfLength - 0.01f}, {0.0f, halfLength + 0.06f}, 0.026f, 0.016f, height, 0.002f, edge);
    mesh.doubleSided = true;
    mesh.shadowRadius = 0.16f;
}

// The boost leaf: a chubby golden star with an orange edge and side and a red-orange lightning
// bolt across it, glossy like a sweet.
void BuildLeafBoost(MeshData& mesh) {
    Builder b(mesh);
    const float lift = 0.04f, outer = 0.25f, inner = 0.135f;
    // Five arms, one pointing to the tip's way (-z), each arm's point rounded off by two extra points.
    std::vector<Vec2> star;
    for (int i = 0; i < 5; ++i) {
        const float a = -kPi / 2 + kTau * static_cast<float>(i) / 5.0f;
        for (float d : {-0.09f, 0.0f, 0.09f}) {
            const float r = d == 0.0f ? outer : outer * 0.9f;
            star.push_back({std::cos(a + d) * r, std::sin(a + d) * r});
        }
        const float between = a + kPi / 5.0f;
        star.push_back({std::cos(between) * inner, std::sin(between) * inner});
    }
    auto height = [&](Vec2 q) {
        const float s = std::min(glm::length(q) / outer, 1.0f);
        return lift + 0.07f * (1.0f - s * s);
    };
    // A deep brown-red rim: dark against the pale meadow even without its colour, so the star's
    // outline reads as clearly as the other kinds' dark edges do.
    const Paint edge = Fixed({0.5f, 0.16f, 0.02f}, 0.4f);
    // The domed face as one fan lies below the curve, as the bolt's broad quads on it do: finer
    // bands rose through the middle of the bolt.
    Bands(b, star, Vec2(0.0f), {0.8f, 1.0f}, height, [&](int band, float s, Vec2) {
        if (band == 1) return edge;
        // A touch paler at the heart, as if lit from inside.
        return Paint{Vec3(1.0f), 0.85f + 0.15f * s, 0, 0.6f};
    });
    Wall(b, star, Vec2(0.0f), height, 0.045f, Shaded(edge, 0.8f));
    // A cream lightning bolt with a red-orange rim across the star. The bolt is not star-shaped
    // about its centre, so each layer is laid as two quads.
    const std::vector<Vec2> bolt{{0.045f, -0.18f}, {-0.085f, 0.015f}, {-0.01f, 0.015f},
                                 {-0.05f, 0.18f},  {0.085f, -0.025f}, {0.008f, -0.025f}};
    const Vec3 up{0.0f, 1.0f, 0.0f};
    auto layer = [&](float grow, float above, const Paint& paint) {
        auto v = [&](Vec2 q) {
            q *= grow;
            return b.Vertex({q.x, height(q) + above, q.y}, up, paint);
        };
        b.Quad(v(bolt[0]), v(bolt[1]), v(bolt[2]), v(bolt[5]));
        b.Quad(v(bolt[5]), v(bolt[2]), v(bolt[3]), v(bolt[4]));
    };
    layer(1.3f, 0.005f, Fixed({0.88f, 0.2f, 0.02f}, 0.4f));
    layer(1.0f, 0.01f, Fixed({1.0f, 0.98f, 0.8f}, 0.9f));
    mesh.doubleSided = true;
    mesh.shadowRadius = 0.2f;
}

// The stun leaf: a jagged, withered purple leaf, nearly black at its spiky edge, with a pale skull
// on it.
void BuildLeafStun(MeshData& mesh) {
    Builder b(mesh);
    const float lift = 0.06f;
    const Vec2 radii{0.21f, 0.27f};
    std::vector<Vec2> outline;
    const int spikes = 9;
    for (int i = 0; i < spikes * 2; ++i) {
        const float a = -kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(spikes);
        // Ragged: every spike a little different, the notches deep.
        const float r = i % 2 == 0 ? 1.0f - 0.12f * Hash(static_cast<float>(i), 3.0f) : 0.74f;
        outline.push_back({std::cos(a) * radii.x * r, std::sin(a) * radii.y * r});
    }
    // Domed in the middle, its edges curling down like a wilting leaf.
    auto height = [&](Vec2 q) {
        const float s = glm::length(q / radii);
        return lift + 0.035f * (1.0f - std::min(s, 1.0f)) - 0.25f * q.x * q.x;
    };
    const Paint edge = Fixed({0.14f, 0.03f, 0.17f});
    Bands(b, outline, Vec2(0.0f), {0.5f, 0.78f, 1.0f}, height, [&](int band, float s, Vec2 at) {
        if (band == 2) return edge;
        // Bruised: blotches of darker purple.
        const float bruise = Hash(std::floor(at.x * 30.0f), std::floor(at.y * 30.0f)) < 0.3f ? 0.75f : 1.0f;
        return Tinted(0, Vec3(bruise * (1.0f - 0.2f * s)));
    });
    // The skull: a round cranium and a jaw in bone white, dark eye sockets, nose and teeth.
    const Paint bone = Fixed({0.96f, 0.93f, 0.86f});
    const Paint dark = Fixed({0.12f, 0.02f, 0.14f});
    Patch(b, Oval({0.0f, -0.015f}, {0.085f, 0.075f}, 12), height, 0.006f, bone);
    Patch(b, {{-0.045f, 0.035f}, {0.045f, 0.035f}, {0.042f, 0.085f}, {0.0f, 0.094f}, {-0.042f, 0.085f}},
          height, 0.006f, bone);
    for (float side : {-1.0f, 1.0f})
        Patch(b, Oval({side * 0.036f, -0.02f}, {0.026f, 0.029f}, 8), height, 0.012f, dark);
    const Vec3 up{0.0f, 1.0f, 0.0f};
    auto v = [&](Vec2 q) { return b.Vertex({q.x, height(q) + 0.012f, q.y}, up, dark); };
    b.Tri(v({0.0f, 0.018f}), v({-0.013f, 0.04f}), v({0.013f, 0.04f}));
    Stroke(b, {-0.037f, 0.06f}, {0.037f, 0.06f}, 0.007f, 0.007f, height, 0.012f, dark);
    for (float x : {-0.016f, 0.016f})
        Stroke(b, {x, 0.054f}, {x, 0.088f}, 0.007f, 0.007f, height, 0.012f, dark);
    mesh.doubleSided = true;
    mesh.shadowRadius = 0.18f;
}

void BuildDew(MeshData& mesh) {
    Builder b(mesh);
    b.Ellipsoid({0.0f, 0.12f, 0.0f}, {0.24f, 0.16f, 0.24f}, Paint{Vec3(1.0f), 1.0f, 0, 1.0f}, 6, 4,
                [](Vec3 u) {
                    return Paint{Vec3(0.85f + 0.15f * std::max(u.y, 0.0f)), 1.0f, 0, 1.0f};
                });
}

// The stem is built in world units and then expressed in the stretched unit space the template
// scales it by, so the twigs to the spawn points come out round and in the right places.
Vec3 StemSpace(Vec3 world) {
    // The stem object is turned 90 degrees about x: its y runs along the conveyor, its z points down.
    return {world.x / kStemScale.x, world.z / kStemScale.y, -world.y / kStemScale.z};
}
Vec3 StemNormal(Vec3 world) {
    const Vec3 n{world.x * kStemScale.x, world.z * kStemScale.y, -world.y * kStemScale.z};
    return glm::normalize(n);
}

// Closes the end of a tube built as rings of `sides` + 1 vertices (the last one repeating the first)
// joined by quads (j, j + 1, next ring's j + 1, next ring's j): a fan over the ring starting at `first`,
// wound against the quads' edges on it; `last` for the tube's far end.
void CapRing(Builder& b, uint32_t first, int sides, bool last) {
    for (int k = 1; k + 1 < sides; ++k) {
        const uint32_t here = first + static_cast<uint32_t>(k), next = here + 1;
        if (last)
            b.Tri(first, here, next);
        else
            b.Tri(first, next, here);
    }
}

void BuildVineStem(MeshData& mesh) {
    Builder b(mesh);
    const float half = 0.5f * layout::kStemLength;
    const float radius = 0.5f * kStemScale.x;
    auto put = [&](Vec3 world, Vec3 normal, const Paint& paint) {
        return b.Vertex(StemSpace(world), StemNormal(normal), paint);
    };
    // The stem: a slightly knobbly tube with a spiral of lighter streaks.
    const int rows = 18, sides = 6;
    const uint32_t first = b.next();
    for (int i = 0; i <= rows; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rows);
        const float z = -half + t * 2.0f * half;
        const float r = radius * (0.9f + 0.1f * std::cos(z / layout::kSpawnSpacing * kTau));
        for (int j = 0; j <= sides; ++j) {
            const float a = kTau * static_cast<float>(j) / static_cast<float>(sides);
            const Vec3 n{std::cos(a), std::sin(a), 0.0f};
            const float streak =
                std::fmod(t * 6.0f + static_cast<float>(j) / static_cast<float>(sides), 1.0f);
            put(Vec3(0.0f, 0.0f, z) + n * r, n, Tinted(0, Vec3(streak < 0.25f ? 1.15f : 0.92f)));
        }
    }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < sides; ++j) {
            const uint32_t a = first + static_cast<uint32_t>(i * (sides + 1) + j);
            b.Quad(a, a + 1, a + static_cast<uint32_t>(sides) + 2, a + static_cast<uint32_t>(sides) + 1);
        }
    // Flat ends, so the stem is a closed solid whose far side is never drawn.
    for (int end : {0, rows}) {
        const float sign = end == 0 ? -1.0f : 1.0f;
        const uint32_t cap = b.next();
        for (int j = 0; j < sides; ++j) {
            const MeshVertex ring = mesh.vertices[first + static_cast<uint32_t>(end * (sides + 1) + j)];
            const Vec3 world{ring.position.x * kStemScale.x, -ring.position.z * kStemScale.z,
                             ring.position.y * kStemScale.y};
            // Leaning up, so the end catches the light like the top of the stem beside it.
            put(world, glm::normalize(Vec3(0.0f, 1.0f, sign)), Tinted(0, ring.color));
        }
        CapRing(b, cap, sides, end != 0);
    }
    // A twig from the stem towards each leaf spawn point, stopping under the leaf.
    const float firstZ = -0.5f * layout::kSpawnSpacing * static_cast<float>(layout::kSpawnPointsPerSide - 1);
    for (int i = 0; i < layout::kSpawnPointsPerSide; ++i) {
        const float z = firstZ + layout::kSpawnSpacing * static_cast<float>(i);
        for (float side : {-1.0f, 1.0f}) {
            const Vec3 from{side * radius * 0.5f, 0.0f, z};
            const Vec3 mid{side * layout::kLaneOffset * 0.45f, kStemDrop * 0.75f, z + 0.02f};
            const Vec3 to{side * layout::kLaneOffset * 0.78f, kStemDrop * 0.9f, z + 0.05f};
            // A thin tube a pixel or two wide on screen: three sides, straight, its ends closed
            // (the root inside the stem, the tip under the leaf) so its far side is never drawn.
            const int n = 1, around = 3;
            const uint32_t start = b.next();
            for (int k = 0; k <= n; ++k) {
                const float t = static_cast<float>(k) / static_cast<float>(n);
                const Vec3 p = (1 - t) * (1 - t) * from + 2 * (1 - t) * t * mid + t * t * to;
                const Vec3 along = glm::normalize(2 * (1 - t) * (mid - from) + 2 * t * (to - mid));
                const Vec3 s1 = glm::normalize(glm::cross(along, Vec3(0, 0, 1)));
                const Vec3 s2 = glm::cross(along, s1);
                const float r = 0.014f * (1.0f - 0.55f * t);
                for (int j = 0; j <= around; ++j) {
                    const float a = kTau * static_cast<float>(j) / static_cast<float>(around);
                    const Vec3 nn = s1 * std::cos(a) + s2 * std::sin(a);
                    put(p + nn * r, nn, Tinted(0, Vec3(0.9f)));
                }
            }
            for (int k = 0; k < n; ++k)
                for (int j = 0; j < around; ++j) {
                    const uint32_t a = start + static_cast<uint32_t>(k * (around + 1) + j);
                    b.Quad(a, a + 1, a + static_cast<uint32_t>(around) + 2,
                           a + static_cast<uint32_t>(around) + 1);
                }
            CapRing(b, start, around, false);
            CapRing(b, start + static_cast<uint32_t>(n * (around + 1)), around, true);
        }
    }
}

// ---- The stage ----

void BuildGround(MeshData& mesh) {
    Builder b(mesh);
    // A unit square the scene stretches; mown stripes along the conveyors and a speckle of clover.
    b.Grid(48, 24, [](float u, float v, Vec3& p, Vec3& n, Paint& paint) {
        p = {v - 0.5f, 0.0f, u - 0.5f};
        n = {0.0f, 1.0f, 0.0f};
        const float stripe = static_cast<int>(std::floor(v * 24.0f)) % 2 == 0 ? 1.0f : 0.93f;
        const float speckle = 0.94f + 0.08f * Hash(std::floor(u * 48.0f), std::floor(v * 24.0f));
        paint = Tinted(0, Vec3(stripe * speckle));
    });
}

void BuildPlatform(MeshData& mesh) {
    Builder b(mesh);
    // A round wooden stand, its top flush with the hamster's feet.
    const std::vector<Vec2> profile{{0.0f, -0.12f}, {0.74f, -0.12f}, {0.78f, -0.1f}, {0.8f, -0.06f},
                                    {0.8f, 0.0f},   {0.78f, 0.03f},  {0.74f, 0.04f}, {0.5f, 0.04f},
                                    {0.25f, 0.04f}, {0.0f, 0.04f}};
    b.Lathe(
        profile,
        [](float t, float phi) {
            const float radial =
                t > 0.6f ? (1.0f - t) / 0.4f : 1.0f;  // 1 at the rim of the top, 0 at its centre
            const float ring =
                t > 0.6f
                    ? (std::fmod(radial * 5.0f + 0.1f * std::sin(phi * 3.0f), 1.0f) < 0.15f ? 0.85f : 1.0f)
                    : (std::fmod(phi * 8.0f, 1.0f) < 0.1f ? 0.82f : 0.92f);
            return Tinted(0, Vec3(ring));
        },
        1.0f, 1.0f, 32);
}

// Seven-segment digits for the tower's fronts.
void Digit(Builder& b, int digit, Vec3 centre, float h, const Paint& paint) {
    static const std::array<uint8_t, 10> segments{0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const uint8_t mask = segments[static_cast<std::size_t>(digit % 10)];
    const float w = h * 0.5f, t = h * 0.12f, d = 0.03f;
    // a top, b upper right, c lower right, d bottom, e lower left, f upper left, g middle.
    const std::array<std::pair<Vec3, Vec3>, 7> parts{
        std::pair{Vec3(0, h * 0.5f, 0), Vec3(w * 0.5f, t * 0.5f, d)},
        std::pair{Vec3(w * 0.5f, h * 0.25f, 0), Vec3(t * 0.5f, h * 0.25f, d)},
        std::pair{Vec3(w * 0.5f, -h * 0.25f, 0), Vec3(t * 0.5f, h * 0.25f, d)},
        std::pair{Vec3(0, -h * 0.5f, 0), Vec3(w * 0.5f, t * 0.5f, d)},
        std::pair{Vec3(-w * 0.5f, -h * 0.25f, 0), Vec3(t * 0.5f, h * 0.25f, d)},
        std::pair{Vec3(-w * 0.5f, h * 0.25f, 0), Vec3(t * 0.5f, h * 0.25f, d)},
        std::pair{Vec3(0, 0, 0), Vec3(w * 0.5f, t * 0.5f, d)}};
    for (std::size_t s = 0; s < 7; ++s)
        if (mask & (1u << s)) b.Box(centre + parts[s].first, parts[s].second, paint);
}

constexpr std::array<float, 4> kTowerHeights{1.2f, 0.85f, 0.6f, 0.4f};
constexpr std::array<float, 4> kTowerX{0.0f, -1.05f, 1.05f, 2.1f};

void BuildRankingTower(MeshData& mesh) {
    Builder b(mesh);
    static const std::array<Vec3, 4> caps{Vec3(1.0f, 0.8f, 0.2f), Vec3(0.82f, 0.85f, 0.9f),
                                          Vec3(0.85f, 0.52f, 0.3f), Vec3(0.6f, 0.7f, 0.85f)};
    for (std::size_t i = 0; i < 4; ++i) {
        const float h = kTowerHeights[i], x = kTowerX[i];
        b.Box({x, h * 0.5f - 0.04f, 0.0f}, {0.5f, h * 0.5f - 0.04f, 0.5f},
              Tinted(0, Vec3(i % 2 == 0 ? 1.0f : 0.92f)));
        b.Box({x, h - 0.04f, 0.0f}, {0.54f, 0.04f, 0.54f}, Fixed(caps[i], 0.8f));
        // The number faces -z, the way the hamsters face.
        Digit(b, static_cast<int>(i) + 1, {x, h * 0.5f - 0.04f, -0.52f}, std::min(0.36f, h * 0.5f),
              Fixed(Vec3(1.0f)));
    }
}

// A maker builds its mesh at full detail, or (those that have a distant version) at less.
using Maker = void (*)(MeshData&, float detail);
template <void (*Build)(MeshData&)>
void FullDetailOnly(MeshData& mesh, float) {
    Build(mesh);
}

// The distant versions: the hamster's parts, which the race shows a few dozen pixels tall, with
// about this share of the segments around and along.
constexpr std::string_view kDistantSuffix = "@distant";
constexpr float kDistantDetail = 0.6f;

const std::map<std::string, Maker, std::less<>>& Makers() {
    static const std::map<std::string, Maker, std::less<>> makers{
        {ids::kHamsterBody, BuildHamsterBody},
        {ids::kHamsterCheeks, BuildHamsterCheeks},
        {ids::kHamsterCloth, [](MeshData& m, float detail) { BuildCloth(m, "sweater", detail); }},
        {"hamster_cloth_overalls", [](MeshData& m, float detail) { BuildCloth(m, "overalls", detail); }},
        {"hamster_cloth_hoodie", [](MeshData& m, float detail) { BuildCloth(m, "hoodie", detail); }},
        {"hamster_cloth_sweater", [](MeshData& m, float detail) { BuildCloth(m, "sweater", detail); }},
        {"hamster_cloth_raincoat", [](MeshData& m, float detail) { BuildCloth(m, "raincoat", detail); }},
        {ids::kHatCap, FullDetailOnly<BuildCap>},
        {ids::kHatCrown, FullDetailOnly<BuildCrown>},
        {ids::kHatFlower, FullDetailOnly<BuildFlower>},
        {ids::kHatBeanie, FullDetailOnly<BuildBeanie>},
        {ids::kVineStem, FullDetailOnly<BuildVineStem>},
        {ids::kLeafNormal, FullDetailOnly<BuildLeafNormal>},
        {ids::kLeafBoost, FullDetailOnly<BuildLeafBoost>},
        {ids::kLeafStun, FullDetailOnly<BuildLeafStun>},
        {ids::kLeafDew, FullDetailOnly<BuildDew>},
        {ids::kPlatform, FullDetailOnly<BuildPlatform>},
        {ids::kGround, FullDetailOnly<BuildGround>},
        {"ranking_tower", FullDetailOnly<BuildRankingTower>},
        {"podium", FullDetailOnly<BuildRankingTower>},
    };
    return makers;
}

// Grids repeat vertices: a closed seam, every corner of a pole. Vertices alike in everything are
// kept once, and the triangles left without area (two corners at a pole) go, so the GPU shades and
// sets up only what can cover a pixel; the picture stays the same.
void ShareEqualVertices(MeshData& mesh) {
    std::map<std::vector<float>, uint32_t> seen;
    std::vector<uint32_t> remap(mesh.vertices.size());
    std::vector<MeshVertex> vertices;
    std::vector<std::vector<Vec3>> shapes(mesh.blendShapes.size());
    std::vector<float> key;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const MeshVertex& v = mesh.vertices[i];
        key.clear();
        auto add = [&key](Vec3 q) {
            for (int k = 0; k < 3; ++k) key.push_back(q[k] + 0.0f);  // -0 and 0 alike
        };
        add(v.position);
        add(v.normal);
        add(v.color);
        key.insert(key.end(), {v.tint + 0.0f, static_cast<float>(v.slot), v.gloss + 0.0f});
        for (const auto& shape : mesh.blendShapes) add(shape[i]);
        const auto [at, fresh] = seen.emplace(key, static_cast<uint32_t>(vertices.size()));
        remap[i] = at->second;
        if (!fresh) continue;
        vertices.push_back(v);
        for (std::size_t s = 0; s < shapes.size(); ++s) shapes[s].push_back(mesh.blendShapes[s][i]);
    }
    std::vector<uint32_t> indices;
    indices.reserve(mesh.indices.size());
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const uint32_t a = remap[mesh.indices[t]], b = remap[mesh.indices[t + 1]],
                       c = remap[mesh.indices[t + 2]];
        if (a == b || b == c || c == a) continue;
        indices.insert(indices.end(), {a, b, c});
    }
    mesh.vertices = std::move(vertices);
    mesh.indices = std::move(indices);
    mesh.blendShapes = std::move(shapes);
}

bool HasDistantVersion(std::string_view id) {
    return id == ids::kHamsterBody || id == ids::kHamsterCheeks || id.starts_with(ids::kHamsterCloth);
}

}  // namespace

bool BuildMesh(std::string_view id, MeshData& out) {
    out = MeshData{};
    float detail = 1.0f;
    if (id.ends_with(kDistantSuffix)) {
        id.remove_suffix(kDistantSuffix.size());
        if (!HasDistantVersion(id)) return false;
        detail = kDistantDetail;
    }
    const auto& makers = Makers();
    const auto it = makers.find(id);
    if (it == makers.end()) return false;
    it->second(out, detail);
    for (auto& shape : out.blendShapes) shape.resize(out.vertices.size(), Vec3(0.0f));
    ShareEqualVertices(out);
    if (!out.vertices.empty()) {
        out.boundsMin = out.boundsMax = out.vertices.front().position;
        for (const MeshVertex& v : out.vertices) {
            out.boundsMin = glm::min(out.boundsMin, v.position);
            out.boundsMax = glm::max(out.boundsMax, v.position);
        }
    }
    return true;
}

const std::vector<std::string>& KnownMeshIds() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        for (const auto& [id, maker] : Makers()) {
            v.push_back(id);
            if (HasDistantVersion(id)) v.push_back(DistantMeshFor(id));
        }
        return v;
    }();
    return all;
}

std::string DistantMeshFor(std::string_view id) {
    if (!HasDistantVersion(id)) return std::string();
    std::string distant(id);
    distant += kDistantSuffix;
    return distant;
}

std::string MeshVariantFor(std::string_view id, std::string_view materialName) {
    if (id != ids::kHamsterCloth) return std::string(id);
    static const std::array<std::pair<std::string_view, const char*>, 4> cuts{
        std::pair{std::string_view("Overalls"), "hamster_cloth_overalls"},
        std::pair{std::string_view("Hoodie"), "hamster_cloth_hoodie"},
        std::pair{std::string_view("Sweater"), "hamster_cloth_sweater"},
        std::pair{std::string_view("Raincoat"), "hamster_cloth_raincoat"}};
    for (const auto& [word, mesh] : cuts)
        if (materialName.find(word) != std::string_view::npos) return mesh;
    return std::string(id);
}

Vec3 LeafDewSpot(std::string_view leafMesh) {
    // On the leaf's surface, clear of the bolt and the skull.
    if (leafMesh == ids::kLeafBoost) return {0.13f, 0.088f, 0.06f};
    if (leafMesh == ids::kLeafStun) return {0.1f, 0.066f, -0.12f};
    return {0.055f, 0.006f, 0.04f};
}

Vec3 RankingTowerPlace(int rank) {
    const std::size_t i = static_cast<std::size_t>(std::clamp(rank, 0, 3));
    return {kTowerX[i], kTowerHeights[i], 0.0f};
}

}  // namespace munch
