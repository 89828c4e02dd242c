// The race-end ceremony in the real race scene, headless and seeded: from the winning bite through the
// admiration shot, the booster and the overlay's close and open, to every hamster on its podium place,
// and what a win or a loss leaves in the store and the analytics reports.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/AutoplayBot.h"
#include "camera/CameraMovement.h"
#include "content/Content.h"
#include "content/ScreenKit.h"
#include "hamsters/BodyShapeController.h"
#include "hamsters/Character.h"
#include "hamsters/CheekController.h"
#include "hamsters/HamsterAnimationController.h"
#include "hamsters/PlayerController.h"
#include "hamsters/RankingTower.h"
#include "platform/Analytics.h"
#include "platform/Animator.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "race/EventManager.h"
#include "race/GameManager.h"
#include "race/GameProgressManager.h"
#include "race/ScoreManager.h"
#include "screens/CutoutHole_UITransition.h"
#include "screens/CutoutMaskUI_Manager.h"

using namespace munch;

namespace {

// Plays whole races through to the podium in fixed steps of a sixtieth of a second and checks what
// the ceremony did. A probe component, put into the race scene when it loads, writes the order and
// time of the race-end events into a set of notes, along with values that exist only at those
// moments. When the run stops, the final scene, the stored progress and the analytics records are
// copied into the same notes. The checks work on these notes alone, after the engine has gone. A
// won race and a lost one share the ceremony checks and differ in what they expect to be stored
// and reported.
constexpr double kFrame = 1.0 / 60.0;
// The bot wins the first level with this seed; nobody presses anything with the loss seed.
constexpr uint32_t kWinSeed = 3;
constexpr uint32_t kLossSeed = 5;

struct CeremonyNotes {
    std::vector<std::string> log;  // the race-end events in the order they were raised
    double gameEnd = -1.0, admiration = -1.0, overlayBoosterEnd = -1.0, hamstersBoosterEnd = -1.0,
           delayDone = -1.0;
    int admirations = 0;
    std::string levelName;
    std::string winner;
    bool playerWon = false;
    float winnerStartY = 0.0f;
    float winnerRise = 0.0f;  // when the overlay has closed, before the podium
    bool towerActiveForHamsters = false;
    float winnerCheeks = 0.0f, winnerBody = 0.0f;  // at the ranking, fully grown

    // After the ceremony.
    struct Hamster {
        std::string name;
        int32_t rank = -1;
        Vec3 at{0.0f};
        // Far from anything in the scene, so a hamster without a podium place fails the position
        // check instead of matching by chance.
        Vec3 place{1e9f};
        std::string state;
        float cheeks = 0.0f, body = 0.0f;
        // One strip that is still active clears this; a hamster with no strips listed keeps it
        // true.
        bool stripsOff = true;
    };
    std::vector<Hamster> hamsters;
    bool overlayOpen = false;
    Vec3 camera{0.0f}, rankingCamPos{0.0f};
    float cameraFacesWinner = 0.0f;  // cosine between its view and the winner
    int32_t storedCurrent = -1, storedUnlocked = -1;
    std::vector<AnalyticsRecord> analytics;

