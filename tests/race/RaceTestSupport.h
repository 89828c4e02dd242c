// Shared pieces of the race-flow tests: quiet hamsters, a scorecard builder and an event recorder.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "hamsters/AIController.h"
#include "hamsters/Character.h"
#include "hamsters/PlayerController.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "race/CountdownTimer.h"
#include "race/FinishLine.h"
#include "race/GameManager.h"
#include "race/ScoreManager.h"
#include "race/Scorecard.h"

namespace munch::test {

// Hamsters without their own race behaviour: these tests watch the race flow, and a hamster's reactions
// to the same events (platform text, inflation, rank effects) belong to the hamster's own suite.
class QuietHamster : public Character {
    MUNCH_COMPONENT(QuietHamster)
public:
    void OnCreate() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
};

class QuietPlayer : public PlayerController {
    MUNCH_COMPONENT(QuietPlayer)
public:
    void OnCreate() override {}
    void OnFirstFrame() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
};

class QuietOpponent : public AIController {
    MUNCH_COMPONENT(QuietOpponent)
public:
    void OnCreate() override {}
    void OnFirstFrame() override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
};

// A scorecard with its two labels, under `parent` (or at the roots of `scene`).
inline Scorecard& MakeScorecard(Scene& scene, const std::string& name, Node* parent = nullptr) {
    SceneObject& object = scene.CreateObject(name, parent);
    auto& card = object.AddComponent<Scorecard>();
    card.nameText = &object.CreateChild("Name").AddComponent<Text>();
    card.scoreText = &object.CreateChild("Score").AddComponent<Text>();
    return card;
}

// A hamster's display name: the name of its root object.
inline std::string NameOf(const Character* c) {
    return c ? c->node().root().sceneObject().name() : "<null>";
}

// Writes the race events it hears, in order, as short lines ("score Ann 11/10", "end Cy,Ann").
// The progress clock raises every frame, so only its count and last value are kept.
class RaceRecorder : public Component {
    MUNCH_COMPONENT(RaceRecorder)
public:
    std::vector<std::string> log;
    int progressCount = 0;
    float lastProgress = -1.0f;
    // Read when the target is reached, to show what the race-end listeners get to see.
    Ref<Scorecard> watchedCard;
    Ref<ScoreManager> scores;
    // Read at the race start, to show what set-up has finished by then: the cards' x in board order.
    Ref<Node> scoreboardContent;

    void OnActivate() override {
        GameManager::OnGameStart.Subscribe(this, &RaceRecorder::OnGameStart);
        GameManager::OnUpdateGameDuration.Subscribe(this, &RaceRecorder::OnProgress);
        ScoreManager::OnTargetScoreReached.Subscribe(this, &RaceRecorder::OnTarget);
        ScoreManager::OnCharacterScoreUpdate.Subscribe(this, &RaceRecorder::OnScore);
        ScoreManager::OnGameEndEvent.Subscribe(this, &RaceRecorder::OnEnd);
        CountdownTimer::OnCountdownTick.Subscribe(this, &RaceRecorder::OnTick);
        CountdownTimer::OnCountdownEnd.Subscribe(this, &RaceRecorder::OnCountdownEnd);
        FinishLine::OnFinishEvent.Subscribe(this, &RaceRecorder::OnFinish);
    }
    void OnDeactivate() override {
        GameManager::OnGameStart.Unsubscribe(this, &RaceRecorder::OnGameStart);
        GameManager::OnUpdateGameDuration.Unsubscribe(this, &RaceRecorder::OnProgress);
        ScoreManager::OnTargetScoreReached.Unsubscribe(this, &RaceRecorder::OnTarget);
        ScoreManager::OnCharacterScoreUpdate.Unsubscribe(this, &RaceRecorder::OnScore);
        ScoreManager::OnGameEndEvent.Unsubscribe(this, &RaceRecorder::OnEnd);
        CountdownTimer::OnCountdownTick.Unsubscribe(this, &RaceRecorder::OnTick);
        CountdownTimer::OnCountdownEnd.Unsubscribe(this, &RaceRecorder::OnCountdownEnd);
        FinishLine::OnFinishEvent.Unsubscribe(this, &RaceRecorder::OnFinish);
    }

    void OnGameStart() {
        std::ostringstream line;
        line << "start registered=" << (scores ? scores->scoreDataList.size() : 0)
             << " progress=" << progressCount;
        if (scoreboardContent) {
            line << " board=";
            for (std::size_t i = 0; i < scoreboardContent->childCount(); ++i) {
                auto* card = scoreboardContent->child(i).sceneObject().GetComponent<Scorecard>();
                line << (i ? "," : "");
                if (card) line << card->characterPos().x;
            }
        }
        log.push_back(line.str());
    }
    void OnProgress(float progress) {
        ++progressCount;
        lastProgress = progress;
    }
    void OnTarget() {
        std::ostringstream line;
        line << "target";
        if (watchedCard && watchedCard->scoreText) line << " card=" << watchedCard->scoreText->text;
        if (scores && watchedCard)
            for (const auto& e : scores->scoreDataList)
                if (e.scoreCard == watchedCard.Get()) line << " entry=" << e.score;
        log.push_back(line.str());
    }
    void OnScore(Character* c, int32_t score, int32_t target) {
        log.push_back("score " + NameOf(c) + " " + std::to_string(score) + "/" + std::to_string(target));
    }
    void OnEnd(const std::vector<Character*>& ranking) {
        std::string line = "end ";
        for (std::size_t i = 0; i < ranking.size(); ++i) line += (i ? "," : "") + NameOf(ranking[i]);
        log.push_back(line);
    }
    void OnTick(int32_t n) { log.push_back("tick " + std::to_string(n) + " @" + Stamp()); }
    void OnCountdownEnd() { log.push_back("go @" + Stamp()); }
    void OnFinish() { log.push_back("finish"); }

private:
    static std::string Stamp() {
        std::ostringstream s;
        s << Time::time();
        return s.str();
    }
};

}  // namespace munch::test
