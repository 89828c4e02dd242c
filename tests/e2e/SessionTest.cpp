// Whole sessions as a player plays them: splash, menu, races, end panels and back, and what a second run
// of the program finds in the store afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "app/SessionBot.h"
#include "content/Content.h"
#include "hamsters/PlayerController.h"
#include "platform/Audio.h"
#include "platform/Engine.h"
#include "platform/Node.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "race/GameProgressManager.h"
#include "screens/PersistingCanvas.h"
#include "sound/BGMManager.h"
#include "support/ScratchDir.h"
#include "wardrobe/CoinManager.h"
#include "wardrobe/HamsterAccessoryManager.h"

using namespace munch;
namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;
// Far beyond the few races these sessions run; a session still going then has stalled.
constexpr int kFrameLimit = 60 * 60 * 20;

using munch::testing::ScratchDir;

std::unique_ptr<Engine> StartEngine(const fs::path& dataDir, uint32_t seed) {
    EngineConfig config;
    config.dataDir = dataDir;
    config.seed = seed;
    auto engine = std::make_unique<Engine>(config);
    const auto error = RegisterContent(*engine, ContentOptions{MUNCH_SOURCE_ASSETS});
    EXPECT_FALSE(error) << (error ? error->Message() : "");
    return engine;
}

// Steps until the bot has reported `races` races; false when the session stalls.
bool PlayRaces(Engine& engine, SessionBot& bot, std::size_t races) {
    for (int frame = 0; frame < kFrameLimit; ++frame) {
        if (bot.races().size() >= races) return true;
        engine.Step(kFrame);
        bot.AfterFrame(engine);
    }
    return false;
}

// What a scene load left alive, looked at one frame after it, once duplicates have removed themselves.
struct LoadCheck {
    int buildIndex = -1;
    std::size_t musicManagers = 0;
    std::size_t persistingCanvases = 0;
    const void* music = nullptr;
    bool menuTune = false;  // the music source holds the menu tune
};

}  // namespace

TEST(Session, SceneFlowKeepsOneMusicManagerAndOnePersistingCanvasAcrossEveryLoad) {
    auto engine = StartEngine({}, 3);
    SessionBot::Policy policy;
    policy.menuEvery = 2;
    SessionBot bot(policy);
    std::vector<LoadCheck> checks;
    bool pending = false;
    bot.Attach(*engine, [&](Scene& scene) {
        checks.push_back({scene.buildIndex()});
        pending = true;
    });
    engine->scenes().LoadScene(kSplashScene);
    std::vector<int> levels;
    for (int frame = 0; frame < kFrameLimit && bot.races().size() < 3; ++frame) {
        engine->Step(kFrame);
        if (pending) {
            // One frame after the load: the second manager and canvas destroy themselves at its end.
            LoadCheck& c = checks.back();
            c.musicManagers = engine->scenes().FindObjectsOfType<BGMManager>().size();
            c.persistingCanvases = engine->scenes().FindObjectsOfType<PersistingCanvas>().size();
            c.music = BGMManager::instance.Get();
            if (BGMManager* m = BGMManager::instance.Get())
                c.menuTune = m->audio && m->audio->clip == m->menuBGM;
            pending = false;
        }
        bot.AfterFrame(*engine);
    }
    ASSERT_EQ(bot.races().size(), 3u);
    // Race 1 goes on to the next level, race 2 back to the menu, which starts race 3.
    std::vector<int> order;
    for (const LoadCheck& c : checks) order.push_back(c.buildIndex);
    EXPECT_EQ(order, (std::vector<int>{kSplashScene, kStartMenuScene, kRaceScene, kRaceScene, kStartMenuScene,
                                       kRaceScene}));
    for (const LoadCheck& c : checks) {
        EXPECT_EQ(c.musicManagers, 1u) << "scene " << c.buildIndex;
        EXPECT_EQ(c.persistingCanvases, 1u) << "scene " << c.buildIndex;
        // The very manager of the splash plays on, never a fresh one.
        EXPECT_EQ(c.music, checks.front().music);
        // The menu announces itself on its first frame and the manager answers with the menu tune.
        if (c.buildIndex == kStartMenuScene) {
            EXPECT_TRUE(c.menuTune);
        }
    }
    // The bot won race 1 and went on to the next level; race 2 sent it to the menu, whose start
    // button plays the stored level.
    EXPECT_EQ(bot.races()[0].choice, "next");
    EXPECT_EQ(bot.races()[1].choice, "menu");
    if (bot.races()[0].won) {
        EXPECT_EQ(bot.races()[1].level, bot.races()[0].level + 1);
    }
    if (bot.races()[1].won) {
        EXPECT_EQ(bot.races()[2].level, bot.races()[1].level + 1);
    }
    bot.Detach(*engine);
}

