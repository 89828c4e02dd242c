// Materials and the render-facing components (meshes, skinned meshes, deformers, particle effects,
// camera, lights): plain state that the game sets and the backend's renderer draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/ResetOnCopy.h"
#include "platform/SharedList.h"
#include "platform/Time.h"

namespace munch {

// Which of the renderer's looks a material asks for.
enum class ShaderKind : std::uint8_t { Standard, Unlit, Fur, Leaf, Glow, UI };

// Shared by every renderer that shows it; the game copies a material before it changes one, so the
// original (often a template's) stays as authored.
class Material {
public:
    std::string name;
    Color color{1.0f};
    ShaderKind shader = ShaderKind::Standard;
    // Named switches for the renderer, e.g. the stencil comparison of UI masking.
    std::map<std::string, int, std::less<>> intProperties;

    Material() = default;
    explicit Material(std::string materialName, Color mainColor = Color{1.0f},
                      ShaderKind kind = ShaderKind::Standard)
        : name(std::move(materialName)), color(mainColor), shader(kind) {}

    // A new material with the same settings, named like the original with " (Instance)" appended, so
    // tests and game code that look for part of the original name still find it.
    std::shared_ptr<Material> Copy() const;

    int GetInt(std::string_view property, int fallback = 0) const;
    void SetInt(std::string_view property, int value);
    bool HasInt(std::string_view property) const;
};

// Base of the mesh renderers: a procedural mesh by key and its material slots. Copying a renderer
// shares its materials; they are copied only when game code changes them.
class Renderer : public Component {
public:
    // The key the backend maps to one of its procedural meshes.
    std::string mesh;
    // One list for every copy of a template until a copy sets a material of its own.
    SharedList<std::shared_ptr<Material>> materials;
    bool enabled = true;

    // The first slot's material; nullptr when there are no slots.
    const std::shared_ptr<Material>& material() const;
    // Sets the first slot, adding it if there are none.
    void SetMaterial(std::shared_ptr<Material> m);
    void SetMaterial(std::size_t slot, std::shared_ptr<Material> m);
    // Replaces every slot at once.
    void SetMaterials(std::vector<std::shared_ptr<Material>> all) { materials = std::move(all); }
};

class MeshRenderer : public Renderer {
    MUNCH_COMPONENT(MeshRenderer)
};

// Where a mesh sits relative to its object's node, given as a child node's local position, rotation
// and scale would be.
struct MeshPlacement {
    Vec3 localPosition{0.0f};
    Quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 localScale{1.0f};

    // As a node takes them: degrees about x, y and z.
    void SetLocalEulerAngles(const Vec3& degrees) { localRotation = EulerToQuat(degrees); }
    // Translation × rotation × scale, made as a node makes its local matrix (the same bits), so that
    // the node's world matrix × this is where a child object at this placement would draw its mesh.
    Mat4 LocalMatrix() const;
};

// A mesh renderer drawn at a placement of its own relative to its node, as a child object at that
// placement holding a mesh renderer would draw it, only without the object and its node: for a mesh
// shown bigger or turned without touching the rest of its object (a leaf's picture, stood up towards
// the camera while its volume stays as it is). It is still the object's MeshRenderer to game code.
// Like a child object it follows its object's bubble, whose centre is then in the node's space.
class PlacedMeshRenderer : public MeshRenderer, public MeshPlacement {
    MUNCH_COMPONENT(PlacedMeshRenderer)
};

// A mesh drawn at a placement of its own relative to its object's node, as a child object holding a
// mesh renderer at that placement would draw it, only without the object and its node: for small
// decorations that never move on their own (a leaf's dew drop). It shows and hides with its object,
// and follows its object's bubble as a child object would.
class MeshDecoration : public Renderer, public MeshPlacement {
    MUNCH_COMPONENT(MeshDecoration)
public:
    // Set, the decoration sits on its object's mesh renderer (the object's GetComponent<MeshRenderer>)
    // rather than on the node: its placement is then in that renderer's space (a PlacedMeshRenderer's
    // own placement), and it shows only while that renderer is enabled, so that what hides the mesh
    // hides what decorates it. With no such renderer on the object it is not drawn.
    bool onRenderer = false;
};

// A deformable mesh: the shared renderer state plus blend shape weights (0 to 100 by convention).
class SkinnedMesh : public Renderer {
    MUNCH_COMPONENT(SkinnedMesh)
public:
    std::vector<float> blendShapeWeights;

