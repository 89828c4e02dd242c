// The pointer and keys as the backend reports them, with the pressed-this-frame flags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Math.h"

namespace munch {

// Back is one action whatever sent it: Escape on a keyboard, the system Back of a phone, B on a pad.
enum class Key : std::uint8_t { Left, Right, A, D, Enter, Space, Back, F11, Other };
inline constexpr std::size_t kKeyCount = static_cast<std::size_t>(Key::Other) + 1;

// A press or release of the primary pointer, in screen pixels.
struct PointerEvent {
    enum class Kind : std::uint8_t { Down, Up };
    Kind kind = Kind::Down;
    Vec2 position{0.0f};
};

// Screen positions are pixels with the origin at the bottom-left corner and y up, the same frame the
// UI lays its rectangles out in; a backend whose device reports y down flips it once, on the way in.
class InputState {
public:
    InputState();

    // What the backend (or a test, or the autoplay bot) reports; takes effect at the next BeginFrame.
    void PushPointerDown(Vec2 screenPos);
    void PushPointerUp(Vec2 screenPos);
    void PushPointerMove(Vec2 screenPos);
    void PushKeyDown(Key key);
    void PushKeyUp(Key key);

    // Called by the frame loop before any component runs: turns the queued events into this frame's state.
    void BeginFrame();

    // A press of the primary pointer began in this frame (a touch, or the left mouse button).
    bool pressBeganThisFrame() const { return pressBegan_; }
    bool pointerReleasedThisFrame() const { return released_; }
    // Held at the end of this frame's events.
    bool pointerDown() const { return pointerDown_; }
    Vec2 pointerPosition() const { return pointerPosition_; }
    // This frame's pointer presses and releases in the order they happened, for the UI.
    const std::vector<PointerEvent>& pointerEvents() const { return frameEvents_; }

    // A key held down already does not count again: auto-repeat is not a new press.
    bool KeyPressedThisFrame(Key key) const { return keyPressed_[Index(key)]; }
    bool KeyReleasedThisFrame(Key key) const { return keyReleased_[Index(key)]; }
    bool KeyHeld(Key key) const { return keyHeld_[Index(key)]; }

    // Screen size in pixels; headless runs keep the layout's reference size.
    void SetScreenSize(int width, int height);
    Vec2 screenSize() const { return screenSize_; }

private:
    enum class RawKind : std::uint8_t { PointerDown, PointerUp, PointerMove, KeyDown, KeyUp };
    struct RawEvent {
        RawKind kind;
        Key key;
        Vec2 position;
    };
    static std::size_t Index(Key key) { return static_cast<std::size_t>(key); }

    // Pushes between frames go here, so a button handler that injects a press while this frame's
    // events are being delivered does not disturb that delivery.
    std::vector<RawEvent> queue_;
    std::vector<PointerEvent> frameEvents_;
    Vec2 pointerPosition_{0.0f};
    Vec2 screenSize_{1080.0f, 1920.0f};
    bool pointerDown_ = false;
    bool pressBegan_ = false;
    bool released_ = false;
    std::array<bool, kKeyCount> keyHeld_{};
    std::array<bool, kKeyCount> keyPressed_{};
    std::array<bool, kKeyCount> keyReleased_{};
};

// The screen's size in pixels, for components that lay themselves out against it.
class Screen {
public:
    static float width();
    static float height();
};

}  // namespace munch
