// UI elements: canvases, rectangles, images, buttons, sliders and text labels, and pointer dispatch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Event.h"
#include "platform/Math.h"

namespace munch {

class InputState;
class Scene;
class Material;

// An axis-aligned rectangle; y grows upwards, as in the UI's layout and in screen pixels.
struct Rect {
    Vec2 min{0.0f};
    Vec2 size{0.0f};

    Vec2 max() const { return min + size; }
    Vec2 center() const { return min + size * 0.5f; }
    float width() const { return size.x; }
    float height() const { return size.y; }
    // Half-open, so two rectangles that share an edge never both contain a point on it; an empty
    // rectangle contains nothing.
    bool Contains(Vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x < min.x + size.x && p.y < min.y + size.y;
    }
};

// The root of a UI layout. A screen-space canvas covers the screen and scales its reference resolution
// to it; a world-space canvas is a flat panel placed by its node, sized by its own UIRect.
class Canvas : public Component {
    MUNCH_COMPONENT(Canvas)
public:
    enum class RenderMode : std::uint8_t { ScreenSpace, WorldSpace };
    // How a screen-space canvas meets a screen of another shape than its reference.
    enum class ScreenMatchMode : std::uint8_t {
        // By matchWidthOrHeight: the canvas keeps the reference's width, its height, or a blend.
        MatchWidthOrHeight,
        // The whole reference fits on the screen: the canvas is the reference widened or heightened to
        // the screen's shape, never smaller than it in either direction.
        Expand,
    };
    RenderMode renderMode = RenderMode::ScreenSpace;
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    Vec2 referenceResolution{1080.0f, 1920.0f};
    // 0 scales by the width ratio, 1 by the height ratio, in between blends them logarithmically.
    float matchWidthOrHeight = 0.0f;
    // Higher draws on top and receives touches first.
    int sortingOrder = 0;
    bool enabled = true;

    Canvas() = default;
    Canvas(const Canvas&) = default;
    ~Canvas() override;

    bool isScreenSpace() const { return renderMode == RenderMode::ScreenSpace; }
    // Screen pixels per canvas unit; 1 for world space (the node's scale sizes the panel there).
    float ScaleFactor() const;
    // Size of the whole canvas in canvas units.
    Vec2 CanvasSize() const;
    // A length in screen pixels in this canvas's units.
    Vec2 ScreenToCanvas(Vec2 pixels) const { return pixels / ScaleFactor(); }

    // The UI keeps the canvases it last found until one of these says a canvas came or went.
    void OnActivate() override;
    void OnDeactivate() override;
    // Counts every canvas that went live, stopped being live or died, in any scene.
    static uint64_t changes();
};

// A rectangle laid out against its parent rectangle by anchors, pivot, anchored position and size delta,
// in canvas units. Layout reads only these fields, not the node's placement.
class UIRect : public Component {
    MUNCH_COMPONENT(UIRect)
public:
    Vec2 anchorMin{0.5f};
    Vec2 anchorMax{0.5f};
    Vec2 pivot{0.5f};
    // The pivot's offset from the point the anchors give it.
    Vec2 anchoredPosition{0.0f};
    // Size beyond the anchors' span: the plain size for point anchors, a margin for stretched ones.
    Vec2 sizeDelta{100.0f, 100.0f};

    // Fills the parent rectangle exactly.
    void StretchToParent();

    // Relative to the canvas's bottom-left corner. The parent rectangle is the nearest UIRect up the
    // hierarchy, or the canvas itself; without any canvas, the screen (one unit per pixel).
    Rect ComputeRect() const;
    // In screen pixels from the bottom-left corner; empty on a world-space canvas.
    Rect ScreenRect() const;
    Vec2 size() const { return ComputeRect().size; }

    // The nearest canvas at or above this object.
    Canvas* canvas() const;
};

// How an image takes part in stencil masking.
enum class MaskRole : std::uint8_t {
    None,
    // Writes the stencil where it is drawn and shows nothing itself: the transparent hole.
    MaskHole,
    // Drawn only where no hole of its mask group wrote the stencil: the dark cover around the holes.
    OutsideMask,
};

// A sprite drawn in the UIRect of its object. The sprite is an id the renderer draws procedurally.
class Image : public Component {
    MUNCH_COMPONENT(Image)
public:
    std::string sprite;
    Color color{1.0f};
    bool enabled = true;
    // Whether it catches touches: a hit image blocks everything drawn below it.
    bool raycastTarget = true;
    MaskRole maskRole = MaskRole::None;
    // Pairs holes with the covers they cut.
    int maskGroup = 0;
    // nullptr draws with DefaultMaterial().
    // Touches are tested against maskRole, not against the material: an image drawn outside a hole
    // must say so in maskRole or it catches touches inside the hole as well.
    std::shared_ptr<Material> material;

