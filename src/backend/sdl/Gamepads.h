// Game controllers for the window: their buttons lean and confirm like the keys do, and their rumble
// plays the game's haptic pulses. Pads may come and go while the game runs.
#pragma once

#include <SDL2/SDL.h>

#include <vector>

#include "platform/Input.h"

namespace munch {

class Haptics;

// The key a pad button stands for: the d-pad's sides and the shoulders lean, A and Start confirm, B
// and Back go back. Key::Other for the buttons the game has no use for.
Key PadButtonKey(int sdlButton);

class Gamepads {
public:
    Gamepads() = default;
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;
    // Closes the pads and takes the rumble back from the haptics it was given to.
    ~Gamepads();

    // Starts SDL's controller support; false (and no pads, ever) where it cannot start. Pads already
    // plugged in arrive as "added" events like the ones plugged in later.
    bool Open();
    // Haptic pulses rumble every connected pad from now on; the haptics must outlive this object or
    // be given back by Release.
    void ServeHaptics(Haptics& haptics);
    void Release();

    // Takes the controller events of the SDL queue (added, removed, buttons); true if it was one.
    bool Handle(const SDL_Event& event, InputState& input);

    void Rumble(int milliseconds);
    int connected() const { return static_cast<int>(pads_.size()); }

private:
    void Add(int deviceIndex);
    void Remove(SDL_JoystickID instance);

    struct Pad {
        SDL_JoystickID instance;
        SDL_GameController* controller;
    };
    std::vector<Pad> pads_;
    Haptics* haptics_ = nullptr;
    bool open_ = false;
};

}  // namespace munch
