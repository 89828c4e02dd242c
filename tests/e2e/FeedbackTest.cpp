// What a race shows the player around its rules, in the real race scene: the points popping up over
// the hamster that bit, the boost and stun looks, the "not yet" of a refused press, the YOU tag, and
// that none of it changes anything the race itself reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/AutoplayBot.h"
#include "app/RaceWatch.h"
#include "content/Content.h"
#include "hamsters/BitePop.h"
#include "hamsters/BiteSquash.h"
#include "hamsters/Character.h"
#include "hamsters/EatController.h"
#include "hamsters/EffectLook.h"
#include "hamsters/GameplayButtons.h"
#include "hamsters/LaneSwitcher.h"
#include "hamsters/PlayerController.h"
#include "hamsters/PlayerMarker.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "platform/UI.h"
#include "race/GameProgressManager.h"
#include "screens/NotYetFeedback.h"
#include "vines/VineController.h"

using namespace munch;

namespace {

constexpr double kFrame = 1.0 / 60.0;
const Vec2 kScreen{540.0f, 960.0f};

// Every eat of the race, with the frame it came in and whether it started a boost or a stun.
class EatLog : public Component {
    MUNCH_COMPONENT(EatLog)
public:
    struct Eat {
        std::string eater;
        int64_t frame = 0;
        FoodAttributes food;
    };
    std::vector<Eat> eats;
    void OnActivate() override { EatController::OnEatEvent.Subscribe(this, &EatLog::OnEat); }
    void OnDeactivate() override { EatController::OnEatEvent.Unsubscribe(this, &EatLog::OnEat); }
    void OnEat(Character* eater, FoodAttributes food) {
        eats.push_back({eater ? eater->displayName() : std::string(), Time::frameCount(), food});
    }
};

struct Race {
    explicit Race(int32_t levelIndex, uint32_t seed) : engine(Config(seed)) {
        const auto error = RegisterContent(engine, ContentOptions{MUNCH_SOURCE_ASSETS});
        EXPECT_FALSE(error) << (error ? error->Message() : "");
        GameProgressManager::currentLevel(levelIndex);
        engine.input().SetScreenSize(static_cast<int>(kScreen.x), static_cast<int>(kScreen.y));
        engine.SetSceneLoadedHook([this](Scene& scene) {
            if (scene.buildIndex() != kRaceScene) return;
            watch = &scene.CreateObject("RaceWatch").AddComponent<RaceWatch>();
            log = &scene.CreateObject("EatLog").AddComponent<EatLog>();
        });
        engine.scenes().LoadScene(kRaceScene);
    }
    ~Race() { engine.SetSceneLoadedHook({}); }

    static EngineConfig Config(uint32_t seed) {
        EngineConfig config;
        config.seed = seed;
        return config;
    }
    void Step() {
        engine.Step(kFrame);
        if (botPlays) bot.AfterFrame(engine);
    }
    bool conveyorsRunning() {
        auto conveyors = engine.scenes().FindObjectsOfType<VineController>();
        if (conveyors.empty()) return false;
        for (VineController* c : conveyors)
            if (!c->countdownHasEnded) return false;
        return true;
    }
    template <class T>
    std::vector<T*> All() {
        return engine.scenes().FindObjectsOfType<T>();
    }
    Character* Hamster(const std::string& name) {
        for (Character* c : All<Character>())
            if (c->displayName() == name) return c;
        return nullptr;
    }
    // Where a world point is drawn by the scene's camera, in pixels from the bottom-left corner.
    Vec3 OnScreen(const Vec3& world) {
        Camera* camera = engine.scenes().FindObjectOfType<Camera>();
        return camera ? camera->WorldToScreenPoint(world, kScreen) : Vec3(-1.0f);
    }

