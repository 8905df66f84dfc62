/*
 * Exercises the skin choice from both ends: the menu carousel that writes it and the level loader
 * that reads it. The two sides are linked by the integer under kSelectedSkinIndexKey in a settings
 * store, which the fixture installs along with the templates before any scene is loaded. Each test
 * puts an index in the store or leaves it out, loads a small JSON scene, runs frames, and then
 * reads back the spawned entity, the stored index and the log. Tests that loop over cases reuse
 * one world, so they clear away what a case made before loading the next.
 */
#include "player/skins.h"

#include "platform/storage/settings_store.h"
#include "player/player.h"
#include "session/game.h"
#include "session/level_controller.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace barnhold {
namespace {

using bh::Entity;
using bh::LogLevel;
using bh::Vec3;

// Matched against the log, so a change of the loader's wording has to be made here too.
constexpr const char* kOutOfRange = "Selected skin index is out of range. Defaulting to 0.";

// Menu models and level characters of four skins; the level ones carry Player and a
// "PlayerRenderer" body, except "Broken".
constexpr const char* kSkinTemplates = R"({"assets": [
  {"type": "Material", "name": "Skin"}]})";

// The root carries no name of its own; the tests find the spawned skin by the template's name.
std::string MenuSkin(const std::string& name) { return R"({"template": ")" + name + R"(", "root": {}})"; }
// The "PlayerRenderer" child is the entity the loader test expects in Game's
// _playerMaterialObject. Its material refers to the asset in kSkinTemplates, which the fixture
// adds first.
std::string LevelSkin(const std::string& name) {
    return R"({"template": ")" + name + R"(", "root": {"tag": "Player", "components": [{"type": "JUHealth"}, {"type": "Player"}],
      "children": [{"name": "Body", "tag": "PlayerRenderer", "components": [{"type": "MeshRenderer", "material": "@Material/Skin"}]}]}})";
}

class SkinsTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    // The store is a member and so already constructed when this body hands out its address.
    SkinsTest() {
        bh::SettingsStore::SetCurrent(&store);
        EXPECT_TRUE(AddAssets("skins.json", kSkinTemplates).ok);
        for (const char* n : {"MenuA", "MenuB", "MenuC"}) EXPECT_TRUE(AddAssets(std::string(n) + ".json", MenuSkin(n)).ok);
        for (const char* n : {"Hero0", "Hero1", "Hero2", "Hero3"})
            EXPECT_TRUE(AddAssets(std::string(n) + ".json", LevelSkin(n)).ok);
        // Broken has the Player tag but no Player component, so a lookup by tag would also find an
        // instance that was made and then left behind.
        EXPECT_TRUE(AddAssets("Broken.json", R"({"template": "Broken", "root": {"tag": "Player"}})").ok);
    }
    // The base fixture is destroyed after the store member, so the current-store pointer is
    // cleared while the store is still alive.
    ~SkinsTest() override { bh::SettingsStore::SetCurrent(nullptr); }

    // The fields are pasted in behind a comma, so they must hold at least one JSON member and no
    // trailing comma. Spot is turned by 90 degrees to tell offsets along the world's x axis from
    // offsets along its own.
    SkinManager* LoadCarousel(const std::string& fields = R"("skins": ["@Template/MenuA", "@Template/MenuB", "@Template/MenuC"])") {
        Entity* root = LoadSceneJson(R"({"entities": [
          {"name": "Spot", "position": [1, 0, 2], "rotation": [0, 90, 0]},
          {"name": "Carousel", "components": [{"type": "SkinManager", "spawnPosition": "#/Spot", )" + fields + "}]}]}");
        // Not fatal, because gtest's ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_NE(root, nullptr);
        // Takes the first manager in the world, so an earlier carousel has to be destroyed before
        // another is loaded.
        return world().FindFirst<SkinManager>();
    }
    // Frames until the switch has ended (at most two seconds); the frames it took.
    int StepUntilArrived(SkinManager& carousel) {
        // The limit of 128 frames at 64 a second keeps a switch that never ends from hanging the
        // test. With no switch running the result is 0.
        int frames = 0;
        while (carousel.isTransitioning && frames < 128) {
            Step();
            ++frames;
        }
        return frames;
    }
    // Gives an empty string when no skin is shown, so callers needn't test the handle first.
    static std::string Shown(const SkinManager& carousel) {
        Entity* e = carousel.currentSkinInstance.Get();
        return e ? e->name() : "";
    }

    bh::SettingsStore store;
    const Vec3 display{1, 0, 2};
};