    // What the screen showed: the race-time elements seen during the race, and those still showing
    // from half a second after the winning bite to the end of the run; the ceremony's own elements.
    std::set<std::string> raceHudInRace, raceHudInCeremony;
    bool scoreboardThroughCeremony = true;
    bool facesAboveScoreboard = true;
    bool facesShown = false;
    bool endPanelShown = false;
};

// The elements a player needs only while racing, by their names in the race scene.
const std::vector<std::string>& RaceTimeElements() {
    static const std::vector<std::string> names = {"LeftButton", "RightButton", "BiteMeter", "TapHint"};
    return names;
}

const SceneObject* Named(Engine& engine, const std::string& name) {
    const Scene* scene = engine.scenes().activeScene();
    return scene ? scene->FindObject(name) : nullptr;
}

// Drawn somewhere on the screen: live, and its rectangle overlaps the screen.
bool Showing(const SceneObject* object) {
    if (!object || !object->activeInHierarchy()) return false;
    const UIRect* rect = object->GetComponent<UIRect>();
    if (!rect) return true;
    const Rect r = rect->ScreenRect();
    return r.max().x > 0.0f && r.max().y > 0.0f && r.min.x < Screen::width() && r.min.y < Screen::height() &&
           r.size.x > 0.0f && r.size.y > 0.0f;
}

// After every frame: what of the HUD a player would see at this moment.
void WatchTheScreen(Engine& engine, CeremonyNotes& notes) {
    const bool ceremony = notes.gameEnd >= 0.0 && Time::time() > notes.gameEnd + 0.5;
    for (const std::string& name : RaceTimeElements()) {
        if (!Showing(Named(engine, name))) continue;
        if (notes.gameEnd < 0.0) notes.raceHudInRace.insert(name);
        if (ceremony) notes.raceHudInCeremony.insert(name);
    }
    if (!ceremony) return;
    const SceneObject* board = Named(engine, "Scoreboard");
    if (!Showing(board)) notes.scoreboardThroughCeremony = false;
    const SceneObject* faces = Named(engine, "FacesBanner");
    if (Showing(faces) && board) {
        notes.facesShown = true;
        // Up in the top row, clear of the scoreboard and of the scene below it.
        if (faces->GetComponent<UIRect>()->ScreenRect().min.y <
            board->GetComponent<UIRect>()->ScreenRect().max().y)
            notes.facesAboveScoreboard = false;
    }
    if (Showing(Named(engine, screens::kEndPanel))) notes.endPanelShown = true;
}

// Reads the first blend shape of the cheek mesh, found among the hamster's children. Without a
// controller or mesh it gives -1, which fails the lower bound of 20 checked at the ranking.
float CheekWeight(const Character& c) {
    const CheekController* cheeks = c.charTransform->sceneObject().GetComponentInChildren<CheekController>();
    return cheeks && cheeks->skinnedMesh ? cheeks->skinnedMesh->GetBlendShapeWeight(0) : -1.0f;
}
// Unlike the cheeks, the body controller is looked up on the hamster's own object. -1 stands for a
// missing controller or bubble and is below the 0.05 asked for at the ranking.
float BodyRadius(const Character& c) {
    const BodyShapeController* body = c.charTransform->sceneObject().GetComponent<BodyShapeController>();
    return body && body->bodyBubble ? body->bodyBubble->radius : -1.0f;
}

class CeremonyProbe : public Component {
    MUNCH_COMPONENT(CeremonyProbe)
public:
    // Must be set before the first subscribed event is raised, because the handlers use it
    // unchecked.
    CeremonyNotes* notes = nullptr;
    // Empty until the ranking comes, and still empty afterwards if the ranking had nobody in it.
    Ref<Character> winner;

    // The events are static and belong to no scene, so each subscription here needs its
    // counterpart in OnDeactivate. Two of them are called OnGameEndBoosterEnd: the overlay's and
    // the EventManager's are separate events with separate handlers.
    void OnActivate() override {
        GameManager::OnGameStart.Subscribe(this, &CeremonyProbe::OnGameStart);
        ScoreManager::OnGameEndEvent.Subscribe(this, &CeremonyProbe::OnGameEnd);
        EventManager::OnAdmirationModeEnd.Subscribe(this, &CeremonyProbe::OnAdmiration);
        CutoutMaskUI_Manager::OnGameEndBoosterEnd.Subscribe(this, &CeremonyProbe::OnOverlayBoosterEnd);
        EventManager::OnGameEndBoosterEnd.Subscribe(this, &CeremonyProbe::OnHamstersBoosterEnd);
        CutoutMaskUI_Manager::OnWinnerBoosterEndDelayDone.Subscribe(this, &CeremonyProbe::OnDelayDone);
    }
    void OnDeactivate() override {
        GameManager::OnGameStart.Unsubscribe(this, &CeremonyProbe::OnGameStart);
        ScoreManager::OnGameEndEvent.Unsubscribe(this, &CeremonyProbe::OnGameEnd);
        EventManager::OnAdmirationModeEnd.Unsubscribe(this, &CeremonyProbe::OnAdmiration);
        CutoutMaskUI_Manager::OnGameEndBoosterEnd.Unsubscribe(this, &CeremonyProbe::OnOverlayBoosterEnd);
        EventManager::OnGameEndBoosterEnd.Unsubscribe(this, &CeremonyProbe::OnHamstersBoosterEnd);
        CutoutMaskUI_Manager::OnWinnerBoosterEndDelayDone.Unsubscribe(this, &CeremonyProbe::OnDelayDone);
    }