TEST(Session, WinsLossesRetriesAndAnOutfitSurviveIntoASecondRun) {
    const ScratchDir scratch("session-restart");
    const fs::path data = scratch.path();
    int32_t level = 0, unlocked = 0, coins = 0, purchases = 0, cloth = 0, hat = 0;
    std::string color;
    {
        auto engine = StartEngine(data, 5);
        SessionBot::Policy policy;
        policy.menuEvery = 3;
        // The player sits the second race out, so it loses that one and retries.
        policy.plays = [](int number) { return number != 2; };
        SessionBot bot(policy);
        bot.Attach(*engine);
        engine->scenes().LoadScene(kSplashScene);
        ASSERT_TRUE(PlayRaces(*engine, bot, 4));
        const auto& races = bot.races();
        EXPECT_TRUE(races[0].won);
        EXPECT_FALSE(races[1].won);
        EXPECT_EQ(races[1].choice, "retry");
        EXPECT_EQ(races[2].level, races[1].level) << "a retry replays the level lost";
        EXPECT_EQ(races[1].level, races[0].level + 1);
        EXPECT_EQ(races[2].choice, "menu");
        // The first outfit is free, so the first menu visit bought one.
        EXPECT_GE(bot.purchases(), 1);
        bot.Detach(*engine);

        level = GameProgressManager::currentLevel();
        unlocked = GameProgressManager::unlockedLevel();
        coins = CoinManager::coinCount();
        purchases = PlayerController::timesPurchasedRandomize();
        cloth = PlayerController::ClothIndex();
        hat = PlayerController::HatIndex();
        color = engine->prefs().GetString("ClothColor", "");
        EXPECT_EQ(purchases, bot.purchases());
        EXPECT_GT(coins, 0);
        EXPECT_FALSE(color.empty());
    }

    // A second program run on the same store.
    auto engine = StartEngine(data, 6);
    EXPECT_EQ(GameProgressManager::currentLevel(), level);
    EXPECT_EQ(GameProgressManager::unlockedLevel(), unlocked);
    EXPECT_EQ(CoinManager::coinCount(), coins);
    EXPECT_EQ(PlayerController::timesPurchasedRandomize(), purchases);
    EXPECT_EQ(PlayerController::ClothIndex(), cloth);
    EXPECT_EQ(PlayerController::HatIndex(), hat);
    EXPECT_EQ(engine->prefs().GetString("ClothColor", ""), color);

    // Its menu dresses the hamster in the stored outfit: only the stored hat shows.
    engine->scenes().LoadScene(kSplashScene);
    for (int frame = 0; frame < 60 * 10 && engine->scenes().activeBuildIndex() != kStartMenuScene; ++frame)
        engine->Step(kFrame);
    ASSERT_EQ(engine->scenes().activeBuildIndex(), kStartMenuScene);
    engine->StepFrames(2);
    const auto* wardrobe = engine->scenes().FindObjectOfType<HamsterAccessoryManager>();
    ASSERT_NE(wardrobe, nullptr);
    ASSERT_LT(static_cast<std::size_t>(hat), wardrobe->hats.size());
    for (std::size_t i = 0; i < wardrobe->hats.size(); ++i)
        EXPECT_EQ(wardrobe->hats[i]->sceneObject().activeSelf(), i == static_cast<std::size_t>(hat)) << i;
    fs::remove_all(data);
}

