// A component that writes every lifecycle moment it receives to a shared log, for order tests.
#pragma once

#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Scene.h"

namespace munch::test {

inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

class LifecycleLog : public Component {
    MUNCH_COMPONENT(LifecycleLog)
public:
    std::string tag;
    Ref<SceneObject> partner;  // a reference that cloning must remap when it points inside
    Ref<Node> partnerNode;
    std::vector<Ref<LifecycleLog>> friends;
    int frames = 0;

    explicit LifecycleLog(std::string t = "") : tag(std::move(t)) {}
    void OnCreate() override { Log().push_back(tag + ".create"); }
    void OnFirstFrame() override { Log().push_back(tag + ".first"); }
    void OnActivate() override { Log().push_back(tag + ".activate"); }
    void OnDeactivate() override { Log().push_back(tag + ".deactivate"); }
    void OnFrame() override {
        ++frames;
        Log().push_back(tag + ".frame");
    }
    void OnDestroy() override { Log().push_back(tag + ".destroy"); }
};

}  // namespace munch::test