    Engine engine;
    AutoplayBot bot;
    bool botPlays = true;
    Ref<RaceWatch> watch;
    Ref<EatLog> log;
};

BitePop* PopsOf(Character& hamster) {
    return hamster.node().root().sceneObject().GetComponentInChildren<BitePop>();
}

std::string Shown(const BitePop& pops, std::size_t label) {
    const BitePop::Label& l = pops.labels[label];
    return (l.points ? l.points->text : "") + "|" + (l.note ? l.note->text : "");
}

struct PopCounts {
    int plain = 0, boosts = 0, stuns = 0;
};

void CheckPops(int32_t levelIndex, uint32_t seed, PopCounts& counts) {
    int& boosts = counts.boosts;
    int& stuns = counts.stuns;
    int& plain = counts.plain;
    Race race(levelIndex, seed);
    std::map<std::string, int> shownBefore;
    std::map<const BitePop*, std::vector<int>> showingFrames;  // per label: frames in a row it has shown
    std::size_t eatsSeen = 0;
    for (int frame = 0; frame < 60 * 90 && !(race.watch && race.watch->ended()); ++frame) {
        race.Step();
        for (Character* hamster : race.All<Character>()) {
            BitePop* pops = PopsOf(*hamster);
            ASSERT_NE(pops, nullptr) << hamster->displayName();
            auto& frames = showingFrames[pops];
            frames.resize(pops->labels.size(), 0);
            for (std::size_t i = 0; i < pops->labels.size(); ++i) {
                // Drawn exactly while it is showing, and never for longer than a pop lasts: its
                // hamster cannot bite three times within one pop's time, so a label is not reused.
                ASSERT_EQ(pops->labels[i].canvas->enabled, pops->IsShowing(i));
                frames[i] = pops->IsShowing(i) ? frames[i] + 1 : 0;
                ASSERT_LE(frames[i], static_cast<int>(pops->duration * 60.0f) + 1) << hamster->displayName();
            }
        }
        // This frame's eats, by eater: each eater with something to say has one new pop saying it.
        std::map<std::string, std::vector<FoodAttributes>> eaten;
        for (; eatsSeen < race.log->eats.size(); ++eatsSeen) {
            const EatLog::Eat& eat = race.log->eats[eatsSeen];
            eaten[eat.eater].push_back(eat.food);
        }
        for (Character* hamster : race.All<Character>()) {
            const std::string name = hamster->displayName();
            BitePop& pops = *PopsOf(*hamster);
            const int before = shownBefore[name];
            shownBefore[name] = pops.shown();
            const auto found = eaten.find(name);
            if (found == eaten.end()) {
                EXPECT_EQ(pops.shown(), before) << name << " popped without a bite";
                continue;
            }
            int score = 0;
            FoodType kind = FoodType::Normal;
            for (const FoodAttributes& food : found->second) {
                score += food.foodScoreCount;
                if (food.foodEffectDuration > 0.0f && food.animSpeedModifier > 1.0f &&
                    kind == FoodType::Normal)
                    kind = FoodType::SpeedBoost;
                else if (food.foodEffectDuration > 0.0f && food.animSpeedModifier <= 1.0f)
                    kind = FoodType::StunEffect;
            }
            if (score == 0 && kind != FoodType::StunEffect) {
                EXPECT_EQ(pops.shown(), before) << name;
                continue;
            }
            ASSERT_EQ(pops.shown(), before + 1) << name << " at frame " << frame;
            EXPECT_EQ(pops.lastKind(), kind) << name;
            const std::string points =
                score == 0 ? "" : (score > 0 ? "+" : "-") + std::to_string(std::abs(score));
            const std::string expected = kind == FoodType::SpeedBoost ? points + "|SPEED UP!"
                                         : kind == FoodType::StunEffect
                                             ? (score == 0 ? "DIZZY!|" : points + "|DIZZY!")
                                             : points + "|";
            bool any = false;
            for (std::size_t i = 0; i < pops.labels.size(); ++i)
                if (pops.IsShowing(i) && Shown(pops, i) == expected) any = true;
            EXPECT_TRUE(any) << name << " should show " << expected;
            (kind == FoodType::SpeedBoost ? boosts : kind == FoodType::StunEffect ? stuns : plain)++;
        }
    }
    ASSERT_TRUE(race.watch->ended());
}

TEST(FeedbackTest, EveryScoredBiteOfAHamsterPopsOverItWithItsKindAndThePopIsGoneAfterItsTime) {
    // The fourth and the tenth level: plain, boost and stun leaves, and opponents who bite at all.
    PopCounts counts;
    for (const auto& [level, seed] : {std::pair<int32_t, uint32_t>{3, 7}, {9, 1}}) {
        SCOPED_TRACE("level " + std::to_string(level + 1));
        CheckPops(level, seed, counts);
    }
    // The races held every kind, or they proved little.
    EXPECT_GT(counts.plain, 10);
    EXPECT_GT(counts.boosts, 0);
    EXPECT_GT(counts.stuns, 0);
}

TEST(FeedbackTest, ABoostAndAStunEachHaveTheirLookForAsLongAsTheyLastAndLeaveTheMaterialsAsTheyWere) {
    Race race(9, 1);
    std::map<const EffectLook*, std::vector<std::shared_ptr<Material>>> plainMaterials;
    std::map<const EffectLook*, bool> wasTinted;
    int boostedFrames = 0, stunnedFrames = 0;
    for (int frame = 0; frame < 60 * 90 && !(race.watch && race.watch->ended()); ++frame) {
        race.Step();
        for (Character* hamster : race.All<Character>()) {
            EffectLook* look = hamster->node().root().sceneObject().GetComponentInChildren<EffectLook>();
            ASSERT_NE(look, nullptr);
            auto* eat = hamster->node().root().sceneObject().GetComponentInChildren<EatController>();
            auto* lanes = hamster->node().root().sceneObject().GetComponentInChildren<LaneSwitcher>();
            // The look follows the eater: stunned while the lanes are shut by a stun, boosted while
            // the boost's time runs. The race's end ends both at once, with the boost's time left
            // as it was.
            const bool boosting = eat->animSpeedBoostTime > 0.0f && !race.watch->ended();
            const EffectLook::Look expected = lanes->isStunned ? EffectLook::Look::Stunned
                                              : boosting       ? EffectLook::Look::Boosted
                                                               : EffectLook::Look::Plain;
            ASSERT_EQ(look->look(), expected) << hamster->displayName() << " at frame " << frame;
            for (const Ref<ParticleEffect>& fx : look->boostEffects)
                ASSERT_EQ(fx->isPlaying(), expected == EffectLook::Look::Boosted);
            for (const Ref<ParticleEffect>& fx : look->stunEffects)
                ASSERT_EQ(fx->isPlaying(), expected == EffectLook::Look::Stunned);
            std::vector<std::shared_ptr<Material>> now;
            for (const Ref<Renderer>& r : look->tinted)
                for (std::size_t i = 0; i < r->materials.size(); ++i) now.push_back(r->materials[i]);
            if (expected == EffectLook::Look::Plain) {
                // Plain again means the renderer's own materials again, the very ones of before.
                auto& before = plainMaterials[look];
                if (!before.empty() && wasTinted[look]) {
                    ASSERT_EQ(before, now) << hamster->displayName();
                }
                before = now;
                wasTinted[look] = false;
            } else {
                wasTinted[look] = true;
                (expected == EffectLook::Look::Boosted ? boostedFrames : stunnedFrames)++;
                const auto kept = plainMaterials.find(look);
                ASSERT_NE(kept, plainMaterials.end());
                ASSERT_EQ(kept->second.size(), now.size());
                for (std::size_t i = 0; i < now.size(); ++i) {
                    // Drawn with a tinted copy; the hamster's own material keeps its colour.
                    ASSERT_NE(now[i], kept->second[i]);
                    EXPECT_NE(now[i]->color, kept->second[i]->color);
                }
            }
        }
    }
    EXPECT_GT(boostedFrames, 60);
    EXPECT_GT(stunnedFrames, 60);
}

TEST(FeedbackTest, OnlyTheRefusedPressShakesItsButtonAndTheButtonComesBackToItsPlace) {
    Race race(0, 3);
    race.botPlays = false;
    for (int i = 0; i < 60 * 10 && !race.conveyorsRunning(); ++i) race.Step();
    ASSERT_TRUE(race.conveyorsRunning());
    auto* player = race.engine.scenes().FindObjectOfType<PlayerController>();
    ASSERT_NE(player, nullptr);
    LaneSwitcher& lanes = *player->laneSwitcher;
    NotYetFeedback* left = nullptr;
    NotYetFeedback* right = nullptr;
    for (NotYetFeedback* f : race.All<NotYetFeedback>())
        (f->button->gameplayControlButton == GameplayControlButton::LeftButton ? left : right) = f;
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    Button& leftButton = *left->button->GetComponent<Button>();
    Button& rightButton = *right->button->GetComponent<Button>();
    const Vec2 rightPlace = right->rect->anchoredPosition;
    const Color rightColor = right->image->color;

    // Taken: the hamster leans, the button stays as it is.
    ASSERT_TRUE(race.engine.ui().PressAt(leftButton));
    race.Step();
    race.Step();
    ASSERT_TRUE(lanes.isOnLane);
    EXPECT_EQ(left->refusals(), 0);
    EXPECT_FALSE(left->showing());

    // Refused, the bite still under way: only the pressed button shakes, and it dims.
    for (int i = 0; i < 6; ++i) race.Step();
    ASSERT_TRUE(race.engine.ui().PressAt(rightButton));
    race.Step();
    race.Step();
    EXPECT_EQ(right->refusals(), 1);
    EXPECT_EQ(left->refusals(), 0);
    EXPECT_TRUE(right->showing());
    race.Step();
    EXPECT_NE(right->rect->anchoredPosition.x, rightPlace.x);
    EXPECT_LT(right->image->color.x, rightColor.x);
    // And then it is back exactly where and as it was.
    for (int i = 0; i < static_cast<int>(right->duration * 60.0f) + 2; ++i) race.Step();
    EXPECT_FALSE(right->showing());
    EXPECT_EQ(right->rect->anchoredPosition, rightPlace);
    EXPECT_EQ(right->image->color, rightColor);

    // Once the hamster is back in the middle, a press is taken again and shows nothing.
    for (int i = 0; i < 60 * 3 && lanes.isOnLane; ++i) race.Step();
    ASSERT_FALSE(lanes.isOnLane);
    ASSERT_TRUE(race.engine.ui().PressAt(rightButton));
    race.Step();
    race.Step();
    EXPECT_TRUE(lanes.isOnLane);
    EXPECT_EQ(right->refusals(), 1);
}

TEST(FeedbackTest, OnlyThePlayersHamsterWearsTheTagUnderItInTheRaceAndOverItOnThePodiumAndNotInTheMenu) {
    Race race(0, 1);
    for (int i = 0; i < 60 * 8; ++i) race.Step();
    const std::vector<PlayerMarker*> markers = race.All<PlayerMarker>();
    ASSERT_EQ(markers.size(), 1u);
    auto* player = race.engine.scenes().FindObjectOfType<PlayerController>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(&markers[0]->node().root(), &player->node().root());
    const PlayerMarker& marker = *markers[0];
    for (const Ref<Canvas>& tag : {marker.raceTag, marker.podiumTag}) {
        const Text* text = tag->GetComponentInChildren<Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, "YOU");
    }
    // Every opponent is there, with none.
    EXPECT_EQ(race.All<Character>().size(), 4u);

