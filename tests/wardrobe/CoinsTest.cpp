/*
 * Checks the coin purse and the random outfit purchase that spends from it, together with the
 * labels, button, haptics and stored preferences they touch. A test first writes preferences, then
 * calls Build, which opens a scene and runs one frame in which the player restores the outfit and
 * announces a price. It then buys, eats or sets the purse, and compares the store, the UI and what
 * the recorder heard. Preferences and haptics belong to the engine and outlast a scene, so tests
 * that build repeatedly clear or measure them per case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "hamsters/EatController.h"
#include "hamsters/PlayerController.h"
#include "platform/Curve.h"
#include "platform/Engine.h"
#include "platform/Haptics.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/UI.h"
#include "wardrobe/CoinManager.h"
#include "wardrobe/CoinUI.h"
#include "wardrobe/HamsterAccessoryManager.h"
#include "wardrobe/RandomizePriceUI.h"
#include "wardrobe/StoredColor.h"

using namespace munch;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Hears the price announcements and the purse, and reads the store while the purse event is raised.
class WardrobeRecorder : public Component {
    MUNCH_COMPONENT(WardrobeRecorder)
public:
    std::vector<int32_t> prices;
    std::vector<int32_t> coinEvents;
    std::vector<int32_t> storedDuringEvent;
    void OnActivate() override {
        PlayerController::OnRandomizePriceUpdate.Subscribe(this, &WardrobeRecorder::OnPrice);
        CoinManager::OnUpdateCoinEvent.Subscribe(this, &WardrobeRecorder::OnCoins);
    }
    // The events are static and outlast a scene, so each subscription is paired with a removal to
    // keep a recorder from an earlier Build from being called.
    void OnDeactivate() override {
        PlayerController::OnRandomizePriceUpdate.Unsubscribe(this, &WardrobeRecorder::OnPrice);
        CoinManager::OnUpdateCoinEvent.Unsubscribe(this, &WardrobeRecorder::OnCoins);
    }
    void OnPrice(int32_t p) { prices.push_back(p); }
    void OnCoins(int32_t c) {
        coinEvents.push_back(c);
        // The store has to be read inside the handler, because after the setter returns the moment
        // between announcing and storing is gone.
        storedDuringEvent.push_back(CoinManager::coinCount());
    }
};

class CoinsTest : public ::testing::Test {
protected:
    // The purchase panel, a coin label and the player's hamster with four cloths and three hats; the
    // player's first frame runs before this returns.
    void Build(AnimationCurve curve = AnimationCurve::Constant(0.03f)) {
        engine.scenes().OpenScene([&](Scene& s) {
            recorder = &s.CreateObject("Recorder").AddComponent<WardrobeRecorder>();
            SceneObject& panel = s.CreateObject("Panel");
            priceUI = &panel.AddComponent<RandomizePriceUI>();
            priceUI->coinText = &panel.CreateChild("Price").AddComponent<Text>();
            purchase = &panel.CreateChild("Buy").AddComponent<Button>();
            priceUI->purchaseButton = purchase;
            SceneObject& label = s.CreateObject("Coins");
            // Kept inactive while it is wired, so CoinUI becomes active with coinCountText already
            // set.
            label.SetActive(false);
            coinUI = &label.AddComponent<CoinUI>();
            coinUI->coinCountText = &label.CreateChild("Text").AddComponent<Text>();
            label.SetActive(true);

            SceneObject& root = s.CreateObject("Player");
            player = &root.AddComponent<PlayerController>();
            player->randomizePriceCurve = std::move(curve);
            player->changeEquipFX = &root.CreateChild("Sparkle").AddComponent<ParticleEffect>();
            SceneObject& model = root.CreateChild("Model");
            outfit = &model.AddComponent<HamsterAccessoryManager>();
            outfit->clothMesh = &model.CreateChild("Cloth").AddComponent<SkinnedMesh>();
            for (const char* name : {"No Cloths", "Shirt", "Dress", "Cape"})
                outfit->clothMaterials.push_back(std::make_shared<Material>(name));
            for (int i = 0; i < 3; ++i) outfit->hats.push_back(&model.CreateChild("Hat").node());

            SceneObject& rivalRoot = s.CreateObject("Rival");
            rival = &rivalRoot.AddComponent<Character>();
        });
        // The price and outfit are read from preferences during this frame, so values a test wants
        // seen must be stored before Build.
        engine.Step(kFrame);
    }
    void SetCoins(int32_t n) { engine.prefs().SetInt("coinCount", n); }
    // The fallback of -999 is no valid purse, so a missing key cannot pass for a stored 0.
    int32_t Coins() { return engine.prefs().GetInt("coinCount", -999); }
    int32_t Purchases() { return engine.prefs().GetInt("timesPurchasedRandomize", -999); }

    Engine engine;
    WardrobeRecorder* recorder = nullptr;
    RandomizePriceUI* priceUI = nullptr;
    Button* purchase = nullptr;
    CoinUI* coinUI = nullptr;
    PlayerController* player = nullptr;
    Character* rival = nullptr;
    HamsterAccessoryManager* outfit = nullptr;
};

TEST_F(CoinsTest, ThePriceComesFromTheCurveScaledRaisedToTheFloorOrIsFree) {
    struct Case {
        const char* name;
        AnimationCurve curve;
        int32_t purchases;
        int32_t coins;
        int32_t price;
        const char* label;
        bool interactable;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The curve is sampled at purchases / 100 and scaled by 1000. A result under one coin is free,
    // and other prices are at least 50: 0.0009 gives 0.9 and is free, 0.03 gives 30 and becomes
    // 50, 0.4 gives 400. Scaling 1e7 goes past the int32_t range and stops at its maximum. The
    // button needs coins equal to the price or more, so 50 buys and 49 does not.
    const Case cases[] = {
        {"curve 0", AnimationCurve::Constant(0.0f), 0, 0, 0, "FREE", true},
        {"below one coin", AnimationCurve::Constant(0.0009f), 0, 0, 0, "FREE", true},
        {"10 raised to the floor", AnimationCurve::Constant(0.01f), 0, 50, 50, "50", true},
        {"30 raised to the floor", AnimationCurve::Constant(0.03f), 0, 49, 50, "50", false},
        {"400", AnimationCurve::Constant(0.4f), 0, 1000, 400, "400", true},
        {"sampled at purchases / 100", AnimationCurve({{0.0f, 0.0f}, {0.4f, 0.4f}}), 40, 0, 400, "400",
         false},
        {"saturates", AnimationCurve::Constant(1e7f), 0, 0, 2147483647, "2147483647", false},
        {"infinity is free", AnimationCurve::Constant(inf), 0, 0, 0, "FREE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one engine, so the previous case's purchases and coins are wiped before
        // this case's are stored.
        engine.prefs().DeleteAll();
        engine.prefs().SetInt("timesPurchasedRandomize", c.purchases);
        SetCoins(c.coins);
        Build(c.curve);
        EXPECT_EQ(recorder->prices, (std::vector<int32_t>{c.price}));
        EXPECT_EQ(priceUI->coinText->text, c.label);
        EXPECT_EQ(purchase->interactable, c.interactable);
    }
}

TEST_F(CoinsTest, APurchasePaysTheOldPriceStoresTheOutfitAndAnnouncesTheNewPrice) {
    SetCoins(120);
    // No purchases sample the curve at 0 for a price of 50, and one purchase samples it at 0.01
    // for 200. From 120 coins the first buy leaves 70, too few for the second.
    Build(AnimationCurve({{0.0f, 0.05f}, {0.01f, 0.2f}}));
    ASSERT_EQ(recorder->prices, (std::vector<int32_t>{50}));
    EXPECT_TRUE(purchase->interactable);

    // A copy of the generator foretells the draws without advancing the engine's own. It is taken
    // after Build, so draws made there cannot shift it.
    RandomGenerator probe = engine.random();
    const int32_t cloth = probe.Range(0, 4);
    const int32_t hat = probe.Range(0, 3);
    // These initialisers run left to right, giving the order cloth, hat, hue, saturation, value;
    // reordering them would predict another outfit.
    const float h = probe.Value(), s = probe.Value(), v = probe.Value();
    player->RandomizeEquipment();

    EXPECT_EQ(Coins(), 70);
    EXPECT_EQ(Purchases(), 1);
    EXPECT_EQ(recorder->prices, (std::vector<int32_t>{50, 200}));
    EXPECT_EQ(recorder->coinEvents, (std::vector<int32_t>{70}));
    EXPECT_EQ(coinUI->coinCountText->text, "70");
    EXPECT_EQ(priceUI->coinText->text, "200");
    EXPECT_FALSE(purchase->interactable);
    EXPECT_TRUE(player->changeEquipFX->isPlaying());
    EXPECT_EQ(PlayerController::ClothIndex(), cloth);
    EXPECT_EQ(PlayerController::HatIndex(), hat);
    EXPECT_EQ(PlayerController::ClothColor(), HsvToRgb(h, s, v));
    EXPECT_EQ(outfit->clothIndex, cloth);
    EXPECT_TRUE(outfit->hats[static_cast<std::size_t>(hat)]->sceneObject().activeSelf());
}

TEST_F(CoinsTest, ThePurchaseCountStopsAtTheLargestInt) {
    engine.prefs().SetInt("timesPurchasedRandomize", 2147483647);
    SetCoins(10);
    Build(AnimationCurve::Constant(0.0f));  // free, so any purse buys
    player->RandomizeEquipment();
    // One more would overflow int32_t, so the count holds at its maximum while the purchase itself
    // still goes through.
    EXPECT_EQ(Purchases(), 2147483647);
    player->RandomizeEquipment();
    EXPECT_EQ(Purchases(), 2147483647);
}

TEST_F(CoinsTest, APurchaseThePurseCannotCoverDoesNothing) {
    SetCoins(40);
    Build(AnimationCurve::Constant(0.05f));
    EXPECT_FALSE(purchase->interactable);
    // Copied before the refused purchase, so the matching next number at the end shows that
    // refusing drew nothing.
    RandomGenerator probe = engine.random();
    player->RandomizeEquipment();
    EXPECT_EQ(Coins(), 40);
    // Reading back the fallback of -1 shows that the count was never stored, not merely left at 0.
    EXPECT_EQ(engine.prefs().GetInt("timesPurchasedRandomize", -1), -1);
    EXPECT_FALSE(engine.prefs().HasKey("ClothIndex"));
    EXPECT_FALSE(engine.prefs().HasKey("ClothColor"));
    EXPECT_FALSE(player->changeEquipFX->isPlaying());
    EXPECT_EQ(recorder->prices, (std::vector<int32_t>{50}));
    EXPECT_EQ(engine.random().NextU32(), probe.NextU32());
}

TEST_F(CoinsTest, AFreePurchaseRunsEveryStep) {
    Build(AnimationCurve::Constant(0.0f));
    player->RandomizeEquipment();
    // No purse was stored beforehand, so 0 instead of the -999 fallback shows that a free purchase
    // still writes it. The event is raised as well, although the amount has not changed.
    EXPECT_EQ(Coins(), 0);
    EXPECT_EQ(recorder->coinEvents, (std::vector<int32_t>{0}));
    EXPECT_EQ(Purchases(), 1);
    EXPECT_TRUE(engine.prefs().HasKey("ClothColor"));
    EXPECT_EQ(recorder->prices, (std::vector<int32_t>{0, 0}));
}

TEST_F(CoinsTest, OnlyThePlayersEatsPayAndVibrateWhenVibrationIsOn) {
    struct Case {
        const char* name;
        int vibration;  // -1: never stored
        bool playersEat;
        int32_t coins;
        int32_t purse;
        int pulses;
    };
    // The purse starts at 10: eating 3 gives 13, -4 gives 6, and -14 would give -4 but is held at
    // 0. Only a missing setting or a stored 1 vibrates.
    const Case cases[] = {
        {"fresh install vibrates", -1, true, 3, 13, 1},
        {"vibration on", 1, true, 3, 13, 1},
        {"vibration off", 0, true, 3, 13, 0},
        {"a stored 2 reads as off", 2, true, 3, 13, 0},
        {"a food that costs coins lowers the purse", 1, true, -4, 6, 1},
        {"down to empty and never below", 1, true, -14, 0, 1},
        {"an opponent's eat", 1, false, 3, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.prefs().DeleteAll();
        if (c.vibration >= 0) engine.prefs().SetInt("Vibration", c.vibration);
        SetCoins(10);
        Build();
        // The pulse counter runs on across the cases, so each one compares against its own
        // starting count.
        const int32_t pulsesBefore = engine.haptics().pulseCount();
        EatController::OnEatEvent.Raise(c.playersEat ? static_cast<Character*>(player) : rival,
                                        FoodAttributes{1, c.coins, 0.0f, 1.0f});
        EXPECT_EQ(Coins(), c.purse);
        EXPECT_EQ(engine.haptics().pulseCount() - pulsesBefore, c.pulses);
    }
}

TEST_F(CoinsTest, TheFirstFrameRestoresTheStoredOutfitAndStartsTheHaptics) {
    engine.prefs().SetInt("ClothIndex", 2);
    engine.prefs().SetInt("HatIndex", 1);
    StoredColor::Set("ClothColor", Color{0.0f, 1.0f, 0.0f, 1.0f});
    Build();
    // Cloth index 2 is Dress, counting No Cloths as 0; the expected name carries the instance
    // suffix twice.
    EXPECT_EQ(outfit->clothMesh->material()->name, "Dress (Instance) (Instance)");
    EXPECT_EQ(outfit->clothMesh->material()->color, (Color{0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_FALSE(outfit->hats[0]->sceneObject().activeSelf());
    EXPECT_TRUE(outfit->hats[1]->sceneObject().activeSelf());
    EXPECT_EQ(engine.haptics().initializeCount(), 1);
    // Further frames must not start the haptics again.
    engine.StepFrames(3);
    EXPECT_EQ(engine.haptics().initializeCount(), 1);
}

TEST_F(CoinsTest, AStoredOutfitTheWardrobeNoLongerHasFallsBackWithoutForgettingIt) {
    engine.prefs().SetInt("ClothIndex", 9);
    engine.prefs().SetInt("HatIndex", 5);
    Build();
    // Four cloths allow indices 0 to 3, so 9 falls back to 0, while hat 5 of three shows no hat at
    // all. The stored numbers stay as they were.
    EXPECT_EQ(outfit->clothIndex, 0);
    // rfind with position 0 is a prefix test, so any instance suffix on the material name is
    // ignored.
    EXPECT_EQ(outfit->clothMesh->material()->name.rfind("No Cloths", 0), 0u);
    for (const auto& hat : outfit->hats) EXPECT_FALSE(hat->sceneObject().activeSelf());
    EXPECT_EQ(engine.prefs().GetInt("ClothIndex"), 9);
    EXPECT_EQ(engine.prefs().GetInt("HatIndex"), 5);
}

TEST_F(CoinsTest, ThePurseAnnouncesANewCountBeforeStoringIt) {
    SetCoins(5);
    Build();
    EXPECT_EQ(coinUI->coinCountText->text, "5");
    CoinManager::coinCount(8);
    EXPECT_EQ(recorder->coinEvents, (std::vector<int32_t>{8}));
    // The event carries 8 while the store still holds 5, so a listener must use the argument and
    // not read the purse back.
    EXPECT_EQ(recorder->storedDuringEvent, (std::vector<int32_t>{5}));
    EXPECT_EQ(CoinManager::coinCount(), 8);
    EXPECT_EQ(coinUI->coinCountText->text, "8");
    // A purse that was never stored, or was deleted, reads as 0.
    engine.prefs().DeleteKey("coinCount");
    EXPECT_EQ(CoinManager::coinCount(), 0);
}

}  // namespace