    // The name is taken at the start, ahead of a win that moves the stored level on, and is later
    // compared with the level in the analytics report.
    void OnGameStart() {
        if (const GameManager* game = Engine::Get().scenes().FindObjectOfType<GameManager>())
            notes->levelName = game->currentLevelDataSO().name;
    }
    void OnGameEnd(const std::vector<Character*>& ranked) {
        notes->log.push_back("ranking");
        notes->gameEnd = Time::time();
        // The log entry and the time are already written, so even an empty ranking starts the
        // give-up clock in RunCeremony.
        if (ranked.empty()) return;
        winner = ranked.front();
        notes->winner = winner->displayName();
        notes->playerWon = dynamic_cast<const PlayerController*>(winner.Get()) != nullptr;
        // The height the booster's lift is measured from in OnOverlayBoosterEnd.
        notes->winnerStartY = winner->charTransform->position().y;
        // Cheeks and body have to be measured here: by the end of the run the hamsters are
        // expected to have shrunk back.
        notes->winnerCheeks = CheekWeight(*winner);
        notes->winnerBody = BodyRadius(*winner);
    }
    void OnAdmiration() {
        notes->log.push_back("admiration end");
        ++notes->admirations;
        notes->admiration = Time::time();
    }
    void OnOverlayBoosterEnd() {
        notes->log.push_back("overlay booster end");
        notes->overlayBoosterEnd = Time::time();
        // This has to be read before the hamsters are put on the podium, which replaces the height
        // reached. A winner that started at 0.5 and is now at 6.5 has risen 6, inside the expected
        // 2 to 15.
        if (winner) notes->winnerRise = winner->charTransform->position().y - notes->winnerStartY;
    }
    void OnHamstersBoosterEnd() {
        notes->log.push_back("hamsters booster end");
        notes->hamstersBoosterEnd = Time::time();
        // Looked up during the event itself; a lookup after the run could not tell whether the
        // tower was there in time.
        notes->towerActiveForHamsters = Engine::Get().scenes().FindObjectOfType<RankingTower>() != nullptr;
    }
    void OnDelayDone() {
        notes->log.push_back("delay done");
        notes->delayDone = Time::time();
    }
};

void Collect(Engine& engine, CeremonyNotes& notes, const Ref<Character>& winner) {
    SceneManager& scenes = engine.scenes();
    const RankingTower* tower = scenes.FindObjectOfType<RankingTower>();
    for (const Character* c : scenes.FindObjectsOfType<Character>()) {
        CeremonyNotes::Hamster h;
        h.name = c->displayName();
        h.rank = c->rank;
        h.at = c->charTransform->position();
        if (tower)
            if (const Node* place = tower->GetRankPosition(c->rank)) h.place = place->position();
        if (const Animator* a = c->charTransform->sceneObject().GetComponentInChildren<Animator>())
            h.state = a->currentStateName();
        h.cheeks = CheekWeight(*c);
        h.body = BodyRadius(*c);
        for (const Ref<Node>& n : c->disableOnBoosterEnd)
            if (n && n->sceneObject().activeSelf()) h.stripsOff = false;
        notes.hamsters.push_back(h);
    }
    if (const CutoutMaskUI_Manager* overlay = scenes.FindObjectOfType<CutoutMaskUI_Manager>();
        overlay && !overlay->cutouts.empty() && overlay->cutouts.front()) {
        const CutoutHole_UITransition& hole = *overlay->cutouts.front();
        notes.overlayOpen = hole.rectTransform && hole.rectTransform->sizeDelta == hole.OpenSizeOnScreen();
    }
    if (const CameraMovement* camera = scenes.FindObjectOfType<CameraMovement>()) {
        notes.camera = camera->node().position();
        notes.rankingCamPos = camera->rankingCamPos;
        if (winner) {
            const Vec3 towards = glm::normalize(winner->charTransform->position() - notes.camera);
            notes.cameraFacesWinner = glm::dot(camera->node().forward(), towards);
        }
    }
    notes.storedCurrent = GameProgressManager::currentLevel();
    notes.storedUnlocked = GameProgressManager::unlockedLevel();
    notes.analytics = engine.analytics().records();
}

// One race at `level` with the stored progress given, run until two seconds after the overlay began
// to open on the podium (its opening takes 1.5 s).
CeremonyNotes RunCeremony(uint32_t seed, bool autoplay, int32_t current, int32_t unlocked) {
    EngineConfig config;
    config.seed = seed;
    Engine engine(config);
    CeremonyNotes notes;
    if (const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS})) {
        ADD_FAILURE() << error->Message();
        return notes;
    }
    GameProgressManager::currentLevel(current);
    GameProgressManager::unlockedLevel(unlocked);
    Ref<CeremonyProbe> probe;
    engine.SetSceneLoadedHook([&probe, &notes](Scene& scene) {
        probe = &scene.CreateObject("CeremonyProbe").AddComponent<CeremonyProbe>();
        probe->notes = &notes;
    });
    engine.scenes().LoadScene(kRaceScene);
    AutoplayBot bot;
    for (int frame = 0; frame < 60 * 300; ++frame) {
        engine.Step(kFrame);
        if (autoplay) bot.AfterFrame(engine);
        WatchTheScreen(engine, notes);
        if (notes.delayDone >= 0.0 && Time::time() - notes.delayDone > 2.0) break;
        // A ceremony that never comes: give up well after it should have ended.
        if (notes.gameEnd >= 0.0 && notes.delayDone < 0.0 && Time::time() - notes.gameEnd > 30.0) break;
    }
    Collect(engine, notes, probe ? probe->winner : Ref<Character>());
    return notes;
}