    // In the race: drawn under the player's hamster, in its column, on the screen.
    EXPECT_TRUE(marker.raceTag->enabled);
    EXPECT_FALSE(marker.podiumTag->enabled);
    const Vec3 feet = race.OnScreen(player->charTransform->position());
    const Vec3 raceTag = race.OnScreen(marker.raceTag->node().position());
    EXPECT_LT(raceTag.y, feet.y);
    EXPECT_NEAR(raceTag.x, feet.x, 15.0f);
    EXPECT_GT(raceTag.y, 0.0f);

    // On the podium: over its head, on the screen.
    for (int i = 0; i < 60 * 90 && !race.watch->overlayOpen(); ++i) race.Step();
    ASSERT_TRUE(race.watch->overlayOpen());
    EXPECT_TRUE(marker.onPodium());
    EXPECT_FALSE(marker.raceTag->enabled);
    EXPECT_TRUE(marker.podiumTag->enabled);
    const Vec3 podiumFeet = race.OnScreen(player->charTransform->position());
    const Vec3 podiumTag = race.OnScreen(marker.podiumTag->node().position());
    EXPECT_GT(podiumTag.y, podiumFeet.y + 30.0f);
    EXPECT_NEAR(podiumTag.x, podiumFeet.x, 15.0f);
    EXPECT_LT(podiumTag.y, kScreen.y);
    EXPECT_GT(podiumTag.x, 0.0f);
    EXPECT_LT(podiumTag.x, kScreen.x);

