// A seeded race in the real race scene on a phone-sized screen, run frame by frame with presses made as
// `--press` makes them, and the player's hamster as the screen shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/PressScript.h"
#include "content/Content.h"
#include "hamsters/Character.h"
#include "hamsters/EatController.h"
#include "hamsters/LaneSwitcher.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/ScreenProjection.h"
#include "race/GameProgressManager.h"

namespace munch::testing {

class ScreenRace {
public:
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 960;

    // `level` counted from 1, as on the command line.
    explicit ScreenRace(std::vector<ScriptedPress> presses, uint32_t seed = 3, int32_t level = 1)
        : engine_(std::make_unique<Engine>(Config(seed))), presses_(std::move(presses)) {
        if (const auto error = RegisterContent(*engine_, ContentOptions{MUNCH_SOURCE_ASSETS}))
            error_ = error->Message();
        GameProgressManager::currentLevel(level - 1);
        engine_->input().SetScreenSize(kWidth, kHeight);
        engine_->scenes().LoadScene(kRaceScene);
    }

    // Empty when the content loaded.
    const std::string& error() const { return error_; }
    Engine& engine() { return *engine_; }
    double now() const { return engine_->time().gameTime; }
    Vec2 screen() const { return screen_; }
    // Another phone's screen from the next frame on (540 × 960 until then).
    void SetScreen(int width, int height) {
        screen_ = {static_cast<float>(width), static_cast<float>(height)};
        engine_->input().SetScreenSize(width, height);
    }

    // One frame of a sixtieth of a second, then the presses that are due, as the program's loops do.
    void Frame() {
        engine_->Step(1.0 / 60.0);
        presses_.AfterFrame(*engine_);
    }
    void RunTo(double seconds) {
        while (now() + 1e-9 < seconds) Frame();
    }

    PlayerController* player() const { return engine_->scenes().FindObjectOfType<PlayerController>(); }
    // The parts of a hamster the screen shows: its body, its mouth, and the rig it leans from (which
    // stays where the middle lane is).
    static const Node* Body(const Character& c) { return c.GetHamsterTransform(); }
    static const Node* Mouth(const Character& c) {
        const EatController* eat = c.node().root().sceneObject().GetComponentInChildren<EatController>();
        return eat ? &eat->node() : nullptr;
    }
    static const LaneSwitcher* Lanes(const Character& c) {
        return c.node().root().sceneObject().GetComponentInChildren<LaneSwitcher>();
    }
    static const Node* Rig(const Character& c) {
        const LaneSwitcher* lanes = Lanes(c);
        return lanes ? lanes->node().parent() : nullptr;
    }

    // Where the race camera draws a world point on this screen.
    ScreenPoint Drawn(const Vec3& world) const {
        const auto p = ProjectToScreen(engine_->scenes(), world, screen());
        return p ? *p : ScreenPoint{};
    }
    ScreenPoint Drawn(const Node* node) const { return node ? Drawn(node->position()) : ScreenPoint{}; }

private:
    static EngineConfig Config(uint32_t seed) {
        EngineConfig config;
        config.seed = seed;
        return config;
    }

    std::unique_ptr<Engine> engine_;
    PressScript presses_;
    std::string error_;
    Vec2 screen_{static_cast<float>(kWidth), static_cast<float>(kHeight)};
};

}  // namespace munch::testing
