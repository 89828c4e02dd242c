// How a scene object keeps its components and its name: one component in place, more on the heap,
// and name text shared between a template and its copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LifecycleLog.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Scene.h"

using namespace munch;
using munch::test::LifecycleLog;
using munch::test::Log;

namespace {

class SceneObjectStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        engine.scenes().OpenScene([](Scene&) {});
    }
    Engine engine;
};

std::vector<std::string> Tags(const SceneObject& o) {
    std::vector<std::string> out;
    for (const auto& c : o.components()) out.push_back(static_cast<const LifecycleLog&>(*c).tag);
    return out;
}

// Across the move from the one in-place slot to the heap and across later growth: order, look-ups,
// handles to the first components and the copy's components all stay as attached.
TEST_F(SceneObjectStorageTest, ComponentsKeepAttachmentOrderAtEveryCount) {
    for (const int count : {1, 2, 4, 5, 9}) {
        SCOPED_TRACE(count);
        SceneObject& tmpl = engine.scenes().templates().CreateObject("Many");
        std::vector<std::string> tags;
        Ref<LifecycleLog> first;
        for (int i = 0; i < count; ++i) {
            tags.push_back("c" + std::to_string(i));
            auto& c = tmpl.AddComponent<LifecycleLog>(tags.back());
            if (i == 0) first = &c;
        }
        ASSERT_EQ(tmpl.components().size(), static_cast<std::size_t>(count));
        EXPECT_EQ(Tags(tmpl), tags);
        EXPECT_EQ(tmpl.GetComponent<LifecycleLog>(), first.Get());
        EXPECT_EQ(tmpl.components().front().get(), first.Get());
        EXPECT_EQ(tmpl.components().back()->typeName(), std::string("LifecycleLog"));

        SceneObject& copy = Clone(tmpl);
        EXPECT_EQ(Tags(copy), tags);
        // The last component, found by its place on the original.
        const std::size_t lastIndex = static_cast<std::size_t>(count - 1);
        auto& last = static_cast<const LifecycleLog&>(*tmpl.components()[lastIndex]);
        EXPECT_EQ(Clone(last).tag, tags.back());
        Log().clear();
        Destroy(copy);
        engine.Step(1.0 / 60);
        std::vector<std::string> endings, expected;
        for (const std::string& entry : Log())
            if (entry.ends_with(".deactivate") || entry.ends_with(".destroy")) endings.push_back(entry);
        for (const char* moment : {".deactivate", ".destroy"})
            for (const std::string& tag : tags) expected.push_back(tag + moment);
        EXPECT_EQ(endings, expected);
        Destroy(tmpl);
        engine.Step(1.0 / 60);
        EXPECT_FALSE(first) << "a handle to a destroyed component tests false";
    }
}

// A copy bears the template's names; renaming either one, or cloning a renamed template, touches
// nothing else.
TEST_F(SceneObjectStorageTest, RenamingACopyOrItsTemplateRenamesOnlyThatObject) {
    SceneObject& tmpl = engine.scenes().templates().CreateObject("Vine");
    tmpl.CreateChild("Leaf");
    SceneObject& a = Clone(tmpl);
    SceneObject& b = Clone(tmpl);
    EXPECT_EQ(a.name(), "Vine(Clone)");
    EXPECT_EQ(b.name(), "Vine(Clone)");
    EXPECT_EQ(b.node().child(0).sceneObject().name(), "Leaf");

    a.SetName("First");
    a.node().child(0).sceneObject().SetName("Eaten");
    EXPECT_EQ(b.name(), "Vine(Clone)");
    EXPECT_EQ(b.node().child(0).sceneObject().name(), "Leaf");
    EXPECT_EQ(tmpl.node().child(0).sceneObject().name(), "Leaf");

    tmpl.SetName("Stem");
    EXPECT_EQ(b.name(), "Vine(Clone)");
    EXPECT_EQ(Clone(tmpl).name(), "Stem(Clone)");
    EXPECT_EQ(Clone(b).name(), "Vine(Clone)(Clone)");
    EXPECT_EQ(Clone(tmpl).name(), "Stem(Clone)");
    EXPECT_EQ(engine.scenes().activeScene()->FindObject("First"), &a);
}

}  // namespace