    // The material the renderer draws this image with; images that draw specially override it. The
    // renderer also treats a material whose "_StencilComp" is 6 (not equal) as OutsideMask.
    virtual std::shared_ptr<Material> MaterialForRendering();
    static const std::shared_ptr<Material>& DefaultMaterial();
};

enum class TextAlignment : std::uint8_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// A text label drawn in the UIRect of its object.
class Text : public Component {
    MUNCH_COMPONENT(Text)
public:
    std::string text;
    int fontSize = 48;
    Color color{0.196f, 0.196f, 0.196f, 1.0f};
    TextAlignment alignment = TextAlignment::MiddleCenter;
    bool enabled = true;
    // Off by default, so a label laid over a button never swallows its touches.
    bool raycastTarget = false;
};

// A progress bar: the renderer fills the object's UIRect from the left by normalizedValue().
class Slider : public Component {
    MUNCH_COMPONENT(Slider)
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    bool interactable = true;
    Color fillColor{1.0f};
    Color backgroundColor{0.0f, 0.0f, 0.0f, 0.5f};

    // Always within the current range, even after the range has changed.
    float value() const { return Constrain(value_); }
    // Clamps to the range (and rounds with wholeNumbers); NaN counts as the minimum.
    void SetValue(float v) { value_ = Constrain(v); }
    // 0 at the minimum, 1 at the maximum; 0 when the range is empty.
    float normalizedValue() const;

private:
    float Constrain(float v) const;
    float value_ = 0.0f;
};

// A touchable control. Its image (or another raycast-target graphic on it or below it) catches the touch.
class Button : public Component {
    MUNCH_COMPONENT(Button)
public:
    bool interactable = true;
    // Raised on release over the button that the press began on.
    CallbackList<> onClick;
    // Raised the moment a press begins on the button.
    CallbackList<> onPointerDown;
    // Tinted while pressed or not interactable; found on the same object on creation when unset.
    Ref<Image> targetGraphic;
    Color pressedTint{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};

    // While a press that began on it is held and the pointer is over it.
    bool pressed() const;
    // The colour the renderer multiplies targetGraphic by.
    Color CurrentTint() const;

    void OnCreate() override;
};

// Delivers touches to buttons on the screen-space canvases.
class UiSystem {
public:
    UiSystem();

    // Delivers this frame's pointer-down and click to the buttons under the pointer.
    void ProcessInput(InputState& input);

    // The button a touch at this point would reach: the button on (or above) the top-most raycast-target
    // graphic there, if it is live and interactable. nullptr when the touch lands elsewhere or is blocked.
    Button* ButtonAt(Vec2 screenPos);
    // The centre of the button's UIRect in pixels; false when it is not on a screen-space canvas.
    static bool ScreenCentre(const Button& button, Vec2& out);

    // For tests and tools: raise onClick (or onPointerDown) alone, if a touch at the button's centre
    // would reach it. Returns whether it was raised.
    bool ClickButton(Button& button);
    bool PointerDownButton(Button& button);
    // The real path, as the autoplay bot uses it: queues a press and release at the button's centre
    // into the input, to be delivered next frame. False when the button has no place on the screen.
    bool PressAt(Button& button);

    // The button the held press began on, if any, wherever the pointer is now.
    Button* pressedButton() const { return pressed_.Get(); }
    // The pressed button with the pointer over it.
    bool IsPressed(const Button& button) const { return pointerOverPressed_ && pressed_.Get() == &button; }

private:
    // The screen-space canvases that take touches, lowest sorting order first.
    void CollectCanvases();
    // The handler of the top-most raycast-target graphic at p, whether or not it can take the touch.
    Button* HitButton(Vec2 p);

    std::vector<Canvas*> canvases_;
    // Every canvas the last search of the scenes found, in hierarchy order, before the enabled and
    // screen-space filter; searched again once Canvas::changes() or the loaded scene differ from
    // what they were then.
    std::vector<Canvas*> found_;
    uint64_t foundChanges_ = 0;
    const Scene* foundScene_ = nullptr;
    Ref<Button> pressed_;
    bool pointerOverPressed_ = false;
};

}  // namespace munch
