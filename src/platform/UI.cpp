#include "platform/UI.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/StableMath.h"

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

// A rectangle laid out against its parent rectangle, in the parent's units.
Rect LayOut(const UIRect& r, const Rect& parent) {
    const Vec2 lo = parent.min + r.anchorMin * parent.size;
    const Vec2 hi = parent.min + r.anchorMax * parent.size;
    const Vec2 size = (hi - lo) + r.sizeDelta;
    const Vec2 pivotAt = lo + (hi - lo) * r.pivot + r.anchoredPosition;
    return Rect{pivotAt - size * r.pivot, size};
}

// One touch's walk through one canvas. Below a canvas and above the next nested one, every element has
// the same canvas (the first one on the canvas's object), and each one's parent rectangle is the one
// its parent hands down; so the walk carries that rectangle down instead of every element looking up
// its own chain. The results are those of UIRect::ScreenRect, computed the same way.
struct TouchWalk {
    Vec2 p;
    const SceneObject* root = nullptr;
    const Canvas* canvas = nullptr;
    Rect canvasRect;
    bool screenSpace = false;
    mutable bool scaled = false;
    mutable float scale = 1.0f;

    Rect OnScreen(const Rect& r) const {
        if (!screenSpace) return Rect{};
        if (!scaled) {
            scale = canvas->ScaleFactor();
            scaled = true;
        }
        return Rect{r.min * scale, r.size * scale};
    }
};

// Whether a graphic on `object` catches the touch. `own` is the object's rectangle in canvas units.
bool CatchesTouch(const SceneObject& object, const UIRect* rect, const Rect& own, const TouchWalk& walk) {
    if (!rect) return false;
    bool candidate = false;
    if (const Image* img = object.GetComponent<Image>()) {
        // A hole draws nothing, so it catches nothing; a cover catches only where it is drawn.
        if (img->enabled && img->raycastTarget && img->maskRole != MaskRole::MaskHole) {
            candidate = walk.OnScreen(own).Contains(walk.p);
            if (candidate && img->maskRole == MaskRole::OutsideMask &&
                InsideHole(*walk.root, img->maskGroup, walk.p))
                candidate = false;
        }
    }
    if (!candidate)
        if (const Text* txt = object.GetComponent<Text>())
            candidate = txt->enabled && txt->raycastTarget && walk.OnScreen(own).Contains(walk.p);
    return candidate;
}

// The top-most graphic catching the touch under `object`: later in draw order first, so children before
// their parent and later siblings before earlier ones. A nested canvas is left to its own turn.
// `parentRect` is the rectangle the object's UIRect is laid out in.
const SceneObject* TopGraphic(const SceneObject& object, const Rect& parentRect, const TouchWalk& walk) {
    if (!object.activeSelf()) return nullptr;
    const bool isRoot = &object == walk.root;
    if (!isRoot && object.GetComponent<Canvas>()) return nullptr;
    const UIRect* rect = object.GetComponent<UIRect>();
    // A canvas's own rectangle is the canvas, whatever its UIRect says.
    const Rect own = isRoot ? walk.canvasRect : rect ? LayOut(*rect, parentRect) : Rect{};
    const auto& children = object.node().childObjects();
    if (!children.empty()) {
        const Rect& handedDown = isRoot || rect ? own : parentRect;
        for (std::size_t i = children.size(); i-- > 0;)
            if (const SceneObject* hit = TopGraphic(*children[i], handedDown, walk)) return hit;
    }
    return CatchesTouch(object, rect, own, walk) ? &object : nullptr;
}

bool CanTakeTouch(const Button* b) {
    return b && b->isLive() && b->interactable;
}

uint64_t canvasChanges = 1;

int DepthOf(const Node& n) {
    int depth = 0;
    for (const Node* p = n.parent(); p; p = p->parent()) ++depth;
    return depth;
}

std::size_t IndexOnObject(const Component& c) {
    const auto& all = c.sceneObject().components();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == &c) return i;
    return all.size();
}

// Whether a search of the scenes meets `a` before `b` (two canvases of the same scene): depth first,
// an object's own components in order before its children, earlier siblings first.
bool FoundBefore(const Canvas& a, const Canvas& b) {
    if (&a.sceneObject() == &b.sceneObject()) return IndexOnObject(a) < IndexOnObject(b);
    const Node* x = &a.node();
    const Node* y = &b.node();
    const int depthA = DepthOf(*x);
    const int depthB = DepthOf(*y);
    for (int d = depthA; d > depthB; --d) x = x->parent();
    for (int d = depthB; d > depthA; --d) y = y->parent();
    // One is an ancestor of the other: the ancestor is met first.
    if (x == y) return depthA < depthB;
    while (x->parent() != y->parent()) {
        x = x->parent();
        y = y->parent();
    }
    return x->siblingIndex() < y->siblingIndex();
}

}  // namespace

// ---- Canvas ----

Canvas::~Canvas() {
    ++canvasChanges;
}

