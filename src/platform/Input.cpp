/*
 * Turns raw pointer and key reports into one frame's input state. The push methods only append to
 * queue_; BeginFrame replays that queue in arrival order into the held state, the one-frame flags
 * and the pointer event list, then empties it. Screen reads its size from the engine's InputState.
 */
#include "platform/Input.h"

#include <algorithm>

#include "platform/Engine.h"

namespace munch {

InputState::InputState() {
    // Room for a burst of events per frame, so steady play never grows these.
    queue_.reserve(64);
    frameEvents_.reserve(32);
}

void InputState::PushPointerDown(Vec2 screenPos) {
    // Key::Other is only filler here: BeginFrame does not read the key of a pointer event.
    queue_.push_back({RawKind::PointerDown, Key::Other, screenPos});
}
void InputState::PushPointerUp(Vec2 screenPos) {
    queue_.push_back({RawKind::PointerUp, Key::Other, screenPos});
}
void InputState::PushPointerMove(Vec2 screenPos) {
    queue_.push_back({RawKind::PointerMove, Key::Other, screenPos});
}
void InputState::PushKeyDown(Key key) {
    queue_.push_back({RawKind::KeyDown, key, Vec2{0.0f}});
}
void InputState::PushKeyUp(Key key) {
    queue_.push_back({RawKind::KeyUp, key, Vec2{0.0f}});
}

void InputState::BeginFrame() {
    frameEvents_.clear();
    // Only the one-frame flags are cleared; pointerDown_ and keyHeld_ carry over, since a hold can
    // span many frames.
    pressBegan_ = false;
    released_ = false;
    keyPressed_.fill(false);
    keyReleased_.fill(false);
    for (const RawEvent& e : queue_) {
        switch (e.kind) {
            case RawKind::PointerDown:
                pointerPosition_ = e.position;
                pointerDown_ = true;
                pressBegan_ = true;
                frameEvents_.push_back({PointerEvent::Kind::Down, e.position});
                break;
            case RawKind::PointerUp:
                pointerPosition_ = e.position;
                // An up with no press before it sets no flag, yet still joins frameEvents_. A down
                // and up in one frame leave both flags true and pointerDown_ false.
                if (pointerDown_) released_ = true;
                pointerDown_ = false;
                frameEvents_.push_back({PointerEvent::Kind::Up, e.position});
                break;
            case RawKind::PointerMove:
                pointerPosition_ = e.position;
                break;
            case RawKind::KeyDown:
                // Tested before keyHeld_ changes, or no press would ever register.
                if (!keyHeld_[Index(e.key)]) keyPressed_[Index(e.key)] = true;
                keyHeld_[Index(e.key)] = true;
                break;
            case RawKind::KeyUp:
                if (keyHeld_[Index(e.key)]) keyReleased_[Index(e.key)] = true;
                keyHeld_[Index(e.key)] = false;
                break;
        }
    }
    queue_.clear();
}

void InputState::SetScreenSize(int width, int height) {
    // A minimised window may report zero; layouts divide by the size.
    screenSize_ = Vec2{static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1))};
}

float Screen::width() {
    // Without an engine, the fallback equals the default of screenSize_.
    return Engine::Exists() ? Engine::Get().input().screenSize().x : 1080.0f;
}
float Screen::height() {
    return Engine::Exists() ? Engine::Get().input().screenSize().y : 1920.0f;
}

}  // namespace munch
