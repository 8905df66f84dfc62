/*
 * Tests how the barn's health turns into what the player sees and hears: walls fall, debris
 * appears, pigs die and crash sounds play. One JSON scene serves all tests, and a test that needs
 * another setting edits the scene text before loading it. Damage goes in through JUHealth and the
 * barn reacts in the frame after it, so a blow is a call followed by a step. The effects are then
 * read from active flags, animator triggers, particle systems and the audio recorder.
 */
#include "session/barn.h"

#include "audio/audio_manager.h"
#include "combat/health.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "platform/render/particles.h"
#include "session/game.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace barnhold {
namespace {

using bh::AudioEventKind;
using bh::Entity;
using bh::Vec3;

// Four walls (the second and third without a puff point), three debris pieces, four
// pigs, two hit areas (the second immortal) and four destruction sounds.
const char* kBarnScene = R"({"entities": [
  {"name": "Audio", "components": [{"type": "AudioManager", "audioConfig": "@AudioConfig/Table"}]},
  {"name": "Session", "components": [
    {"type": "Game", "LevelController": "#/Session/LevelController"},
    {"type": "LevelController", "DestroyTarget": "#/Barn"}]},
  {"name": "Puff", "position": [0, -10, 0], "components": [{"type": "ParticleSystem"}]},
  {"name": "Barn", "position": [5, 0, 5], "components": [
    {"type": "JUHealth", "Health": 100, "MaxHealth": 100},
    {"type": "AudioSource", "playOnAwake": false},
    {"type": "Barn", "health": "#/Barn", "barnDebris": ["#/Debris/D0", "#/Debris/D1", "#/Debris/D2"],
     "DestructionParticle": "#/Puff", "destructionSounds": ["@AudioClip/Crash"], "audioSource": "#/Barn",
     "destroySoundCount": 4, "minPigGruntCooldown": 100, "maxPigGruntCooldown": 100}]},
  {"name": "Walls", "components": [{"type": "BarnDestroyAObArray",
     "barnWalls": ["#/Walls/W0", "#/Walls/W1", "#/Walls/W2", "#/Walls/W3"]}], "children": [
    {"name": "W0", "children": [{"name": "ParticleSpawnPoint", "position": [1, 2, 3]}]},
    {"name": "W1", "position": [4, 0, 0]},
    {"name": "W2", "position": [7, 0, 0]},
    {"name": "W3", "position": [9, 0, 0], "children": [{"name": "ParticleSpawnPoint", "position": [0, 5, 0]}]}]},
  {"name": "Debris", "children": [{"name": "D0"}, {"name": "D1"}, {"name": "D2"}]},
  {"name": "Pigs", "components": [{"type": "BarnPigsContainer",
     "pigs": ["#/Pigs/P0", "#/Pigs/P1", "#/Pigs/P2", "#/Pigs/P3"]}], "children": [
    {"name": "P0", "components": [{"type": "Animator", "controller": "@AnimatorController/Pig"}, {"type": "BarnPig", "animator": "#/Pigs/P0"}]},
    {"name": "P1", "components": [{"type": "Animator", "controller": "@AnimatorController/Pig"}, {"type": "BarnPig", "animator": "#/Pigs/P1"}]},
    {"name": "P2", "components": [{"type": "Animator", "controller": "@AnimatorController/Pig"}, {"type": "BarnPig", "animator": "#/Pigs/P2"}]},
    {"name": "P3", "components": [{"type": "Animator", "controller": "@AnimatorController/Pig"}, {"type": "BarnPig", "animator": "#/Pigs/P3"}]}]},
  {"name": "Areas", "children": [
    {"name": "A0", "components": [{"type": "JUHealth", "Health": 50, "MaxHealth": 50}, {"type": "BarnHitArea"}]},
    {"name": "A1", "components": [{"type": "JUHealth", "Health": 50, "MaxHealth": 50, "IsImmortal": true}, {"type": "BarnHitArea"}]}]}
]})";

// The scene with one authored value changed.
void Replace(std::string& scene, const std::string& from, const std::string& to) {
    // Changes only the first match, so the text passed in has to be long enough to single out its
    // place. If it isn't found, the assertion ends this helper alone and the test goes on with the
    // scene unchanged.
    const size_t at = scene.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    scene.replace(at, from.size(), to);
}

class BarnTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    BarnTest() {
        // The Pig controller has a Death trigger but no transition that uses it. The trigger
        // therefore stays set once fired, and DeadPigs can count it at any later time.
        auto r = AddAssets("barn_assets.json", R"({"assets": [
          {"type": "AudioClip", "name": "Crash", "length": 0.5},
          {"type": "AudioClip", "name": "SND_Pigs_1", "length": 0.5},
          {"type": "AudioConfig", "name": "Table", "Sounds": [{"clip": "@AudioClip/SND_Pigs_1"}]},
          {"type": "AnimatorController", "name": "Pig", "parameters": [{"name": "Death", "type": "trigger"}],
           "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle", "loop": true}]}]}]})");
        EXPECT_TRUE(r.ok && r.warnings.empty());
    }
    ~BarnTest() override {
        // These events are static and outlive the world, so handlers left in them would carry over
        // into the next test.
        AudioManager::OnApplySoundSettings.Clear();
        AudioManager::OnApplyMusicSettings.Clear();
    }
    void Load(const std::string& scene = kBarnScene) {
        // A failed ASSERT leaves only Load, not the test that called it.
        ASSERT_NE(LoadSceneJson(scene), nullptr);
        Step();
        barn = world().FindFirst<Barn>();
        ASSERT_NE(barn, nullptr);
        health = barn->health.Get();
        ASSERT_NE(health, nullptr);
    }
    bool Active(const std::string& path) {
        // The path is tried under both roots. An unknown name is reported as a failure instead of
        // passing for a hidden piece.
        for (Entity* root : {world().FindByName("Walls"), world().FindByName("Debris")})
            if (root)
                if (bh::Transform* t = root->transform().Find(path)) return t->entity().activeSelf();
        ADD_FAILURE() << path;
        return false;
    }
    std::string Shown() {
        std::string out;
        // The order is fixed, so a test can compare the whole state with one string, such as "W0
        // W1 D1 D2".
        for (const char* name : {"W0", "W1", "W2", "W3", "D0", "D1", "D2"})
            if (Active(name)) out += std::string(out.empty() ? "" : " ") + name;
        return out;
    }
    int DeadPigs() {
        int dead = 0;
        for (const char* name : {"P0", "P1", "P2", "P3"})
            if (world().FindByName("Pigs")->transform().Find(name)->entity().GetComponent<bh::Animator>()->IsTriggerSet("Death"))
                ++dead;
        return dead;
    }
    std::vector<Vec3> Puffs() {
        std::vector<Vec3> out;
        // The authored system at (0, -10, 0) serves as the source of the puffs and is left out by
        // its position; whatever remains was spawned by the barn.
        for (bh::ParticleSystem* p : world().FindAll<bh::ParticleSystem>(true))
            if (p->transform().position() != Vec3(0, -10, 0)) out.push_back(p->transform().position());
        return out;
    }
    // Counts all starts since the recorder was last cleared, not just those of the latest blow.
    int Crashes() { return world().Service<bh::AudioService>().recorder().Count(AudioEventKind::Start, "Crash"); }
    void Hit(float damage) {
        // The frame belongs to the blow: the limit of one pig and one sound is tested per call of
        // Hit.
        health->DoDamage(damage, Vec3(0));
        Step();
    }

    Barn* barn = nullptr;
    JUHealth* health = nullptr;
};

TEST_F(BarnTest, FullHealthShowsEveryWallAndOnlyTheLastDebris) {
    Load();
    EXPECT_EQ(Shown(), "W0 W1 W2 W3 D2");
    EXPECT_EQ(DeadPigs(), 0);
    EXPECT_EQ(Crashes(), 0);
    EXPECT_TRUE(Puffs().empty());
    EXPECT_EQ(barn->pigs.size(), 4u);
    // Four pigs divide the health into five parts, so the last one dies at 20, before the barn
    // falls. Four sounds divide it into four, so the last one belongs to 0.
    EXPECT_EQ(barn->pigDeathThresholds, (std::vector<float>{80, 60, 40, 20}));
    EXPECT_EQ(barn->destroySoundTresholds, (std::vector<float>{75, 50, 25, 0}));
}