// What every ceremony shows, won or lost.
void ExpectTheWholeCeremony(const CeremonyNotes& n) {
    const std::vector<std::string> order = {"ranking", "admiration end", "overlay booster end",
                                            "hamsters booster end", "delay done"};
    EXPECT_EQ(n.log, order);
    EXPECT_EQ(n.admirations, 1);
    // Admiration: 1 s back and turn, 0.5 s dolly; then 1.5 s wait and a 0.5 s close; then 0.25 s.
    EXPECT_NEAR(n.admiration - n.gameEnd, 1.5, 2 * kFrame + 1e-6);
    EXPECT_NEAR(n.overlayBoosterEnd - n.admiration, 2.0, 2 * kFrame + 1e-6);
    EXPECT_EQ(n.hamstersBoosterEnd, n.overlayBoosterEnd) << "both booster-end events come in one step";
    EXPECT_NEAR(n.delayDone - n.hamstersBoosterEnd, 0.25, kFrame + 1e-6);
    EXPECT_TRUE(n.overlayOpen);
    EXPECT_TRUE(n.towerActiveForHamsters) << "the podium must be up before the hamsters look for it";

    // The booster lifts the winner clearly, and not out of the camera's reach, before the overlay closes.
    EXPECT_GT(n.winnerRise, 2.0f);
    EXPECT_LT(n.winnerRise, 15.0f);
    // Grown at the finish, round but not overblown.
    EXPECT_GT(n.winnerCheeks, 20.0f);
    EXPECT_LE(n.winnerCheeks, 100.0f);
    EXPECT_GT(n.winnerBody, 0.05f);
    EXPECT_LE(n.winnerBody, 0.3f);

    ASSERT_EQ(n.hamsters.size(), 4u);
    std::set<int32_t> ranks;
    for (const CeremonyNotes::Hamster& h : n.hamsters) {
        SCOPED_TRACE(h.name);
        ranks.insert(h.rank);
        EXPECT_NEAR(h.at.x, h.place.x, 1e-4f);
        EXPECT_NEAR(h.at.y, h.place.y, 1e-4f);
        EXPECT_NEAR(h.at.z, h.place.z, 1e-4f);
        if (h.rank == 0) {
            EXPECT_EQ(h.name, n.winner);
            EXPECT_EQ(h.state, "Win");
        }
        if (h.rank == 2) {
            EXPECT_EQ(h.state, "Lose");
        }
        if (h.rank == 1 || h.rank == 3) {
            EXPECT_NE(h.state, "Win");
        }
        // Shrunk back at the race end, and their conveyors and displays put away.
        EXPECT_LT(h.cheeks, 1.0f);
        EXPECT_LT(h.body, 0.01f);
        EXPECT_TRUE(h.stripsOff);
    }
    EXPECT_EQ(ranks, (std::set<int32_t>{0, 1, 2, 3}));

    // The ranking view: at its place, still facing the winner on the top step.
    EXPECT_NEAR(glm::length(n.camera - n.rankingCamPos), 0.0f, 1e-4f);
    EXPECT_GT(n.cameraFacesWinner, 0.999f);

    // The lean buttons and the bite meter were up in the race and are gone for the admiration shot
    // and the podium; the scoreboard stays throughout, the faces keep to the top row, and the end
    // panel comes up.
    for (const char* name : {"LeftButton", "RightButton", "BiteMeter"})
        EXPECT_EQ(n.raceHudInRace.count(name), 1u) << name;
    EXPECT_EQ(n.raceHudInCeremony, std::set<std::string>{});
    EXPECT_TRUE(n.scoreboardThroughCeremony);
    EXPECT_TRUE(n.facesShown);
    EXPECT_TRUE(n.facesAboveScoreboard);
    EXPECT_TRUE(n.endPanelShown);
}

