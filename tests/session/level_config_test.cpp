/*
 * Loads small JSON assets and checks the level, wave and shop records built from them. A level
 * leads to its wave list, each wave to its groups and each group to its enemies, linked by
 * "@Type/Name" references. Keys left out keep the defaults of the record, and bad values in a wave
 * group produce warnings without failing the load.
 */
#include "economy/shop.h"
#include "session/level_config.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

using namespace bh;

namespace barnhold::test {
namespace {

class LevelConfigTest : public bh::test::SceneFixture, public ::testing::Test {};

// Files are listed with the referring record first: level.json names L1, which only the next file
// defines. References can therefore be resolved only after the whole batch has been read.
TEST_F(LevelConfigTest, TheWaveRecordsReferenceEachOtherInAnyFileOrder) {
    LoadResult r = assets().LoadTexts({
        {"level.json", R"({"type": "ConfigSO", "name": "Level1", "levelWaves": "@LevelWavesConfig/L1", "LevelID": 4})"},
        {"waves.json", R"({"type": "LevelWavesConfig", "name": "L1", "WavesConfig": ["@WaveSO/W1", "@WaveSO/W2"]})"},
        {"w1.json", R"({"type": "WaveSO", "name": "W1", "Groups": [
            {"group": "@GroupSO/Front", "timerToSpawn": 2}, {"group": "@GroupSO/Back"}]})"},
        {"w2.json", R"({"type": "WaveSO", "name": "W2"})"},
        {"groups.json", R"({"assets": [
            {"type": "GroupSO", "name": "Front", "Enemy": ["Zombies", "Zombies", "Runners"], "entrance": 0,
             "timerToSpawnZombie": 0.25},
            {"type": "GroupSO", "name": "Back", "entrance": 3}]})"},
    });
    ASSERT_TRUE(r.ok);
    // The message is picked conditionally because front() on an empty list is undefined.
    EXPECT_TRUE(r.warnings.empty()) << (r.warnings.empty() ? "" : r.warnings.front());

    auto level = assets().Get<ConfigSO>("ConfigSO", "Level1");
    ASSERT_TRUE(level && level->levelWaves);
    EXPECT_EQ(level->LevelID, 4);
    const auto& waves = level->levelWaves->WavesConfig;
    ASSERT_EQ(waves.size(), 2u);
    ASSERT_EQ(waves[0]->Groups.size(), 2u);
    // W2 has no Groups key and loads as a wave without groups, so code that runs waves has to cope
    // with an empty one.
    EXPECT_TRUE(waves[1]->Groups.empty());

    const WaveSO::WaveGroup& front = waves[0]->Groups[0];
    ASSERT_TRUE(front.group);
    EXPECT_FLOAT_EQ(front.timerToSpawn, 2);
    // "Zombies" is listed twice and both entries are kept: a repeated name means another enemy,
    // not a duplicate to drop.
    EXPECT_EQ(front.group->Enemy.size(), 3u);
    EXPECT_EQ(front.group->entrance, Entrance::Front);
    EXPECT_FLOAT_EQ(front.group->timerToSpawnZombie, 0.25f);

    const WaveSO::WaveGroup& back = waves[0]->Groups[1];
    ASSERT_TRUE(back.group);
    // Neither timer is given for this group. The delay before the group falls back to 0, the one
    // between its zombies to 0.5.
    EXPECT_FLOAT_EQ(back.timerToSpawn, 0);
    EXPECT_EQ(back.group->entrance, Entrance::Back);
    EXPECT_FLOAT_EQ(back.group->timerToSpawnZombie, 0.5f);
    EXPECT_TRUE(back.group->Enemy.empty());
    // The asset is called "Back" but the field still reads "Enemy": the "name" key identifies the
    // asset and does not fill the record's own name. The same holds for "Waves" and L1 below.
    EXPECT_EQ(back.group->name, "Enemy");
    EXPECT_EQ(level->levelWaves->name, "Waves");
}

// Only the entry that is not an object is dropped. An object with bad fields stays in the list,
// and each bad field keeps its default.
TEST_F(LevelConfigTest, BadWaveGroupsAreWarningsAndKeepTheirDefaults) {
    LoadResult r = AddAssets("bad.json", R"({"type": "WaveSO", "name": "Bad", "Groups": [
        "Front", {"group": "@GroupSO/Missing", "timerToSpawn": "soon", "delay": 1}, {"timerToSpawn": 1.5}]})");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.HasWarning("expected a wave group"));
    EXPECT_TRUE(r.HasWarning("unknown asset @GroupSO/Missing"));
    EXPECT_TRUE(r.HasWarning("unknown key \"delay\" in a wave group"));
    auto wave = assets().Get<WaveSO>("WaveSO", "Bad");
    ASSERT_TRUE(wave);
    // Three entries go in and two come out, so the indexes move up: Groups[0] is the second entry
    // of the file, the one with the missing group.
    ASSERT_EQ(wave->Groups.size(), 2u);
    EXPECT_FALSE(wave->Groups[0].group);
    EXPECT_FLOAT_EQ(wave->Groups[0].timerToSpawn, 0);
    EXPECT_FLOAT_EQ(wave->Groups[1].timerToSpawn, 1.5f);
}

// The weapon and the shop item are both named "Grenade", so an asset is identified by its type
// together with its name.
TEST_F(LevelConfigTest, ShopRecordsKeepTheirDefaults) {
    LoadResult r = assets().LoadTexts({
        {"pistol.json", R"({"type": "WeaponConfig", "name": "Pistol01"})"},
        {"grenade.json", R"({"type": "WeaponConfig", "name": "Grenade", "Type": 1})"},
        {"items.json", R"({"assets": [
            {"type": "ShopItemConfig", "name": "Bare"},
            {"type": "ShopItemConfig", "name": "Grenade", "title": "Grenade", "moneyCost": 12.5, "gemCost": 3,
             "weaponConfig": "@WeaponConfig/Grenade", "isAvailable": true}]})"},
    });
    ASSERT_TRUE(r.ok);
    auto bare = assets().Get<ShopItemConfig>("ShopItemConfig", "Bare");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->isAvailable);
    EXPECT_EQ(bare->itemDesctiption, "Test description");
    EXPECT_EQ(bare->moneyCost, 0);
    EXPECT_FALSE(bare->placedObject);
    auto grenade = assets().Get<ShopItemConfig>("ShopItemConfig", "Grenade");
    ASSERT_TRUE(grenade && grenade->weaponConfig);
    // The weapon type is stored as a number in the file, and 1 stands for granade.
    EXPECT_EQ(grenade->weaponConfig->Type, WeaponType::granade);
    EXPECT_DOUBLE_EQ(grenade->moneyCost, 12.5);
}

}  // namespace
}  // namespace barnhold::test
