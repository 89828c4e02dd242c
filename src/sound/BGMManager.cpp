#include "sound/BGMManager.h"

#include "hamsters/Character.h"
#include "hamsters/PlayerController.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "shared/RaceEvents.h"
#include "shared/ScreenEvents.h"

namespace munch {

namespace {
// One unit along the booster curve lasts four seconds of play.
constexpr float kBoosterCurveRate = 0.25f;
}  // namespace

void BGMManager::OnCreate() {
    audio = GetComponent<SoundSource>();
    if (!instance) {
        instance = this;
        Engine::Get().scenes().DontDestroyOnLoad(sceneObject());
        // Only the surviving manager hears the menu load, from its creation to its first deactivation.
        menuLoad_.Subscribe(StartScreenManagerEvents::OnStartMenuLoadEvent, this,
                            &BGMManager::OnStartMenuLoadEventListener);
    } else if (instance.Get() != this) {
        // The music must not restart when a scene with its own manager is loaded again.
        Destroy(sceneObject());
    }
}

void BGMManager::OnActivate() {
    subscriptions_.Subscribe(GameManagerEvents::OnGameStart, this, &BGMManager::OnGameStartListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnTargetScoreReached, this,
                             &BGMManager::OnTargetScoreReachedListener);
    subscriptions_.Subscribe(CutoutMaskUI_ManagerEvents::OnGameEndBoosterEnd, this,
                             &BGMManager::OnGameEndBoosterEndListener);
    subscriptions_.Subscribe(ScoreManagerEvents::OnGameEndEvent, this, &BGMManager::OnGameEndListener);
    subscriptions_.Subscribe(SettingsWidgetEvents::OnSoundToggle, this, &BGMManager::OnSoundToggleListener);
}

void BGMManager::PlayClip(const std::shared_ptr<SoundClip>& clip) {
    if (!audio) return;
    audio->clip = clip;
    audio->Play();
}

void BGMManager::EndBoosterVolume() {
    if (!boosterRunning_) return;
    boosterRunning_ = false;
    StopAllSequences();
    if (audio) audio->SetVolume(volumeBeforeBooster_);
}

// A scene left while the booster still played must not leave its volume behind either.
void BGMManager::OnStartMenuLoadEventListener() {
    EndBoosterVolume();
    PlayClip(menuBGM);
}

void BGMManager::OnGameStartListener() {
    EndBoosterVolume();
    PlayClip(gameplayBGM);
}

void BGMManager::OnTargetScoreReachedListener() {
    if (audio) audio->Stop();
    if (audio && !boosterRunning_) volumeBeforeBooster_ = audio->volume();
    boosterRunning_ = true;
    PlayClip(boosterSFX);
    StartSequence(VolumeCurve());
}

void BGMManager::OnGameEndListener(const std::vector<Character*>& ranking) {
    const PlayerController* player = Engine::Get().scenes().FindObjectOfType<PlayerController>();
    const Character* first = ranking.empty() ? nullptr : ranking.front();
    isWinner = first && player && &first->sceneObject() == &player->sceneObject();
}

// The booster's curve shapes the roar only; the ranking music and all music after it play at the
// volume the music had before.
void BGMManager::OnGameEndBoosterEndListener() {
    StopAllSequences();
    EndBoosterVolume();
    if (audio) audio->Stop();
    PlayClip(isWinner ? winnerBGM : loseBGM);
}

// Turning the sound on starts the current clip again from its beginning.
void BGMManager::OnSoundToggleListener(bool isActive) {
    if (!audio) return;
    audio->SetEnabled(isActive);
    audio->Play();
}

// Runs until the ranking music takes over, which puts the music's own volume back.
Sequence BGMManager::VolumeCurve() {
    float t = 0.0f;
    for (;;) {
        if (audio) audio->SetVolume(boosterVolumeCurve.Evaluate(t));
        co_await WaitForEndOfFrame();
        t += Time::deltaTime() * kBoosterCurveRate;
    }
}

}  // namespace munch