namespace {

// What the store holds in memory against what its file says, key by key, as one line each.
std::vector<std::string> StoreAgainstFile(PreferenceStore& store, const fs::path& file) {
    std::ifstream in(file);
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    std::vector<std::string> differences;
    if (doc.is_discarded()) return {"the file is not JSON"};
    for (const char* key : {"currentLevel", "unlockedLevel", "coinCount", "timesPurchasedRandomize",
                            "ClothIndex", "HatIndex"}) {
        const int onDisk = doc["ints"].value(key, 0);
        if (onDisk != store.GetInt(key))
            differences.push_back(std::string(key) + ": " + std::to_string(store.GetInt(key)) +
                                  " in memory, " + std::to_string(onDisk) + " on disk");
    }
    if (doc["strings"].value("ClothColor", "") != store.GetString("ClothColor"))
        differences.push_back("ClothColor differs");
    return differences;
}

}  // namespace

// Saves are coalesced, but a race's result and the end panel do not wait: the frame a level is won in,
// and the frame the end panel can be pressed, end with the file holding the whole store.
TEST(Session, ARaceEndAndItsEndPanelAreOnDiskAtTheEndOfTheirFrame) {
    const ScratchDir scratch("session-saves");
    auto engine = StartEngine(scratch.path(), 7);
    SessionBot::Policy policy;
    policy.menuEvery = 2;
    policy.plays = [](int number) { return number != 2; };  // one race lost on purpose
    SessionBot bot(policy);
    bot.Attach(*engine);
    engine->scenes().LoadScene(kSplashScene);
    int32_t level = GameProgressManager::currentLevel();
    std::size_t reported = 0;
    int wins = 0, panels = 0;
    for (int frame = 0; frame < kFrameLimit && bot.races().size() < 4; ++frame) {
        engine->Step(kFrame);
        bot.AfterFrame(*engine);
        const bool won = GameProgressManager::currentLevel() > level;
        const bool panel = bot.races().size() != reported;
        if (!won && !panel) continue;
        SCOPED_TRACE(won ? "the frame a race was won in" : "the frame the end panel took presses");
        EXPECT_EQ(StoreAgainstFile(engine->prefs(), scratch.path() / "prefs.json"),
                  std::vector<std::string>{});
        wins += won;
        panels += panel;
        level = GameProgressManager::currentLevel();
        reported = bot.races().size();
    }
    bot.Detach(*engine);
    EXPECT_EQ(panels, 4);
    EXPECT_GE(wins, 2);
}

namespace {

std::string RunProgram(const std::string& args, int& exitCode) {
#ifdef MUNCH_EMULATOR
    const std::string runner = std::string(MUNCH_EMULATOR) + " ";
#else
    const std::string runner;
#endif
    const std::string command = runner + "'" + MUNCH_BINARY + "' " + args + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    const int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

}  // namespace

TEST(Session, TheProgramPlaysASessionOfFiveRacesAndStoresTheProgress) {
    const ScratchDir scratch("session-program");
    const fs::path data = scratch.path();
    int exitCode = -1;
    const std::string out =
        RunProgram("--headless --autoplay --races 5 --seed 1 --data-dir '" + data.string() + "'", exitCode);
    ASSERT_EQ(exitCode, 0) << out;

    const std::regex line(R"(^race (\d+): level (\d+): 1\. \S+ -?\d+.* \| (won|lost), coins (-?\d+)$)");
    std::vector<int> numbers;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        const std::string text =
            out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::smatch m;
        if (std::regex_match(text, m, line)) numbers.push_back(std::stoi(m[1]));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5})) << out;

    std::ifstream in(data / "prefs.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << text;
    for (const char* key :
         {"currentLevel", "unlockedLevel", "coinCount", "timesPurchasedRandomize", "ClothIndex", "HatIndex"})
        EXPECT_TRUE(doc["ints"].contains(key)) << key << "\n" << text;
    EXPECT_TRUE(doc["strings"].contains("ClothColor")) << text;
    for (const char* key : {"Vibration", "Sounds"})
        if (doc["ints"].contains(key)) {
            EXPECT_TRUE(doc["ints"][key].is_number_integer()) << key;
        }
    fs::remove_all(data);
}
