// Small building blocks for the hamster tests: a stand-in food, a recorder of the hamster's events,
// a hook that runs code inside a frame, and the bite state machine.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hamsters/Character.h"
#include "hamsters/EatController.h"
#include "hamsters/LaneSwitcher.h"
#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/Physics.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "shared/FoodTypes.h"

namespace munch::test {

// Edible without any of the leaf's looks: hands over what it is given and remembers who ate it.
class TestFood : public Component, public IEatable {
    MUNCH_COMPONENT(TestFood)
public:
    FoodAttributes attributes;
    FoodType type = FoodType::Normal;
    int eaten = 0;
    Node* eater = nullptr;

    std::pair<FoodAttributes, FoodType> Eat(Node& eaterTransform) override {
        ++eaten;
        eater = &eaterTransform;
        return {attributes, type};
    }
};

// A stand-in food in `scene`, far from any mouth (each one 10 further along x), so the physics never
// reports it on its own: the test hands it to the mouth when it wants the bite.
inline TestFood& MakeFarFood(Scene& scene, int& made, FoodType type, FoodAttributes attributes) {
    SceneObject& object = scene.CreateObject("Food");
    object.node().SetPosition(Vec3{100.0f + static_cast<float>(made++) * 10.0f, 0.0f, 0.0f});
    object.AddComponent<TriggerVolume>();
    auto& food = object.AddComponent<TestFood>();
    food.type = type;
    food.attributes = attributes;
    return food;
}

// Writes the events of one hamster, and every eat, as short lines with the game time they came at.
class EventRecorder : public Component {
    MUNCH_COMPONENT(EventRecorder)
public:
    struct Line {
        std::string what;
        double time;
    };
    Ref<EatController> eat;
    Ref<LaneSwitcher> lanes;
    std::vector<Line> lines;

    void OnActivate() override {
        EatController::OnEatEvent.Subscribe(this, &EventRecorder::OnEat);
        if (eat) {
            eat->OnAnimSpeedModifier.Subscribe(this, &EventRecorder::OnSpeed);
            eat->StunEventLocal.Subscribe(this, &EventRecorder::OnStun);
        }
        if (lanes) lanes->SwitchLaneEventLocal.Subscribe(this, &EventRecorder::OnSwitch);
    }
    void OnDeactivate() override {
        EatController::OnEatEvent.Unsubscribe(this, &EventRecorder::OnEat);
        if (eat) {
            eat->OnAnimSpeedModifier.Unsubscribe(this, &EventRecorder::OnSpeed);
            eat->StunEventLocal.Unsubscribe(this, &EventRecorder::OnStun);
        }
        if (lanes) lanes->SwitchLaneEventLocal.Unsubscribe(this, &EventRecorder::OnSwitch);
    }

    void Mark(std::string what) { lines.push_back({std::move(what), Time::time()}); }
    std::vector<std::string> Whats() const {
        std::vector<std::string> out;
        for (const Line& l : lines) out.push_back(l.what);
        return out;
    }
    // Game time of the last line that reads `what`; -1 when there is none.
    double LastTimeOf(const std::string& what) const {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->what == what) return it->time;
        return -1.0;
    }

    void OnEat(Character* character, FoodAttributes a) {
        Mark("eat " + (character ? character->displayName() : std::string("nobody")) + " {" +
             std::to_string(a.foodScoreCount) + "," + std::to_string(a.foodCoinCount) + "," +
             Short(a.foodEffectDuration) + "," + Short(a.animSpeedModifier) + "}");
    }
    void OnSpeed(float s) { Mark("speed " + Short(s)); }
    void OnStun(bool on) { Mark(on ? "stun on" : "stun off"); }
    void OnSwitch(bool on) { Mark(on ? "switch on" : "switch off"); }

    static std::string Short(float f) {
        std::string s = std::to_string(f);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
};

// Runs a piece of test code in the middle of the next frame (after physics, before the end of the
// frame), where the game's own trigger entries and listeners run.
class FrameHook : public Component {
    MUNCH_COMPONENT(FrameHook)
public:
    std::function<void()> once;
    void OnFrame() override {
        if (!once) return;
        auto f = std::move(once);
        once = nullptr;
        f();
    }
};

// Idle, and one bite clip per side that opens the eating window at `start` and closes it at `done`.
inline std::shared_ptr<const AnimatorController> BiteMachine(float length = 0.6f, float start = 0.1f,
                                                             float done = 0.4f) {
    auto idle = std::make_shared<AnimationClip>("Idle", 1.0f, true);
    auto controller = std::make_shared<AnimatorController>();
    controller->AddState("Idle", idle);
    for (const char* side : {"EatL", "EatR"}) {
        auto bite = std::make_shared<AnimationClip>(side, length);
        bite->AddEvent(start, "StartEating").AddEvent(done, "DoneEating");
        controller->AddState(side, bite);
        controller->AddTransition("Idle", side, side);
        controller->SetExitTransition(side, "Idle");
    }
    controller->AddTrigger("Win");
    controller->AddTrigger("Lose");
    controller->AddTrigger("Recover");
    return controller;
}

// Knows every trigger the hamster uses but never moves on them, so tests can see which were set.
inline std::shared_ptr<const AnimatorController> TriggerOnlyMachine() {
    auto controller = std::make_shared<AnimatorController>();
    controller->AddState("Idle", std::make_shared<AnimationClip>("Idle", 1.0f, true));
    for (const char* trigger : {"EatL", "EatR", "Win", "Lose", "Recover"}) controller->AddTrigger(trigger);
    return controller;
}

}  // namespace munch::test