TEST_F(SkinsTest, TheCarouselWrapsAroundBothWaysAndSavesEachChoice) {
    // Index 2 is the last of three, so the first press of NextSkin has to wrap to 0, and
    // PreviousSkin then wraps from 0 back to 2.
    store.SetInt(kSelectedSkinIndexKey, 2);
    SkinManager* carousel = LoadCarousel();
    Step();
    ASSERT_EQ(Shown(*carousel), "MenuC");
    EXPECT_LT(bh::Distance(carousel->currentSkinInstance->transform().position(), display), 1e-5f);
    // With the display at (1, 0, 2) the two sides are (6, 0, 2) and (-4, 0, 2).
    EXPECT_EQ(carousel->offscreenRight, display + Vec3(5, 0, 0));  // world sides, whatever the spot's turn
    EXPECT_EQ(carousel->offscreenLeft, display - Vec3(5, 0, 0));

    struct Case {
        void (SkinManager::*press)();
        int index;
        const char* shown;
        float enterSide;  // the arriving skin comes in from this side
    };
    for (const Case& c : {Case{&SkinManager::NextSkin, 0, "MenuA", 1}, Case{&SkinManager::PreviousSkin, 2, "MenuC", -1}}) {
        (carousel->*c.press)();
        // Read before any frame runs, so the press itself must do the saving.
        EXPECT_EQ(store.GetInt(kSelectedSkinIndexKey), c.index);
        const int frames = StepUntilArrived(*carousel);
        EXPECT_EQ(carousel->currentSkinIndex, c.index);
        EXPECT_EQ(Shown(*carousel), c.shown);
        // The switch ends once the skin is close enough: within 0.1 of the spot, but still on the
        // side it came from. Code that needs the exact position can't take it from the arrived
        // skin.
        const Vec3 at = carousel->currentSkinInstance->transform().position();
        EXPECT_LT(bh::Distance(at, display), 0.1f);
        EXPECT_NE(at, display);  // not snapped onto the spot
        EXPECT_GT((at - display).x * c.enterSide, 0);
        // 0.7 s at 64 frames a second is about 45 frames.
        EXPECT_NEAR(frames / 64.0, 0.7, 0.05);
        StepSeconds(1);  // the leaving skin is gone by then
    }
    EXPECT_EQ(world().FindAll<SkinManager>().size(), 1u);
}

TEST_F(SkinsTest, APressDuringASwitchIsIgnoredAndTheChoiceIsSavedWhenTheSwitchBegins) {
    SkinManager* carousel = LoadCarousel();
    Step();
    ASSERT_EQ(Shown(*carousel), "MenuA");
    carousel->NextSkin();
    EXPECT_EQ(store.GetInt(kSelectedSkinIndexKey), 1);  // saved before anything moved far
    Entity* leaving = world().FindByName("MenuA");
    Entity* arriving = world().FindByName("MenuB");
    ASSERT_NE(arriving, nullptr);
    // No frame has run since the press, yet only 3.5 of the 5 units remain, so NextSkin takes the
    // first step itself.
    EXPECT_NEAR(arriving->transform().position().x, display.x + 3.5f, 0.1f);  // 70 % of the way in

    // 20 frames are about 0.31 s, well inside the 0.7 s a switch takes.
    Step(20);
    carousel->NextSkin();
    carousel->PreviousSkin();
    EXPECT_EQ(store.GetInt(kSelectedSkinIndexKey), 1);
    StepUntilArrived(*carousel);
    EXPECT_EQ(carousel->currentSkinIndex, 1);
    EXPECT_EQ(Shown(*carousel), "MenuB");

    // The buttons work again while the leaving skin is still on its way out.
    bh::Handle<Entity> stillLeaving = leaving;
    // A handle turns false once its entity is destroyed, which the raw pointer couldn't show.
    ASSERT_TRUE(stillLeaving);
    carousel->NextSkin();
    EXPECT_EQ(store.GetInt(kSelectedSkinIndexKey), 2);
    // Half a second is enough for the old skin to go but shorter than a switch, so the one to
    // MenuC is still under way afterwards.
    StepSeconds(0.5);
    EXPECT_FALSE(stillLeaving);
    StepUntilArrived(*carousel);
    EXPECT_EQ(Shown(*carousel), "MenuC");
}

TEST_F(SkinsTest, ACarouselWithoutSkinsOrWithAStandingSpeedWarns) {
    struct Case {
        const char* what;
        std::string fields;
        const char* warning;
        bool shows;
    };
    // A speed of zero or less is replaced by the default with one warning, and the carousel then
    // works at the usual pace. An empty list shows nothing and starts no switch.
    const Case cases[] = {
        {"no skins", R"("skins": [])", "no skins to show", false},
        {"speed 0", R"("skins": ["@Template/MenuA", "@Template/MenuB"], "transitionSpeed": 0)", "never arrives", true},
        {"speed -2", R"("skins": ["@Template/MenuA", "@Template/MenuB"], "transitionSpeed": -2)", "never arrives", true},
    };
    for (const Case& c : cases) {
        // The press in an earlier case saved a new index, so each case starts again from 0.
        store.SetInt(kSelectedSkinIndexKey, 0);
        log().Clear();
        SkinManager* carousel = LoadCarousel(c.fields);
        Step();
        EXPECT_EQ(log().Count(LogLevel::Warning, c.warning), 1) << c.what;
        EXPECT_EQ(Shown(*carousel) != "", c.shows) << c.what;
        carousel->NextSkin();
        EXPECT_EQ(carousel->isTransitioning, c.shows) << c.what;
        if (c.shows) {
            EXPECT_FLOAT_EQ(carousel->transitionSpeed, SkinManager::kDefaultTransitionSpeed) << c.what;
            EXPECT_NEAR(StepUntilArrived(*carousel) / 64.0, 0.7, 0.05) << c.what;
        }
        StepSeconds(1.5);
        world().Destroy(carousel->entity());
        world().Destroy(*world().FindByName("Spot"));
        // The skins are looked up by name prefix and destroyed separately from the carousel.
        for (Entity* e : world().Entities())
            if (e->name().rfind("Menu", 0) == 0) world().Destroy(*e);
        Step();
    }
}