void Canvas::OnActivate() {
    ++canvasChanges;
}

void Canvas::OnDeactivate() {
    ++canvasChanges;
}

uint64_t Canvas::changes() {
    return canvasChanges;
}

float Canvas::ScaleFactor() const {
    if (!isScreenSpace() || referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
    const Vec2 screen = ScreenSize();
    if (screen.x <= 0.0f || screen.y <= 0.0f) return 1.0f;
    const float logWidth = stable::Log2(screen.x / referenceResolution.x);
    const float logHeight = stable::Log2(screen.y / referenceResolution.y);
    if (screenMatchMode == ScreenMatchMode::Expand) return stable::Exp2(std::min(logWidth, logHeight));
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    return stable::Exp2(logWidth + (logHeight - logWidth) * match);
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
    return LayOut(*this, ParentRect(sceneObject()));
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

// Room for every canvas of a race (the HUD and its screens, and the world-space labels over each
// hamster: its display, its bite pops, the player's tag), so the first touch of a race searches
// without allocating.
UiSystem::UiSystem() {
    canvases_.reserve(16);
    found_.reserve(64);
}

// A touch reaches the canvases on active objects of the loaded and the persistent scene, found by a
// search of both scenes. That search visits every object, and the race scene has thousands, so what it
// found is kept while no canvas has gone live, stopped being live or died since, and the same scene is
// loaded: in a live scene those are the only ways for the canvases on active objects to change. A scene
// being built (not live yet) runs no lifecycle, so it is searched every time. One moment is left: while
// an object is being switched on, a component on it (or above it) that tests a touch from its own
// activation call meets a canvas further down only once that canvas has gone live itself.
//
// Between searches a canvas can still change place (moved under another parent, to the persistent
// scene, or among its siblings) and have its own fields set; so every touch takes them as they are now:
// which scene holds it, whether its object is active, the filter, and the order.
void UiSystem::CollectCanvases() {
    canvases_.clear();
    SceneManager& scenes = Engine::Get().scenes();
    Scene* active = scenes.activeScene();
    Scene& persistent = scenes.persistentScene();
    const bool keep = (!active || active->isLive()) && persistent.isLive();
    const bool fresh = !keep || foundChanges_ != Canvas::changes() || foundScene_ != active;
    if (fresh) {
        found_.clear();
        if (active) active->FindObjectsOfType<Canvas>(found_);
        persistent.FindObjectsOfType<Canvas>(found_);
        foundChanges_ = keep ? Canvas::changes() : 0;
        foundScene_ = active;
    }
    for (Canvas* c : found_) {
        if (!c->enabled || !c->isScreenSpace()) continue;
        if (!fresh) {
            const SceneObject& object = c->sceneObject();
            // Both scenes are live here, where a search finds exactly the objects active in the
            // hierarchy.
            if ((object.scene() != active && object.scene() != &persistent) || !object.activeInHierarchy())
                continue;
        }
        canvases_.push_back(c);
    }
    // By sorting order, and among equals in the order a search of the scenes meets them: the loaded
    // scene's before the persistent one's. Insertion sort: no buffer to allocate, and there are few.
    auto before = [&](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        if (fresh) return false;  // just found, so already in the search's order
        const Scene* sa = a->sceneObject().scene();
        const Scene* sb = b->sceneObject().scene();
        if (sa != sb) return sa == active;
        return FoundBefore(*a, *b);
    };
    for (std::size_t i = 1; i < canvases_.size(); ++i)
        for (std::size_t j = i; j > 0 && before(canvases_[j], canvases_[j - 1]); --j)
            std::swap(canvases_[j - 1], canvases_[j]);
}

Button* UiSystem::HitButton(Vec2 p) {
    CollectCanvases();
    // Back to front: highest sorting order first, and among equals the one later in the hierarchy.
    for (std::size_t i = canvases_.size(); i-- > 0;) {
        const SceneObject& root = canvases_[i]->sceneObject();
        TouchWalk walk;
        walk.p = p;
        walk.root = &root;
        walk.canvas = root.GetComponent<Canvas>();
        walk.canvasRect = CanvasRect(*walk.canvas);
        walk.screenSpace = walk.canvas->isScreenSpace();
        if (const SceneObject* hit = TopGraphic(root, walk.canvasRect, walk)) {
            // The touch goes to the first button at or above the graphic; without one it is simply caught.
            return FindUpwards<Button>(*hit);
        }
    }
    return nullptr;
}

Button* UiSystem::ButtonAt(Vec2 screenPos) {
    // A finger only lands on the screen: a button still sliding in from beyond an edge is out of reach.
    const Vec2 screen = Engine::Get().input().screenSize();
    if (screenPos.x < 0.0f || screenPos.y < 0.0f || screenPos.x > screen.x || screenPos.y > screen.y)
        return nullptr;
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
    pointerOverPressed_ = pressed_ && ButtonAt(input.pointerPosition()) == pressed_.Get();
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
