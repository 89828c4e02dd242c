// The game's music on one source kept for the whole run: menu, race, booster and ranking music.
#pragma once

#include <memory>
#include <vector>

#include "platform/Audio.h"
#include "platform/Component.h"
#include "platform/Curve.h"
#include "platform/Subscriptions.h"

namespace munch {

class Character;

class BGMManager : public Component {
    MUNCH_COMPONENT(BGMManager)
public:
    // The manager that persists; tests false until one is created and again once it is destroyed.
    static inline Ref<BGMManager> instance;

    std::shared_ptr<SoundClip> menuBGM;
    std::shared_ptr<SoundClip> gameplayBGM;
    std::shared_ptr<SoundClip> winnerBGM;
    std::shared_ptr<SoundClip> loseBGM;
    std::shared_ptr<SoundClip> boosterSFX;
    AnimationCurve boosterVolumeCurve;
    Ref<SoundSource> audio;
    bool isWinner = false;

    void OnCreate() override;
    void OnActivate() override;

private:
    void OnStartMenuLoadEventListener();
    void OnGameStartListener();
    void OnTargetScoreReachedListener();
    void OnGameEndListener(const std::vector<Character*>& ranking);
    void OnGameEndBoosterEndListener();
    void OnSoundToggleListener(bool isActive);

    // Plays `clip` from its start on the music source.
    void PlayClip(const std::shared_ptr<SoundClip>& clip);
    Sequence VolumeCurve();
    // Ends the booster's volume curve and gives the music back the volume it had before.
    void EndBoosterVolume();

    // The source's volume when the booster took it over; kept while the booster runs.
    float volumeBeforeBooster_ = 1.0f;
    bool boosterRunning_ = false;
    Subscriptions subscriptions_{Subscriptions::WhileActive};
    // The menu-load listener of the one surviving manager: made on creation and undone on its first
    // deactivation, which no activation makes again (the game's own order; a manager switched off and
    // on no longer hears the menu load).
    Subscriptions menuLoad_{Subscriptions::WhileActive};
};

}  // namespace munch
