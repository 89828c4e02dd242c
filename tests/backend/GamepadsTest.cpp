// Gamepads in the window: the buttons the game listens to, and a pad plugged in and out while the game
// runs, through SDL's virtual joysticks (no device needed): it leans, confirms, rumbles on every haptic
// pulse while connected, and leaves the haptics alone once it is gone.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Haptics.h"
#include "platform/Input.h"

#ifdef MUNCH_HAVE_WINDOW
#include <SDL2/SDL.h>

#include <vector>

#include "backend/sdl/Gamepads.h"
#endif

namespace munch {
namespace {

#ifdef MUNCH_HAVE_WINDOW

// Left, Right, Enter and Back have two buttons each. The last four entries must all fall to
// Key::Other: two real buttons the game gives no role, and two numbers outside SDL's button range,
// one below it and one past its end, so the lookup has to cope with a number it cannot index by.
TEST(GamepadsTest, LeanConfirmAndBackButtonsStandForTheirKeys) {
    const struct {
        int button;
        Key key;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left},   {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, Key::Left},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::Right}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, Key::Right},
        {SDL_CONTROLLER_BUTTON_A, Key::Enter},          {SDL_CONTROLLER_BUTTON_START, Key::Enter},
        {SDL_CONTROLLER_BUTTON_B, Key::Back},           {SDL_CONTROLLER_BUTTON_BACK, Key::Back},
        {SDL_CONTROLLER_BUTTON_X, Key::Other},          {SDL_CONTROLLER_BUTTON_DPAD_UP, Key::Other},
        {SDL_CONTROLLER_BUTTON_INVALID, Key::Other},    {SDL_CONTROLLER_BUTTON_MAX + 7, Key::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(PadButtonKey(c.button), c.key) << "button " << c.button;
}

struct RumbleLog {
    std::vector<std::pair<Uint16, Uint16>> calls;
    // SDL calls this as a plain function, so the log comes back through the desc's userdata.
    // Returning 0 tells SDL that the rumble was accepted.
    static int Record(void* self, Uint16 low, Uint16 high) {
        static_cast<RumbleLog*>(self)->calls.emplace_back(low, high);
        return 0;
    }
};

// SDL_PollEvent also updates the joysticks, which is what turns a virtual button's new state into
// an event. The loop runs until the queue is empty, so whatever was just attached, pressed or
// detached has reached the pads before the next check.
void Drain(Gamepads& pads, InputState& input) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) pads.Handle(e, input);
}

TEST(GamepadsTest, APadPluggedInLeansConfirmsAndRumblesUntilItIsUnplugged) {
    Engine engine;
    {
        // The inner scope ends the pads' life before the engine's, so the checks after it see the
        // haptics with their device already taken away.
        Gamepads pads;
        if (!pads.Open()) GTEST_SKIP() << "no controller support here: " << SDL_GetError();
        pads.ServeHaptics(engine.haptics());
        ASSERT_TRUE(engine.haptics().hasDevice());
        InputState& input = engine.input();

        // A pulse with no pad connected rumbles nothing and is still counted.
        engine.haptics().Pulse(50);
        EXPECT_EQ(engine.haptics().pulseCount(), 1);

        // SDL holds a pointer to this log through userdata for as long as the virtual pad exists,
        // so the log must outlive the detach below.
        RumbleLog rumble;
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test Pad";
        desc.userdata = &rumble;
        desc.Rumble = &RumbleLog::Record;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        Drain(pads, input);
        ASSERT_EQ(pads.connected(), 1) << "the pad is picked up as it is plugged in";

        engine.haptics().Pulse(50);
        ASSERT_EQ(rumble.calls.size(), 1u);
        EXPECT_GT(rumble.calls[0].first + rumble.calls[0].second, 0);
        engine.haptics().Pulse(0);
        EXPECT_EQ(rumble.calls.size(), 1u) << "a pulse of no length rumbles nothing";

        // Pressing the pad's buttons reaches the game as the keys they stand for.
        SDL_Joystick* stick = SDL_JoystickOpen(index);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
        const struct {
            int button;
            Key key;
        } presses[] = {{SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left},
                       {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, Key::Right},
                       {SDL_CONTROLLER_BUTTON_A, Key::Enter}};
        for (const auto& p : presses) {
            SDL_JoystickSetVirtualButton(stick, p.button, SDL_PRESSED);
            Drain(pads, input);
            // The key is asked for after BeginFrame, so the answer is that of the frame following
            // the event. Releasing the button inside the loop leaves nothing held when the next
            // button is tried.
            input.BeginFrame();
            EXPECT_TRUE(input.KeyPressedThisFrame(p.key)) << "button " << p.button;
            SDL_JoystickSetVirtualButton(stick, p.button, SDL_RELEASED);
            Drain(pads, input);
            input.BeginFrame();
            EXPECT_FALSE(input.KeyHeld(p.key)) << "button " << p.button;
        }
        SDL_JoystickClose(stick);

        SDL_JoystickDetachVirtual(index);
        Drain(pads, input);
        EXPECT_EQ(pads.connected(), 0) << "the pad is let go as it is unplugged";
        engine.haptics().Pulse(50);
        EXPECT_EQ(rumble.calls.size(), 1u);
        // All four pulses count, whether or not they rumbled: 50 with no pad, 50 with the pad, 0
        // with the pad, and 50 after it was unplugged.
        EXPECT_EQ(engine.haptics().pulseCount(), 4);
    }
    EXPECT_FALSE(engine.haptics().hasDevice()) << "closing the pads gives the haptics back";
    engine.haptics().Pulse(50);
}

#endif

}  // namespace
}  // namespace munch
