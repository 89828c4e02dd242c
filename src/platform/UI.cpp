#include "platform/UI.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

namespace munch {

namespace {

Vec2 ScreenSize() {
    return Vec2{Screen::width(), Screen::height()};
}

// The nearest component of type T at or above `from` in the hierarchy.
template <class T>
T* FindUpwards(const SceneObject& from) {
    for (const Node* n = &from.node(); n; n = n->parent())
        if (T* t = n->sceneObject().GetComponent<T>()) return t;
    return nullptr;
}

// The rectangle a canvas gives the elements under it, in canvas units.
Rect CanvasRect(const Canvas& canvas) {
    return Rect{Vec2{0.0f}, canvas.CanvasSize()};
}

// The parent rectangle of an element on `object`: its canvas when `object` is the canvas, else the first
// rectangle or canvas above it, else the whole screen at one unit per pixel.
Rect ParentRect(const SceneObject& object) {
    for (const Node* n = object.node().parent(); n; n = n->parent()) {
        const SceneObject& o = n->sceneObject();
        if (const Canvas* c = o.GetComponent<Canvas>()) return CanvasRect(*c);
        if (const UIRect* r = o.GetComponent<UIRect>()) return r->ComputeRect();
    }
    return Rect{Vec2{0.0f}, ScreenSize()};
}

bool InsideHole(const SceneObject& object, int group, Vec2 p) {
    if (!object.activeSelf()) return false;
    if (const Image* img = object.GetComponent<Image>())
        if (img->enabled && img->maskRole == MaskRole::MaskHole && img->maskGroup == group)
            if (const UIRect* r = object.GetComponent<UIRect>())
                if (r->ScreenRect().Contains(p)) return true;
    for (const auto& child : object.node().childObjects())
        if (InsideHole(*child, group, p)) return true;
    return false;
}

// Whether a graphic on `object` catches a touch at p (in pixels).
bool CatchesTouch(const SceneObject& object, Vec2 p, const SceneObject& canvasRoot) {
    const UIRect* rect = object.GetComponent<UIRect>();
    if (!rect) return false;
    bool candidate = false;
    if (const Image* img = object.GetComponent<Image>()) {
        // A hole draws nothing, so it catches nothing; a cover catches only where it is drawn.
        if (img->enabled && img->raycastTarget && img->maskRole != MaskRole::MaskHole) {
            candidate = rect->ScreenRect().Contains(p);
            if (candidate && img->maskRole == MaskRole::OutsideMask &&
                InsideHole(canvasRoot, img->maskGroup, p))
                candidate = false;
        }
    }
    if (!candidate)
        if (const Text* txt = object.GetComponent<Text>())
            candidate = txt->enabled && txt->raycastTarget && rect->ScreenRect().Contains(p);
    return candidate;
}

// The top-most graphic catching p under `object`: later in draw order first, so children before their
// parent and later siblings before earlier ones. A nested canvas is left to its own turn.
const SceneObject* TopGraphic(const SceneObject& object, Vec2 p, const SceneObject& canvasRoot) {
    if (!object.activeSelf()) return nullptr;
    if (&object != &canvasRoot && object.GetComponent<Canvas>()) return nullptr;
    const auto& children = object.node().childObjects();
    for (std::size_t i = children.size(); i-- > 0;)
        if (const SceneObject* hit = TopGraphic(*children[i], p, canvasRoot)) return hit;
    return CatchesTouch(object, p, canvasRoot) ? &object : nullptr;
}

bool CanTakeTouch(const Button* b) {
    return b && b->isLive() && b->interactable;
}

}  // namespace

// ---- Canvas ----

float Canvas::ScaleFactor() const {
    if (!isScreenSpace() || referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
    const Vec2 screen = ScreenSize();
    const float logWidth = std::log2(screen.x / referenceResolution.x);
    const float logHeight = std::log2(screen.y / referenceResolution.y);
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

Vec2 Canvas::CanvasSize() const {
    if (isScreenSpace()) return ScreenSize() / ScaleFactor();
    if (const UIRect* r = GetComponent<UIRect>()) return r->sizeDelta;
    return referenceResolution;
}

// ---- UIRect ----

void UIRect::StretchToParent() {
    anchorMin = Vec2{0.0f};
    anchorMax = Vec2{1.0f};
    anchoredPosition = Vec2{0.0f};
    sizeDelta = Vec2{0.0f};
}

Rect UIRect::ComputeRect() const {
    if (const Canvas* c = GetComponent<Canvas>()) return CanvasRect(*c);
    const Rect parent = ParentRect(sceneObject());
    const Vec2 lo = parent.min + anchorMin * parent.size;
    const Vec2 hi = parent.min + anchorMax * parent.size;
    const Vec2 size = (hi - lo) + sizeDelta;
    const Vec2 pivotAt = lo + (hi - lo) * pivot + anchoredPosition;
    return Rect{pivotAt - size * pivot, size};
}

Rect UIRect::ScreenRect() const {
    const Canvas* c = canvas();
    if (c && !c->isScreenSpace()) return Rect{};
    const float scale = c ? c->ScaleFactor() : 1.0f;
    const Rect r = ComputeRect();
    return Rect{r.min * scale, r.size * scale};
}

Canvas* UIRect::canvas() const {
    return FindUpwards<Canvas>(sceneObject());
}

// ---- Image ----

std::shared_ptr<Material> Image::MaterialForRendering() {
    return material ? material : DefaultMaterial();
}

const std::shared_ptr<Material>& Image::DefaultMaterial() {
    static const std::shared_ptr<Material> fallback =
        std::make_shared<Material>("Default UI Material", Color{1.0f}, ShaderKind::UI);
    return fallback;
}

// ---- Slider ----

float Slider::Constrain(float v) const {
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi));
    return v;
}

float Slider::normalizedValue() const {
    const float span = maxValue - minValue;
    if (span == 0.0f) return 0.0f;
    return (value() - minValue) / span;
}

// ---- Button ----

bool Button::pressed() const {
    return Engine::Exists() && Engine::Get().ui().IsPressed(*this);
}

Color Button::CurrentTint() const {
    if (!interactable) return disabledTint;
    return pressed() ? pressedTint : Color{1.0f};
}

void Button::OnCreate() {
    if (!targetGraphic) targetGraphic = GetComponent<Image>();
}

// ---- UiSystem ----

UiSystem::UiSystem() {
    canvases_.reserve(16);
}

void UiSystem::CollectCanvases() {
    canvases_.clear();
    SceneManager& scenes = Engine::Get().scenes();
    if (Scene* active = scenes.activeScene()) active->FindObjectsOfType<Canvas>(canvases_);
    scenes.persistentScene().FindObjectsOfType<Canvas>(canvases_);
    canvases_.erase(std::remove_if(canvases_.begin(), canvases_.end(),
                                   [](const Canvas* c) { return !c->enabled || !c->isScreenSpace(); }),
                    canvases_.end());
    // Insertion sort: stable without the buffer std::stable_sort may allocate, and there are few canvases.
    for (std::size_t i = 1; i < canvases_.size(); ++i)
        for (std::size_t j = i; j > 0 && canvases_[j - 1]->sortingOrder > canvases_[j]->sortingOrder; --j)
            std::swap(canvases_[j - 1], canvases_[j]);
}

Button* UiSystem::HitButton(Vec2 p) {
    CollectCanvases();
    // Back to front: highest sorting order first, and among equals the one later in the hierarchy.
    for (std::size_t i = canvases_.size(); i-- > 0;) {
        const SceneObject& root = canvases_[i]->sceneObject();
        if (const SceneObject* hit = TopGraphic(root, p, root)) {
            // The touch goes to the first button at or above the graphic; without one it is simply caught.
            return FindUpwards<Button>(*hit);
        }
    }
    return nullptr;
}

Button* UiSystem::ButtonAt(Vec2 screenPos) {
    Button* b = HitButton(screenPos);
    return CanTakeTouch(b) ? b : nullptr;
}

bool UiSystem::ScreenCentre(const Button& button, Vec2& out) {
    const UIRect* rect = button.GetComponent<UIRect>();
    const Canvas* c = rect ? rect->canvas() : nullptr;
    if (!c || !c->isScreenSpace()) return false;
    out = rect->ScreenRect().center();
    return true;
}

void UiSystem::ProcessInput(InputState& input) {
    for (const PointerEvent& e : input.pointerEvents()) {
        if (e.kind == PointerEvent::Kind::Down) {
            Button* b = ButtonAt(e.position);
            pressed_ = b;
            if (b) b->onPointerDown.Raise();
        } else {
            const Ref<Button> began = std::move(pressed_);
            pressed_ = nullptr;
            // A listener may have destroyed or disabled it since the press began.
            if (began && ButtonAt(e.position) == began.Get()) began->onClick.Raise();
        }
    }
    // One hit test per frame, and only while a button is held, so its pressed look can follow the finger.
    pointerOverPressed_ = pressed_ && ButtonAt(input.PointerPosition()) == pressed_.Get();
}

bool UiSystem::ClickButton(Button& button) {
    Vec2 centre;
    if (!ScreenCentre(button, centre) || ButtonAt(centre) != &button) return false;
    button.onClick.Raise();
    return true;
}

bool UiSystem::PointerDownButton(Button& button) {
    Vec2 centre;
    if (!ScreenCentre(button, centre) || ButtonAt(centre) != &button) return false;
    button.onPointerDown.Raise();
    return true;
}

bool UiSystem::PressAt(Button& button) {
    Vec2 centre;
    if (!ScreenCentre(button, centre)) return false;
    InputState& input = Engine::Get().input();
    input.PushPointerDown(centre);
    input.PushPointerUp(centre);
    return true;
}

}  // namespace munch
