// The music source follows the stored sound setting from the program's first scene on, whichever
// scene that is, and the switch in the settings brings it back.
#include <gtest/gtest.h>

#include <string>

#include "content/Content.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "screens/SettingsWidget.h"
#include "sound/BGMManager.h"

using namespace munch;

namespace {

// Starts the game afresh for several first scenes and stored sound settings, and checks that the
// music source is enabled, playing and audible just when it should be. Flipping the setting must
// then flip the music.
TEST(MusicAtStart, TheMusicSourceStartsAsTheStoredSoundSettingSays) {
    struct Case {
        const char* what;
        int firstScene;
        int storedSound;  // -1: never stored
    };
    const Case cases[] = {
        {"menu, fresh install", kStartMenuScene, -1}, {"menu, sound on", kStartMenuScene, 1},
        {"menu, sound off", kStartMenuScene, 0},      {"race, sound on", kRaceScene, 1},
        {"race, sound off", kRaceScene, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine;
        // For -1 nothing is stored, which is how a first start looks; the music is then expected
        // to play.
        if (c.storedSound >= 0) engine.prefs().SetInt("Sounds", c.storedSound);
        const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS});
        ASSERT_FALSE(error) << error->Message();
        // Content has to be registered first, as it supplies the scenes.
        engine.scenes().LoadScene(c.firstScene);
        engine.StepFrames(10);
        ASSERT_TRUE(BGMManager::instance);
        const SoundSource& music = *BGMManager::instance->audio;
        const bool soundOn = c.storedSound != 0;
        EXPECT_EQ(music.enabled(), soundOn);
        EXPECT_EQ(music.isPlaying(), soundOn);
        EXPECT_EQ(music.EffectiveVolume() > 0.0f, soundOn) << "heard";

        // Starts from the opposite state each time, so the table covers switching on as well as
        // off.
        SettingsWidget::isSoundActive(!soundOn);
        EXPECT_EQ(music.isPlaying(), !soundOn) << "the switch turns it the other way";
    }
}

}  // namespace