    // 0 for a shape that has never been set.
    float GetBlendShapeWeight(int index) const;
    // Grows the weight list as needed; a negative index is ignored.
    void SetBlendShapeWeight(int index, float weight);
};

// Swells the mesh of the renderer on the same object like a bubble blown from `center`; the renderer
// does the deforming, the game only sets the radius.
class BubbleDeformer : public Component {
    MUNCH_COMPONENT(BubbleDeformer)
public:
    float radius = 0.0f;
    Vec3 center{0.0f};     // local to the mesh
    float falloff = 1.0f;  // distance over which the swelling fades out, in the mesh's units
    bool enabled = true;
};

enum class ParticleKind : std::uint8_t { Crumbs, Glow, Sparkles, Stars, Confetti, Flame };

// A particle emitter: the game plays and stops it; the renderer simulates the particles it shows.
//
// A playing effect's time is game time since its play, at its simulation speed: it is read, not
// counted, so a playing loop needs no frame call. An effect that does not loop has one while it plays,
// to stop itself once its duration has passed.
class ParticleEffect : public Component {
    MUNCH_COMPONENT(ParticleEffect)
public:
    Color color{1.0f};
    float size = 1.0f;
    // Seconds of effect time one play lasts (a loop's period).
    float duration = 1.0f;

private:
    // A copy (a clone of a template, say) starts stopped, at the beginning and uncounted, like a new
    // emitter.
    struct Count {
        int value = 0;
    };
    struct Seconds {
        double value = 0.0;
    };
    struct State {
        bool playing = false;
    };
    ResetOnCopy<Count> count_;
    float simulationSpeed_ = 1.0f;
    // While playing: the effect seconds counted at earlier speeds, and the game time from which the
    // current speed counts.
    ResetOnCopy<Seconds> counted_;
    ResetOnCopy<Seconds> since_;
    bool loop_ = false;
    ResetOnCopy<State> state_;
    // What scatters this emitter's particles: a number of its own, drawn in the order emitters are
    // made (a copy draws a new one), so the same scene scatters them alike in every run.
    struct Pattern {
        std::uint32_t value = NextPattern();
        Pattern() = default;
        Pattern(const Pattern&) : value(NextPattern()) {}
        Pattern& operator=(const Pattern&) { return *this; }
    };
    static std::uint32_t NextPattern();
    Pattern pattern_;

public:
    ParticleKind kind = ParticleKind::Sparkles;
    bool playOnActivate = false;

    // Restarts from the beginning, even while playing.
    void Play();
    void Stop();
    bool isPlaying() const { return state_.playing; }
    // Effect seconds since the last Play, for the renderer.
    float elapsed() const { return static_cast<float>(elapsedSeconds()); }
    double elapsedSeconds() const;
    int playCount() const { return count_.value; }
    // The renderer's seed for where this emitter's particles go; fixed for the emitter's life.
    std::uint32_t pattern() const { return pattern_.value; }

    // Effect time per game second; a change while playing applies from now on.
    float simulationSpeed() const { return simulationSpeed_; }
    void SetSimulationSpeed(float speed);
    // A loop plays until stopped; any other effect stops once `duration` effect seconds have passed.
    bool loop() const { return loop_; }
    void SetLoop(bool loop);

    void OnActivate() override;
    // An inactive emitter shows nothing; it does not resume when shown again.
    void OnDeactivate() override { Stop(); }
    // Stops an effect that does not loop once its duration has passed; otherwise goes idle until the
    // next play (a subclass with a frame call of its own keeps it while a loop plays).
    void OnFrame() override;

private:
    // Whether the frame call has anything to do: a play that will end by itself, or a subclass's own.
    void UpdateFrameCall();
};

// An emitter placed off its node, as if it sat on a child node at `localPosition` (no rotation, unit
// scale), without the child object: the two boost trails of every vine.
class ParticleDecoration : public ParticleEffect {
    MUNCH_COMPONENT(ParticleDecoration)
public:
    Vec3 localPosition{0.0f};

    // The translation a child node at `localPosition` would make its local matrix (the same bits), so
    // the node's world matrix × this is where that child would have emitted.
    Mat4 LocalMatrix() const;
};

class Camera : public Component {
    MUNCH_COMPONENT(Camera)
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    // The narrowest screen shape (width over height) whose whole view the camera keeps; 0 for none.
    // On a narrower screen the vertical field widens so that the horizontal one stays what it is at
    // this shape, so what a portrait phone sees stays in view on the tallest phones.
    float fitAspect = 0.0f;
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
    Color clearColor{0.53f, 0.81f, 0.92f, 1.0f};
    bool enabled = true;

    // World to camera space; the camera looks along its node's +z.
    Mat4 ViewMatrix() const;
    // The vertical field of view in degrees on a screen of this shape (width over height).
    float VerticalFieldOfView(float aspect) const;
    // Camera space to clip space, left-handed, depth in [-1, 1].
    Mat4 ProjectionMatrix(float aspect) const;
    // Pixels from the bottom-left corner, and the distance in front of the camera as z (negative
    // behind it).
    Vec3 WorldToScreenPoint(const Vec3& world, Vec2 screenSize) const;
};

class LightSource : public Component {
    MUNCH_COMPONENT(LightSource)
public:
    enum class Type : std::uint8_t { Directional, Point };
    Type type = Type::Directional;
    Color color{1.0f};
    float intensity = 1.0f;
    float range = 10.0f;  // point lights only
    bool enabled = true;
};

}  // namespace munch
