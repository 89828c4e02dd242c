// Where scene objects and components live: blocks from free lists by size. Every class gets the
// alignment it asks for, no two live objects share bytes however they come and go, and a copy made
// with exactly the room for its original's components still takes more.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Scene.h"

using namespace munch;

namespace {

// A component with `Bytes` bytes of its own, aligned to `Align`, stamped with a pattern of its own.
template <std::size_t Bytes, std::size_t Align>
class Payload : public Component {
    MUNCH_COMPONENT(Payload)
public:
    void Stamp(unsigned char seed) {
        for (std::size_t i = 0; i < Bytes; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
    }
    bool HoldsStamp(unsigned char seed) const {
        for (std::size_t i = 0; i < Bytes; ++i)
            if (bytes[i] != static_cast<unsigned char>(seed + i)) return false;
        return true;
    }
    alignas(Align) std::array<unsigned char, Bytes> bytes{};
};

struct Kind {
    const char* name;
    std::size_t alignment;
    // Adds one component of the kind to the object, stamps it and returns it with its checker.
    std::function<std::pair<Component*, std::function<bool()>>(SceneObject&, unsigned char)> add;
};

template <std::size_t Bytes, std::size_t Align>
Kind KindOf(const char* name) {
    return {name, Align, [](SceneObject& o, unsigned char seed) {
                auto& c = o.AddComponent<Payload<Bytes, Align>>();
                c.Stamp(seed);
                const Payload<Bytes, Align>* p = &c;
                return std::pair<Component*, std::function<bool()>>{
                    &c, [p, seed] { return p->HoldsStamp(seed); }};
            }};
}

class ObjectMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.scenes().OpenScene([](Scene&) {});
    }
    Engine engine;
};

// Sizes on both sides of a 16-byte step, 16- and 32-byte alignment, and a class too large for the
// free lists. Half the objects die and new ones take their places; every survivor keeps its stamp.
TEST_F(ObjectMemoryTest, EveryClassGetsItsAlignmentAndLiveObjectsNeverOverlap) {
    const std::vector<Kind> kinds = {
        KindOf<1, 1>("one byte"),
        KindOf<8, 8>("8-byte step"),
        KindOf<24, 8>("odd 8-byte step"),
        KindOf<16, 16>("16-aligned"),
        KindOf<48, 16>("16-aligned, 3 steps"),
        KindOf<32, 32>("32-aligned"),
        KindOf<2000, 8>("beyond the lists"),
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        struct Live {
            SceneObject* object;
            Component* component;
            std::function<bool()> intact;
        };
        std::vector<Live> live;
        unsigned char seed = 1;
        auto make = [&] {
            SceneObject& o = engine.scenes().activeScene()->CreateObject("Holder");
            auto [component, intact] = kind.add(o, seed++);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(component) % kind.alignment, 0u);
            live.push_back({&o, component, intact});
        };
        for (int i = 0; i < 40; ++i) make();
        for (std::size_t i = 0; i < live.size(); i += 2) Destroy(*live[i].object);
        engine.Step(1.0 / 60);
        std::vector<Live> kept;
        for (std::size_t i = 1; i < live.size(); i += 2) kept.push_back(live[i]);
        live = kept;
        for (int i = 0; i < 40; ++i) make();
        for (const Live& l : live) {
            EXPECT_TRUE(l.intact()) << "an object's bytes were written by another's";
            EXPECT_EQ(&l.component->sceneObject(), l.object);
        }
        for (const Live& l : live) Destroy(*l.object);
        engine.Step(1.0 / 60);
    }
    // The aligned kinds' own members are where their alignment says.
    SceneObject& o = engine.scenes().activeScene()->CreateObject("Aligned");
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(o.AddComponent<Payload<16, 16>>().bytes.data()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(o.AddComponent<Payload<48, 16>>().bytes.data()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(o.AddComponent<Payload<32, 32>>().bytes.data()) % 32, 0u);
}

// A copy holds exactly its original's components; components added to it afterwards come after
// them, in order, and the original is untouched.
TEST_F(ObjectMemoryTest, ACopyTakesMoreComponentsAfterItsOwn) {
    for (const int count : {2, 5, 9}) {
        SCOPED_TRACE(count);
        SceneObject& tmpl = engine.scenes().templates().CreateObject("Template");
        for (int i = 0; i < count; ++i)
            tmpl.AddComponent<Payload<8, 8>>().Stamp(static_cast<unsigned char>(i));
        SceneObject& copy = Clone(tmpl);
        for (int i = count; i < count + 7; ++i)
            copy.AddComponent<Payload<8, 8>>().Stamp(static_cast<unsigned char>(i));
        ASSERT_EQ(copy.components().size(), static_cast<std::size_t>(count + 7));
        ASSERT_EQ(tmpl.components().size(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < copy.components().size(); ++i) {
            const auto& c = static_cast<const Payload<8, 8>&>(*copy.components()[i]);
            EXPECT_TRUE(c.HoldsStamp(static_cast<unsigned char>(i))) << "component " << i;
            EXPECT_EQ(&c.sceneObject(), &copy);
        }
        Destroy(copy);
        Destroy(tmpl);
        engine.Step(1.0 / 60);
    }
}

}  // namespace