TEST_F(BarnTest, OneBlowPassesAtMostOnePigAndOneSound) {
    Load();
    // Half the health leaves half of the four walls, and they go from the end of the list. Debris
    // is also added from the end, D1 joining D2.
    Hit(50);  // past the pig thresholds 80 and 60 and the sound thresholds 75 and 50
    EXPECT_EQ(Shown(), "W0 W1 D1 D2");
    EXPECT_EQ(DeadPigs(), 1);
    EXPECT_EQ(Crashes(), 1);
    // W3 puffs at its point; W2 has none and puffs where it stands.
    std::vector<Vec3> puffs = Puffs();
    // Walls aren't held to one per blow as pigs and sounds are. W3 stands at (9, 0, 0) with its
    // point 5 above it, which gives (9, 5, 0).
    ASSERT_EQ(puffs.size(), 2u);
    EXPECT_NE(std::find(puffs.begin(), puffs.end(), Vec3(9, 5, 0)), puffs.end());
    EXPECT_NE(std::find(puffs.begin(), puffs.end(), Vec3(7, 0, 0)), puffs.end());

    Hit(1);  // any size: the second pig and sound were already due
    EXPECT_EQ(DeadPigs(), 2);
    EXPECT_EQ(Crashes(), 2);
    Hit(1);  // 48: the third pig waits for 40, the third sound for 25
    EXPECT_EQ(DeadPigs(), 2);
    EXPECT_EQ(Crashes(), 2);
    EXPECT_EQ(barn->currentPigIndex, 2);

    // Lets the earlier puffs run out, so the list below holds only what the last blow makes.
    StepSeconds(2.1);
    EXPECT_TRUE(Puffs().empty());
    Hit(48);  // to 0: one wall puff at W0's point, one more pig, one more sound
    EXPECT_EQ(Shown(), "D0 D1 D2");
    EXPECT_EQ(Puffs(), (std::vector<Vec3>{Vec3(1, 2, 3)}));
    // The thresholds 40 and 20 were both passed, but a single blow still takes a single pig. The
    // same goes for the sounds at 25 and 0.
    EXPECT_EQ(DeadPigs(), 3);
    EXPECT_EQ(Crashes(), 3);
}

TEST_F(BarnTest, SoundThresholdsFollowTheCount) {
    struct Case {
        int count;
        float firstHit;
        int afterFirst;
        int afterZero;
    };
    // 1: the single threshold is 0; negative counts as none.
    const Case cases[] = {{1, 99, 0, 1}, {0, 99, 0, 0}, {-3, 99, 0, 0}, {2, 50, 1, 2}};
    for (const Case& c : cases) {
        // Removes the previous barn at once, without a frame, so Load can't pick up the old one.
        world().DestroyAllNow();
        std::string scene = kBarnScene;
        Replace(scene, "\"destroySoundCount\": 4", "\"destroySoundCount\": " + std::to_string(c.count));
        // The recorder isn't part of the scene and would otherwise carry crashes over from the
        // case before.
        world().Service<bh::AudioService>().recorder().Clear();
        Load(scene);
        Hit(c.firstHit);
        EXPECT_EQ(Crashes(), c.afterFirst) << c.count;
        Hit(100);
        Hit(1);
        EXPECT_EQ(Crashes(), c.afterZero) << c.count;
    }
}

TEST_F(BarnTest, AHugeSoundCountIsCappedWithAWarning) {
    // The first value is just past the cap; the second would ask for two billion thresholds if the
    // count were used as it stands.
    for (int count : {Barn::kMaxDestroySounds + 1, 2000000000}) {
        SCOPED_TRACE(count);
        world().DestroyAllNow();
        log().Clear();
        std::string scene = kBarnScene;
        Replace(scene, "\"destroySoundCount\": 4", "\"destroySoundCount\": " + std::to_string(count));
        Load(scene);
        // The component's own field is lowered too, so count and list stay in step.
        EXPECT_EQ(barn->destroySoundCount, Barn::kMaxDestroySounds);
        ASSERT_EQ(barn->destroySoundTresholds.size(), static_cast<size_t>(Barn::kMaxDestroySounds));
        // With a maximum of 100 the thresholds run down in steps of 1, from 99 to 0.
        EXPECT_FLOAT_EQ(barn->destroySoundTresholds.front(), 99);
        EXPECT_FLOAT_EQ(barn->destroySoundTresholds.back(), 0);
        EXPECT_EQ(log().Count(bh::LogLevel::Warning, "Barn on \"Barn\": destroySoundCount " + std::to_string(count) +
                                                         " is above the cap"),
                  1);
    }
    // At the cap nothing is said.
    world().DestroyAllNow();
    log().Clear();
    std::string scene = kBarnScene;
    // The cap itself is still allowed, so the comparison has to be strict.
    Replace(scene, "\"destroySoundCount\": 4", "\"destroySoundCount\": " + std::to_string(Barn::kMaxDestroySounds));
    Load(scene);
    EXPECT_EQ(barn->destroySoundTresholds.size(), static_cast<size_t>(Barn::kMaxDestroySounds));
    EXPECT_EQ(log().Count(bh::LogLevel::Warning, "destroySoundCount"), 0);
}