    // The same hamster in the start menu's shop wears none.
    race.engine.scenes().LoadScene(kStartMenuScene);
    for (int i = 0; i < 60; ++i) race.engine.Step(kFrame);
    const std::vector<PlayerMarker*> inMenu = race.All<PlayerMarker>();
    ASSERT_EQ(inMenu.size(), 1u);
    EXPECT_FALSE(inMenu[0]->raceTag->enabled);
    EXPECT_FALSE(inMenu[0]->podiumTag->enabled);
}

// What the race itself came to: every eat in order with its frame, and the ranking.
struct Outcome {
    std::vector<std::string> eats;
    std::vector<std::string> ranking;
    int64_t endFrame = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome RunRace(int32_t levelIndex, uint32_t seed, bool withFeedback) {
    Race race(levelIndex, seed);
    Outcome out;
    bool switchedOff = false;
    for (int frame = 0; frame < 60 * 90 && !(race.watch && race.watch->ended()); ++frame) {
        race.Step();
        // Once the opponents are in the race, everything that only shows goes: each hamster's
        // feedback object and the buttons' "not yet".
        if (!withFeedback && !switchedOff && race.All<Character>().size() == 4) {
            for (BitePop* pops : race.All<BitePop>()) pops->sceneObject().SetActive(false);
            for (NotYetFeedback* f : race.All<NotYetFeedback>()) f->sceneObject().SetActive(false);
            EXPECT_TRUE(race.All<BiteSquash>().empty());
            EXPECT_TRUE(race.All<EffectLook>().empty());
            switchedOff = true;
        }
    }
    EXPECT_TRUE(race.watch->ended());
    for (const EatLog::Eat& eat : race.log->eats)
        out.eats.push_back(std::to_string(eat.frame) + " " + eat.eater + " " +
                           std::to_string(eat.food.foodScoreCount));
    for (const RaceWatch::Place& place : race.watch->ranking)
        out.ranking.push_back(place.name + " " + std::to_string(place.score));
    out.endFrame = race.watch->endFrame;
    return out;
}

TEST(FeedbackTest, ARaceComesOutTheSameWithEverythingThatOnlyShowsSwitchedOff) {
    for (const auto& [level, seed] : {std::pair<int32_t, uint32_t>{0, 1}, {3, 7}, {9, 1}}) {
        SCOPED_TRACE("level " + std::to_string(level + 1) + ", seed " + std::to_string(seed));
        const Outcome shown = RunRace(level, seed, true);
        const Outcome bare = RunRace(level, seed, false);
        EXPECT_GT(shown.eats.size(), 20u);
        EXPECT_EQ(shown.eats, bare.eats);
        EXPECT_EQ(shown.ranking, bare.ranking);
        EXPECT_EQ(shown.endFrame, bare.endFrame);
    }
}

}  // namespace