// ---- The level's loader ----

std::string LevelScene(const std::string& loaderFields) {
    // The same pasting rule as in LoadCarousel holds here: at least one member, no trailing comma.
    return R"({"entities": [
      {"name": "Session", "components": [{"type": "Game", "LevelController": "#/Session/LevelController"},
                                         {"type": "LevelController"}]},
      {"name": "Spawn", "position": [4, 0, -3], "rotation": [0, 180, 0]},
      {"name": "Loader", "components": [{"type": "PlayerLoader", )" + loaderFields + "}]}]}";
}
constexpr const char* kFourHeroes =
    R"("skins": ["@Template/Hero0", "@Template/Hero1", "@Template/Hero2", "@Template/Hero3"], "spawnPosition": "#/Spawn")";

TEST_F(SkinsTest, TheLoaderMakesTheChosenPlayerBeforeAnyFirstFrameAndFallsBackToTheFirst) {
    struct Case {
        std::optional<int> stored;
        const char* made;
        bool warned;
    };
    // A missing key means the first skin without a warning. Index 3 is the last valid one; 7 and
    // -1 lie outside on either side and give the first skin with a warning.
    const Case cases[] = {
        {std::nullopt, "Hero0", false}, {2, "Hero2", false}, {3, "Hero3", false}, {7, "Hero0", true}, {-1, "Hero0", true},
    };
    for (const Case& c : cases) {
        const std::string what = c.stored ? std::to_string(*c.stored) : "none stored";
        // The store lives through all cases, so "none stored" needs the key removed, not just left
        // unset.
        if (c.stored)
            store.SetInt(kSelectedSkinIndexKey, *c.stored);
        else
            store.DeleteKey(kSelectedSkinIndexKey);
        log().Clear();
        ASSERT_NE(LoadSceneJson(LevelScene(kFourHeroes)), nullptr);
        // Made when the loader was created: there before the registry's first frame.
        Entity* player = world().FindWithTag("Player");
        ASSERT_NE(player, nullptr) << what;
        EXPECT_EQ(player->name(), c.made) << what;
        EXPECT_LT(bh::Distance(player->transform().position(), Vec3(4, 0, -3)), 1e-5f) << what;
        // Spawn's half turn about y takes the forward direction from (0, 0, 1) to (0, 0, -1), so
        // the rotation is shown to be copied as well as the position.
        EXPECT_LT(bh::Distance(player->transform().forward(), Vec3(0, 0, -1)), 1e-5f) << what;
        EXPECT_EQ(log().Count(LogLevel::Warning, kOutOfRange), c.warned ? 1 : 0) << what;

        // The player exists already, but the links from Game and LevelController are checked only
        // after a frame.
        Step();
        Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);
        EXPECT_FALSE(game->PlayerGO);
        EXPECT_EQ(game->LevelController->Player.Get(), player->GetComponent<Player>()) << what;
        EXPECT_EQ(game->_playerMaterialObject.Get(), &player->transform().Find("Body")->entity()) << what;
        for (const char* root : {"Session", "Spawn", "Loader"}) world().Destroy(*world().FindByName(root));
        // The player is a separate root. Left in place, it could be found by tag in the next case.
        world().Destroy(*player);
        Step();
    }
}

TEST_F(SkinsTest, ALoaderWithBadContentWarnsAndMakesNoPlayer) {
    struct Case {
        const char* what;
        std::string fields;
        const char* warning;
    };
    const Case cases[] = {
        {"a skin without Player", R"("skins": ["@Template/Broken"], "spawnPosition": "#/Spawn")", "has no Player"},
        {"no spawn point", R"("skins": ["@Template/Hero0"])", "no spawn point"},
        {"no skins", R"("skins": [], "spawnPosition": "#/Spawn")", "no skins"},
    };
    for (const Case& c : cases) {
        log().Clear();
        // Bad loader content doesn't fail the scene: loading succeeds and the problem shows up
        // only as a warning.
        ASSERT_NE(LoadSceneJson(LevelScene(c.fields)), nullptr) << c.what;
        Step();
        EXPECT_EQ(log().Count(LogLevel::Warning, c.warning), 1) << c.what;
        EXPECT_EQ(world().FindWithTag("Player"), nullptr) << c.what;
        EXPECT_FALSE(Game::Instance()->LevelController->Player) << c.what;
        for (const char* root : {"Session", "Spawn", "Loader"}) world().Destroy(*world().FindByName(root));
        Step();
    }
}

}  // namespace
}  // namespace barnhold