TEST_F(BarnTest, NoMaximumHealthMeansNothingLeftStanding) {
    std::string scene = kBarnScene;
    // With a maximum of 0 there is no fraction of health to work out. The barn must settle on
    // "destroyed": all walls hidden, all debris shown.
    Replace(scene, "\"Health\": 100, \"MaxHealth\": 100", "\"Health\": 0, \"MaxHealth\": 0");
    Load(scene);
    EXPECT_EQ(Shown(), "D0 D1 D2");
}

TEST_F(BarnTest, PigsGruntOnlyWhileTwoLive) {
    std::string scene = kBarnScene;
    // Equal limits leave no room for chance, so a grunt is due every second. The 100 s in the
    // shared scene keep grunts out of the other tests.
    Replace(scene, "\"minPigGruntCooldown\": 100", "\"minPigGruntCooldown\": 1");
    Replace(scene, "\"maxPigGruntCooldown\": 100", "\"maxPigGruntCooldown\": 1");
    // Two pigs: thresholds at 2/3 and 1/3 of the maximum.
    Replace(scene, "\"pigs\": [\"#/Pigs/P0\", \"#/Pigs/P1\", \"#/Pigs/P2\", \"#/Pigs/P3\"]", "\"pigs\": [\"#/Pigs/P0\", \"#/Pigs/P1\"]");
    Load(scene);
    auto grunts = [&] { return world().Service<bh::AudioService>().recorder().Count(AudioEventKind::Start, "SND_Pigs_1"); };
    StepSeconds(0.95);
    EXPECT_EQ(grunts(), 0);
    StepSeconds(0.1);  // strictly past 1 s
    EXPECT_EQ(grunts(), 1);
    StepSeconds(1.05);
    EXPECT_EQ(grunts(), 2);
    // 34 damage leaves 66, just under the first threshold of about 66.7. That leaves one living
    // pig, too few for grunting.
    Hit(34);  // the first pig dies: grunts stop for good
    EXPECT_EQ(DeadPigs(), 1);
    // The timer must stand still, not just stay silent, which an exact comparison after 5 s shows.
    const float timer = barn->timer;
    StepSeconds(5);
    EXPECT_EQ(grunts(), 2);
    EXPECT_EQ(barn->timer, timer);
}

TEST_F(BarnTest, HitAreasPassBlowsOnAndFallWithTheBarn) {
    Load();
    JUHealth* a0 = world().FindByName("Areas/A0")->GetComponent<JUHealth>();
    JUHealth* a1 = world().FindByName("Areas/A1")->GetComponent<JUHealth>();
    // The blow counts twice: the area drops from 50 to 40 and the barn from 100 to 90.
    a0->DoDamage(10, Vec3(1, 0, 0));
    EXPECT_EQ(a0->Health, 40);
    EXPECT_EQ(health->Health, 90);
    a1->DoDamage(10, Vec3(1, 0, 0));  // immortal: accepts nothing, passes nothing
    EXPECT_EQ(a1->Health, 50);
    EXPECT_EQ(health->Health, 90);

    Game* game = Game::Instance();
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(game->gameOver);
    // More than the 90 left, so the barn dies in one blow.
    Hit(200);
    StepSeconds(0.1);  // the death check follows the blow
    EXPECT_TRUE(health->IsDead);
    EXPECT_TRUE(game->gameOver);
    // The areas never took this damage themselves; the barn's death brings them to 0, the immortal
    // one included.
    for (JUHealth* area : {a0, a1}) {
        EXPECT_EQ(area->Health, 0);
        EXPECT_TRUE(area->IsDead);
    }
}

TEST_F(BarnTest, TheTutorialBarnOnlyPuffsAtItself) {
    std::string scene = kBarnScene;
    Replace(scene, "\"destroySoundCount\": 4", "\"destroySoundCount\": 4, \"isTutorial\": true");
    Load(scene);
    // In an ordinary barn this blow would pass the pig thresholds 80, 60 and 40 and the sound
    // thresholds 75 and 50. Here none of them has an effect.
    Hit(60);
    EXPECT_EQ(Shown(), "W0 W1 W2 W3 D0 D1 D2");  // as authored
    EXPECT_EQ(DeadPigs(), 0);
    EXPECT_EQ(Crashes(), 0);
    EXPECT_EQ(Puffs(), (std::vector<Vec3>{Vec3(5, 0, 5)}));
    Hit(1);
    // One puff for each blow, whatever its size; the first is still there because hardly any time
    // has passed.
    EXPECT_EQ(Puffs().size(), 2u);
    // The tutorial barn skips the damage effects but not the ending: its death still sets
    // gameOver.
    Hit(100);
    StepSeconds(0.1);
    EXPECT_TRUE(Game::Instance()->gameOver);
}

}  // namespace
}  // namespace barnhold
