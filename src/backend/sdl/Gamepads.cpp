/*
 * Turns SDL controller events into the game's key presses and plays haptic pulses on the connected
 * pads. Handle takes each event: arrivals and departures keep the list of open controllers
 * current, and buttons pass through PadButtonKey into InputState. ServeHaptics installs a callback
 * that leads to Rumble, which walks the same list, so a served Haptics must stay alive until
 * Release has detached it.
 */
#include "backend/sdl/Gamepads.h"

#include <algorithm>

#include "platform/Haptics.h"

namespace munch {

namespace {

// A short, crisp pop: mostly the small fast motor, a touch of the heavy one.
constexpr Uint16 kLowMotor = 0x4000;
constexpr Uint16 kHighMotor = 0xC000;

}  // namespace

Key PadButtonKey(int sdlButton) {
    switch (sdlButton) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return Key::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return Key::Right;
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_START:
            return Key::Enter;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK:
            return Key::Back;
        default:
            return Key::Other;
    }
}

Gamepads::~Gamepads() {
    // The callback holds a pointer to this object, so it goes first; the controllers are then
    // closed before their subsystem quits.
    Release();
    for (const Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
    pads_.clear();
    if (open_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool Gamepads::Open() {
    // Once this has succeeded, further calls start nothing, so the destructor's single quit
    // balances one init; after a failure open_ stays false and a later call tries again.
    if (!open_) open_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return open_;
}

void Gamepads::ServeHaptics(Haptics& haptics) {
    // Detaches an earlier Haptics, which would otherwise keep a callback into this object.
    Release();
    haptics_ = &haptics;
    haptics.SetDevice([this](int milliseconds) { Rumble(milliseconds); });
}

void Gamepads::Release() {
    if (haptics_) haptics_->SetDevice(nullptr);
    haptics_ = nullptr;
}

bool Gamepads::Handle(const SDL_Event& event, InputState& input) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            Add(event.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            Remove(event.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN: {
            const Key key = PadButtonKey(event.cbutton.button);
            // An unmapped button pushes nothing, yet still counts as handled.
            if (key != Key::Other) input.PushKeyDown(key);
            return true;
        }
        case SDL_CONTROLLERBUTTONUP: {
            const Key key = PadButtonKey(event.cbutton.button);
            if (key != Key::Other) input.PushKeyUp(key);
            return true;
        }
        default:
            return false;
    }
}

void Gamepads::Rumble(int milliseconds) {
    if (milliseconds <= 0) return;
    // A pad without motors says so and is simply skipped.
    for (const Pad& pad : pads_)
        SDL_GameControllerRumble(pad.controller, kLowMotor, kHighMotor, static_cast<Uint32>(milliseconds));
}

void Gamepads::Add(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    // The added event carries a device index but the removed event an instance id, so the id is
    // stored for Remove to match.
    const SDL_JoystickID instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // The pads present at start-up can be announced twice; SDL counts opens, so close the extra one.
    const bool known =
        std::any_of(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.instance == instance; });
    if (known) {
        SDL_GameControllerClose(controller);
        return;
    }
    pads_.push_back({instance, controller});
}

void Gamepads::Remove(SDL_JoystickID instance) {
    const auto it =
        std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.instance == instance; });
    // A pad that Add could not open has no entry.
    if (it == pads_.end()) return;
    SDL_GameControllerClose(it->controller);
    pads_.erase(it);
}

}  // namespace munch
