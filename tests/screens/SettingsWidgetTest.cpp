/*
 * Checks that the sound and vibration settings agree across the prefs store, their static readers,
 * their toggle events and the indicators drawn for a disabled setting, and that the settings
 * button drives the drawers. The toggle tests reach both settings through kSettings, a table of
 * member pointers. They pin down an order: the event goes out with the new value while the old one
 * is still stored, and by the time the toggle returns the store and the indicator have followed.
 * ToggleListener records the state in the middle of that call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "screens/ScreenTestSupport.h"
#include "screens/SettingsWidget.h"
#include "screens/UISlideAnimation_Drawer.h"
#include "screens/UISpinAnimation.h"

using namespace munch;
using namespace munch::test;

namespace {

// Hears both toggle events and notes what the rest of the game could read at that moment.
class ToggleListener : public Component {
    MUNCH_COMPONENT(ToggleListener)
public:
    struct Heard {
        bool payload;
        bool propertyThen;
        int32_t storedThen;
        // Comparing whole records lets a test check the complete event history in one assertion,
        // which also catches an event raised twice.
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> sound, vibration;

    // The events are static and belong to no single widget, so the subscription is taken and
    // dropped with the listener's own active state.
    void OnActivate() override {
        SettingsWidget::OnSoundToggle.Subscribe(this, &ToggleListener::OnSound);
        SettingsWidget::OnVibrateToggle.Subscribe(this, &ToggleListener::OnVibrate);
    }
    void OnDeactivate() override {
        SettingsWidget::OnSoundToggle.Unsubscribe(this, &ToggleListener::OnSound);
        SettingsWidget::OnVibrateToggle.Unsubscribe(this, &ToggleListener::OnVibrate);
    }
    void OnSound(bool on) {
        // -99 is the fallback for an absent key. A toggle stores 0 or 1, so the fallback cannot be
        // mistaken for a value it wrote.
        sound.push_back({on, SettingsWidget::isSoundActive(), Engine::Get().prefs().GetInt("Sounds", -99)});
    }
    void OnVibrate(bool on) {
        vibration.push_back(
            {on, SettingsWidget::isVibrateActive(), Engine::Get().prefs().GetInt("Vibration", -99)});
    }
};

// The two settings differ only in names, so every test runs over both.
struct Setting {
    const char* key;
    bool (*read)();
    void (SettingsWidget::*toggle)();
    Ref<Image> SettingsWidget::*indicator;
    std::vector<ToggleListener::Heard> ToggleListener::*heard;
};
// The casts name the no-argument reader explicitly, which a bare address could not do for an
// overloaded name. The readers are plain static functions that need no widget, while the toggles
// and indicators are reached through a widget instance.
const std::vector<Setting> kSettings = {
    {"Sounds", static_cast<bool (*)()>(&SettingsWidget::isSoundActive), &SettingsWidget::ToggleSound,
     &SettingsWidget::soundDisabledIndicator, &ToggleListener::sound},
    {"Vibration", static_cast<bool (*)()>(&SettingsWidget::isVibrateActive), &SettingsWidget::ToggleVibration,
     &SettingsWidget::vibrationDisabledIndicator, &ToggleListener::vibration},
};

struct WidgetScene {
    SettingsWidget* widget = nullptr;
    ToggleListener* listener = nullptr;
};

// A widget with both indicators, drawn to begin with so that creation has to decide them.
WidgetScene OpenWidget(Engine& engine) {
    WidgetScene w;
    engine.scenes().OpenScene([&](Scene& s) {
        w.listener = &s.CreateObject("Listener").AddComponent<ToggleListener>();
        auto& root = s.CreateObject("Settings");
        root.AddComponent<Canvas>();
        auto* vibration = &root.CreateChild("NoVibration").AddComponent<Image>();
        auto* sound = &root.CreateChild("NoSound").AddComponent<Image>();
        w.widget = &root.AddComponent<SettingsWidget>();
        // The indicators are assigned inside the builder, so they are in place when the opened
        // scene brings the widget to life and it decides whether to draw them.
        w.widget->vibrationDisabledIndicator = vibration;
        w.widget->soundDisabledIndicator = sound;
    });
    return w;
}

TEST(SettingsWidgetTest, StoredValuesReadAsOnOnlyWhenAbsentOrOne) {
    const std::vector<std::pair<std::optional<int32_t>, bool>> table = {
        {std::nullopt, true}, {1, true}, {0, false}, {2, false}, {-1, false}};
    Engine engine;
    // No scene is opened, as the readers need nothing but the store. One engine serves the whole
    // table, so the absent case deletes the key rather than relying on nothing having been stored.
    for (const Setting& s : kSettings)
        for (const auto& [stored, on] : table) {
            // 999 stands for an absent value in the failure trace and is not written to the store.
            SCOPED_TRACE(testing::Message() << s.key << " stored " << (stored ? *stored : 999));
            if (stored)
                engine.prefs().SetInt(s.key, *stored);
            else
                engine.prefs().DeleteKey(s.key);
            EXPECT_EQ(s.read(), on) << "read from the store on every access";
        }
}

TEST(SettingsWidgetTest, CreationDrawsAnIndicatorExactlyForASettingThatIsOff) {
    struct Case {
        std::optional<int32_t> sounds, vibration;
    };
    // The cases set the two settings apart, so an indicator tied to the wrong key would be
    // noticed: {2, absent} must draw the sound indicator alone, and {1, 0} the vibration indicator
    // alone.
    for (const Case c :
         {Case{std::nullopt, std::nullopt}, Case{2, std::nullopt}, Case{std::nullopt, 0}, Case{1, 0}}) {
        Engine engine;
        if (c.sounds) engine.prefs().SetInt("Sounds", *c.sounds);
        if (c.vibration) engine.prefs().SetInt("Vibration", *c.vibration);
        const WidgetScene w = OpenWidget(engine);
        EXPECT_EQ(w.widget->soundDisabledIndicator->enabled, c.sounds.has_value() && *c.sounds != 1);
        EXPECT_EQ(w.widget->vibrationDisabledIndicator->enabled,
                  c.vibration.has_value() && *c.vibration != 1);
        EXPECT_TRUE(w.listener->sound.empty() && w.listener->vibration.empty()) << "creation raises nothing";
        EXPECT_FALSE(w.widget->isOpen);
    }
}

TEST(SettingsWidgetTest, ToggleRaisesTheNewValueWhileTheOldOneIsStillStored) {
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.key);
        Engine engine;
        const WidgetScene w = OpenWidget(engine);
        Image& indicator = *(w.widget->*s.indicator);

        (w.widget->*s.toggle)();
        // Nothing is stored yet, so the setting reads as on and the first toggle turns it off.
        // During the event the payload is false while the reader still says true and the key is
        // still absent. A subscriber that needs the new value must therefore take it from the
        // payload, not from the reader.
        EXPECT_EQ(w.listener->*s.heard, (std::vector<ToggleListener::Heard>{{false, true, -99}}));
        EXPECT_EQ(engine.prefs().GetInt(s.key, -99), 0);
        EXPECT_TRUE(indicator.enabled);

        (w.widget->*s.toggle)();
        // The second toggle mirrors the first: the payload is true while the reader still says off
        // and the store still holds the 0 from before.
        EXPECT_EQ((w.listener->*s.heard).back(), (ToggleListener::Heard{true, false, 0}));
        EXPECT_EQ(engine.prefs().GetInt(s.key, -99), 1);
        EXPECT_FALSE(indicator.enabled);
    }
}

TEST(SettingsWidgetTest, AStoredTwoIsOffAndTheNextToggleStoresOne) {
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.key);
        Engine engine;
        engine.prefs().SetInt(s.key, 2);
        const WidgetScene w = OpenWidget(engine);
        EXPECT_TRUE((w.widget->*s.indicator)->enabled);
        (w.widget->*s.toggle)();
        // A toggle inverts the on/off reading, not the stored number: 2 reads as off, so the new
        // value is on and is stored as 1.
        EXPECT_EQ(w.listener->*s.heard, (std::vector<ToggleListener::Heard>{{true, false, 2}}));
        EXPECT_EQ(engine.prefs().GetInt(s.key, -99), 1);
        EXPECT_TRUE(s.read());
        EXPECT_FALSE((w.widget->*s.indicator)->enabled);
    }
}

TEST(SettingsWidgetTest, SettingsButtonOpensThenClosesTheActiveDrawersOnly) {
    Engine engine;
    SettingsWidget* widget = nullptr;
    std::vector<SceneObject*> contents;  // the contents of the two live drawers
    SceneObject* dormantContent = nullptr;
    engine.scenes().OpenScene([&](Scene& s) {
        auto& root = s.CreateObject("Settings");
        root.AddComponent<Canvas>();
        root.CreateChild("Gear").AddComponent<UISpinAnimation>();
        // The content starts hidden and is switched through toggleOnOpen, so its own active flag
        // tells whether its drawer has been opened. The drawer's object gets its active state
        // before the widget is added, because the widget collects drawers on active objects.
        auto addDrawer = [&](const char* name, bool active) -> SceneObject& {
            auto& o = root.CreateChild(name);
            AddRect(o, {150.0f, 400.0f}, {0.0f, 0.0f});
            auto& drawer = o.AddComponent<UISlideAnimation_Drawer>();
            drawer.openAnchorPos = {0.0f, -300.0f, 0.0f};
            auto& content = o.CreateChild("Content");
            content.SetActive(false);
            drawer.toggleOnOpen.emplace_back(&content);
            o.SetActive(active);
            return content;
        };
        contents.push_back(&addDrawer("Options", true));
        contents.push_back(&addDrawer("More", true));
        dormantContent = &addDrawer("Dormant", false);
        widget = &root.AddComponent<SettingsWidget>();
    });
    ASSERT_EQ(widget->slideDrawers.size(), 2u) << "drawers on inactive objects are not collected";
    ASSERT_EQ(widget->spinAnims.size(), 1u);

    widget->ToggleSettings();
    EXPECT_TRUE(widget->isOpen);
    for (auto* c : contents) EXPECT_TRUE(c->activeSelf());
    // By 1.5 s the drawers have had time to open. The close that follows takes one second, so the
    // contents must still show at 2.4 s, 0.9 s into it, and be gone two frames after 2.5 s.
    StepUntil(engine, 1.5);

    widget->ToggleSettings();
    EXPECT_FALSE(widget->isOpen);
    StepUntil(engine, 2.4);
    for (auto* c : contents) EXPECT_TRUE(c->activeSelf()) << "contents stay while the drawer closes";
    StepUntil(engine, 2.5 + 2 * kFrame);
    for (auto* c : contents) EXPECT_FALSE(c->activeSelf());
    EXPECT_FALSE(dormantContent->activeSelf());
}

}  // namespace