TEST(CeremonyTest, AWonRaceEndsOnThePodiumAndAdvancesTheFirstLevel) {
    const CeremonyNotes n = RunCeremony(kWinSeed, true, 0, 0);
    ASSERT_TRUE(n.playerWon) << "the bot is expected to win the first level with this seed";
    ExpectTheWholeCeremony(n);
    // A first race shows the tap hint until the first tap; the ceremony does not bring it back.
    EXPECT_EQ(n.raceHudInRace.count("TapHint"), 1u);

    EXPECT_EQ(n.storedCurrent, 1);
    EXPECT_EQ(n.storedUnlocked, 1);

    ASSERT_EQ(n.analytics.size(), 2u);
    EXPECT_EQ(n.analytics[0].kind, AnalyticsRecord::Kind::GameStarted);
    EXPECT_EQ(n.analytics[0].level, n.levelName);
    EXPECT_FALSE(n.levelName.empty());
    EXPECT_EQ(n.analytics[1].kind, AnalyticsRecord::Kind::GameFinished);
    EXPECT_TRUE(n.analytics[1].completed);
    EXPECT_EQ(n.analytics[1].score, 1.0f);
}

TEST(CeremonyTest, ALostRaceRunsTheSameCeremonyAndLeavesTheStoredLevels) {
    // A replayed level below the frontier, and a player who never presses.
    const CeremonyNotes n = RunCeremony(kLossSeed, false, 1, 3);
    // playerWon is false by default, so without a named winner a race that never ended would pass
    // for a loss.
    ASSERT_FALSE(n.winner.empty());
    ASSERT_FALSE(n.playerWon);
    ExpectTheWholeCeremony(n);

    // Both stored values must be the ones passed in: current level 1, unlocked level 3.
    EXPECT_EQ(n.storedCurrent, 1);
    EXPECT_EQ(n.storedUnlocked, 3);

    ASSERT_EQ(n.analytics.size(), 2u);
    EXPECT_EQ(n.analytics[0].kind, AnalyticsRecord::Kind::GameStarted);
    EXPECT_EQ(n.analytics[0].level, n.levelName);
    EXPECT_EQ(n.analytics[1].kind, AnalyticsRecord::Kind::GameFinished);
    EXPECT_FALSE(n.analytics[1].completed);
    EXPECT_EQ(n.analytics[1].score, 0.0f);
}

}  // namespace
