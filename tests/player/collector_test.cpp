/*
 * Runs the player's collector against coins, food and poop in a pickup level, covering normal use,
 * pooling and missing parts. A test either calls the collector directly or takes an object from a
 * pool, lays it in the player's path and steps until it is back in the pool. Results are read from
 * health, gold, tint, speed factor, sound starts, active effects and warnings. Fixtures that lack
 * a service or pool edit the scene text before it is loaded. Timed checks are worked out from a
 * recorded start, so frames already spent waiting do not shift them.
 */
#include "player/player_collector.h"

#include "player/pickups.h"

#include "audio/sound_settings.h"
#include "platform/audio/audio_source.h"

#include "support/pickup_level.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace barnhold {
namespace {

using bh::Entity;
using bh::LogLevel;
using bh::Vec3;

class CollectorTest : public test::PickupLevel {
protected:
    using PickupLevel::PickupLevel;

    // Frames until `done` holds (at most a second); false when it never did.
    bool StepUntil(const std::function<bool()>& done) {
        // The condition is tested before each step, so one that already holds costs no frame; the
        // 64th step is followed by the final check below.
        for (int i = 0; i < 64; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    // The expectation records an empty pool but does not end the test, so a null pointer can still
    // be returned to the caller.
    Entity* Drop(const std::string& pool, const Vec3& at) {
        Entity* e = Pool(pool)->Take(at);
        EXPECT_NE(e, nullptr);
        return e;
    }
    bool InPool(const std::string& pool, Entity* e) { return Pool(pool)->IsInPool(*e); }
    double Gold() { return game->StatusBar->Money()->CurrentMoney(); }
};

TEST_F(CollectorTest, ACoinPaysItsValueWithOneSoundAndItsEffectAtThePlayer) {
    playerEntity->transform().SetPosition(Vec3(2, 0, -1));
    Step();
    // Gold is compared with a starting reading, so the test does not depend on the sum the level
    // begins with.
    const double before = Gold();
    collector->CollectCoin(5);
    EXPECT_EQ(Gold(), before + 5);
    EXPECT_EQ(Starts("SND_Coin"), 1);
    ASSERT_EQ(Pool("CoinFx")->ActiveCount(), 1);
    EXPECT_EQ(Pool("HealFx")->ActiveCount() + Pool("PoopFx")->ActiveCount(), 0);
    // The container holds idle instances as well as the one in use, hence the filter on active
    // ones.
    for (Entity* fx : Pool("CoinFx")->Container().children())
        if (fx->activeSelf()) {
            EXPECT_EQ(fx->transform().position(), Vec3(2, 0, -1));
        }
    EXPECT_EQ(log().Count(LogLevel::Warning), 0);
}

TEST_F(CollectorTest, HealFoodHealsTenPastTheMaximumUntilTheNextCheckOnceForTwoContacts) {
    health->Health = 95;
    Step();
    // Below the player's centre it touches both the body sphere and the feet box: two
    // contacts in the same step, one heal.
    Entity* food = Drop("Food", Vec3(0, -0.25f, 0));
    // The food's return to its pool is the sign that it was collected; the health check that
    // follows is made in that same frame.
    ASSERT_TRUE(StepUntil([&] { return InPool("Food", food); }));
    EXPECT_FLOAT_EQ(health->Health, 105);
    EXPECT_EQ(Starts("SND_Heal"), 1);
    EXPECT_EQ(Pool("HealFx")->ActiveCount(), 1);
    const double ate = Now();
    EXPECT_FLOAT_EQ(SpeedFactor(), 2);  // twice the walk for 3 s
    // Long enough for the periodic health check to run and cut 105 back to the maximum of 100.
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(health->Health, 100);
    EXPECT_FALSE(health->IsDead);
    // Aims at 2.95 s after the meal whatever has already elapsed. The next 0.07 s, a little over
    // four frames of 1/64 s, carries the clock past 3 s, so the end of the boost is pinned between
    // the two readings.
    StepSeconds(ate + 3 - 0.05 - Now());
    EXPECT_FLOAT_EQ(SpeedFactor(), 2);
    StepSeconds(0.07);
    EXPECT_FLOAT_EQ(SpeedFactor(), 1);
}

TEST_F(CollectorTest, PoopHurtsTintsAndSlowsForItsTimeWithOrWithoutAPickup) {
    struct Case {
        const char* what;
        std::function<void()> start;
        bool pickup;
    };
    const Case cases[] = {
        {"stepped in", [&] { Drop("Poop", Vec3(0.2f, 0, 0)); }, true},
        {"an exploding mini zombie", [&] { collector->PoopSlowDown(); }, false},
    };
    Step();
    for (const Case& c : cases) {
        // Both cases share one level, so health and log are reset and sounds are counted as a
        // difference; otherwise the second case would inherit the first one's results.
        health->Health = 100;
        log().Clear();
        const int sounds = Starts("SND_Poop");
        c.start();
        // The dropped poop needs physics steps before it is touched, while the direct call has
        // taken effect by the time it returns.
        if (c.pickup) {
            ASSERT_TRUE(StepUntil([&] { return Pool("Poop")->ActiveCount() == 0; })) << c.what;
        }
        const double hit = Now();
        // One hit costs 15: 100 - 15 = 85.
        EXPECT_FLOAT_EQ(health->Health, 85) << c.what;
        EXPECT_TRUE(Tinted()) << c.what;
        EXPECT_EQ(Starts("SND_Poop") - sounds, 1) << c.what;
        EXPECT_FLOAT_EQ(SpeedFactor(), 0.5f) << c.what;  // half the walk for 4 s
        // One active effect in the second case also shows that the first case's effect went back
        // to its pool during the wait.
        ASSERT_EQ(Pool("PoopFx")->ActiveCount(), 1) << c.what;
        for (Entity* fx : Pool("PoopFx")->Container().children())
            if (fx->activeSelf()) {
                // The effect sits 0.4 above the player's origin, not at the poop, which lay at x =
                // 0.2.
                EXPECT_EQ(fx->transform().position(), Vec3(0, 0.4f, 0)) << c.what;
            }
        StepSeconds(hit + 4 - 0.05 - Now());
        EXPECT_TRUE(Tinted()) << c.what;
        EXPECT_FLOAT_EQ(SpeedFactor(), 0.5f) << c.what;
        StepSeconds(0.07);
        EXPECT_FALSE(Tinted()) << c.what;
        EXPECT_FLOAT_EQ(SpeedFactor(), 1) << c.what;
        EXPECT_EQ(Tint(), bh::Color(0, 0, 0, 1)) << c.what;
    }
}

// Removes the first occurrence only. The part must match the scene text exactly: when find fails,
// erase throws std::out_of_range and the fixture is not built.
std::string Without(std::string scene, const std::string& part) {
    scene.erase(scene.find(part), part.size());
    return scene;
}

class NoPoopPoolTest : public CollectorTest {
protected:
    // The trailing comma goes with the key, so the remaining JSON stays valid.
    NoPoopPoolTest() : CollectorTest(Without(test::kPickupScene, R"("_poopParticle": "PoopFx",)")) {}
};

TEST_F(NoPoopPoolTest, PoopWithoutItsEffectPoolOnlyTintsAndSlows) {
    Step();
    // Without the pool, damage and sound are skipped along with the effect. Two calls leave the
    // factor at 0.5, not 0.25, because slowdowns do not multiply, and they share one warning.
    collector->PoopSlowDown();
    collector->PoopSlowDown();
    EXPECT_FLOAT_EQ(health->Health, 100);
    EXPECT_EQ(Starts("SND_Poop"), 0);
    EXPECT_TRUE(Tinted());
    EXPECT_FLOAT_EQ(SpeedFactor(), 0.5f);  // the second poop restarts the first
    EXPECT_EQ(log().Count(LogLevel::Warning, "no poop effect pool"), 1);
}

TEST_F(CollectorTest, HealFoodIsIgnoredWhileThePlayerIsDeadAndStaysWhereItLies) {
    health->Health = 0;
    Step();
    ASSERT_TRUE(health->IsDead);
    Entity* food = Drop("Food", Vec3(0, 0, 0));
    StepSeconds(0.25);
    EXPECT_TRUE(food->activeInHierarchy());
    EXPECT_FLOAT_EQ(health->Health, 0);
    EXPECT_EQ(Starts("SND_Heal"), 0);
    EXPECT_EQ(Pool("HealFx")->ActiveCount(), 0);
    EXPECT_FLOAT_EQ(SpeedFactor(), 1);

    // Revived, the player steps off and back onto it: it heals then.
    health->Health = 50;
    // Called directly so the dead flag is cleared now instead of at the next periodic check.
    health->CheckHealthState();
    // Three frames away end the old contact. The food was ignored when first touched, so a fresh
    // contact is what gets it collected: 50 + 10 = 60.
    playerEntity->transform().SetPosition(Vec3(5, 0, 0));
    Step(3);
    playerEntity->transform().SetPosition(Vec3(0, 0, 0));
    ASSERT_TRUE(StepUntil([&] { return InPool("Food", food); }));
    EXPECT_FLOAT_EQ(health->Health, 60);
}

TEST_F(CollectorTest, AnUncollectedPickupShrinksAwayAfterItsDelayAndComesBackFullSize) {
    Step();
    // Ten units away the player cannot touch it, so only its own timer can send it back.
    Entity* food = Drop("Food", Vec3(10, 0, 0));
    const double out = Now();
    const std::string model = food->transform().Find("Model")->entity().GetComponent<bh::MeshRenderer>()->mesh;
    Step();
    EXPECT_EQ(model, "Plate");  // the model is chosen on its first frame...
    const std::string chosen = food->transform().Find("Model")->entity().GetComponent<bh::MeshRenderer>()->mesh;
    EXPECT_TRUE(chosen == "Apple" || chosen == "Carrot" || chosen == "Corn") << chosen;

    // The shrink runs from 20 s to 20.25 s after the drop. At 20.2 s the food is small but still
    // out; two frames of 1/64 s past the end it must be in the pool.
    StepSeconds(out + 20.2 - Now());
    EXPECT_TRUE(food->activeInHierarchy());
    EXPECT_LT(food->transform().localScale().x, 1.5f);  // shrinking
    StepSeconds(out + 20.25 + 2.0 / 64 - Now());
    EXPECT_TRUE(InPool("Food", food));

    // The pool hands out the same object again, which lets the test check what reuse resets (scale
    // and delay) and what it keeps (the chosen model).
    ASSERT_EQ(Drop("Food", Vec3(12, 0, 0)), food);
    EXPECT_EQ(food->transform().localScale(), Vec3(1.5f));
    EXPECT_EQ(food->transform().Find("Model")->entity().GetComponent<bh::MeshRenderer>()->mesh, chosen);  // ...once
    // Just short of a full 20 s delay counted from the second drop, so a timer left over from the
    // first use would show here.
    StepSeconds(19.9);
    EXPECT_TRUE(food->activeInHierarchy());
    EXPECT_EQ(food->transform().localScale(), Vec3(1.5f));
}

TEST_F(CollectorTest, APickupCollectedMidShrinkIsNotSentBackAgainByThatShrinkOnceReused) {
    Step();
    Entity* food = Drop("Food", Vec3(10, 0, 0));
    // 0.1 s into the 0.25 s shrink, so about 0.15 s of it is still to run when the food is moved
    // onto the player.
    StepSeconds(20.1);
    ASSERT_LT(food->transform().localScale().x, 1.5f);
    food->transform().SetPosition(Vec3(0, 0, 0));
    ASSERT_TRUE(StepUntil([&] { return InPool("Food", food); }));
    EXPECT_EQ(Starts("SND_Heal"), 1);

    ASSERT_EQ(Drop("Food", Vec3(10, 0, 0)), food);
    // Outlasts what was left of the interrupted shrink. Had it survived the collection, it would
    // have shrunk or released the reused food by now.
    StepSeconds(0.5);
    EXPECT_TRUE(food->activeInHierarchy());
    EXPECT_EQ(food->transform().localScale(), Vec3(1.5f));
    EXPECT_EQ(log().Count(LogLevel::Warning), 0);  // no second release of an object already back
}

TEST_F(CollectorTest, AFoodWithoutModelsOrMeshRendererKeepsItsTemplateModelAndSaysSo) {
    Step();
    struct Case {
        const char* what;
        bool withRenderer;
        std::vector<std::string> meshes;
    };
    const Case cases[] = {{"no models", true, {}}, {"no mesh renderer", false, {"Apple"}}};
    for (const Case& c : cases) {
        log().Clear();
        Entity& e = Create(c.what);
        auto& renderer = e.AddComponent<bh::MeshRenderer>();
        renderer.mesh = "Plate";
        auto& food = e.AddComponent<FoodRandomizer>();
        // The renderer is on the entity in both cases and only the reference is withheld, so the
        // component must warn and not go looking for one itself.
        if (c.withRenderer) food.meshFilter = &renderer;
        food.foodMeshes = c.meshes;
        Step();
        EXPECT_EQ(log().Count(LogLevel::Warning, "Не заданы меши или MeshFilter!"), 1) << c.what;
        EXPECT_EQ(renderer.mesh, "Plate") << c.what;
    }
}

TEST_F(CollectorTest, AMissingSourceOrEffectPoolIsWarnedOnceAndOnlyThatStepIsSkipped) {
    // Cleared before the first step, so the collector starts without this pool.
    collector->_coinParticle = bh::PoolRef();
    Step();
    // The source is removed after a step, so the collector loses one it already had; the next step
    // lets the removal take hold before any coin is collected.
    world().Destroy(*collector->m_audioSource.Get());
    Step();
    const double before = Gold();
    collector->CollectCoin(4);
    collector->CollectCoin(4);
    // Both coins pay, 4 + 4 = 8, though neither can play a sound or show an effect.
    EXPECT_EQ(Gold(), before + 8);
    EXPECT_EQ(Starts("SND_Coin"), 0);
    EXPECT_EQ(Pool("CoinFx")->ActiveCount(), 0);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no coin effect pool"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no sound service or audio source"), 1);
}

// A player whose own source follows the sound switch, and no source given to the collector.
class MutedPlayerTest : public CollectorTest {
protected:
    MutedPlayerTest()
        : CollectorTest(Replace(test::kPickupScene, R"({"type": "JUHealth", "Health": 100, "MaxHealth": 100},)",
                                R"({"type": "JUHealth", "Health": 100, "MaxHealth": 100},
                                   {"type": "AudioSource"}, {"type": "ApplySettingsToSourse"},)")) {}
    // Like Without, this needs an exact match: replace throws std::out_of_range when the text is
    // not found.
    static std::string Replace(std::string scene, const std::string& what, const std::string& with) {
        scene.replace(scene.find(what), what.size(), with);
        return scene;
    }
};

TEST_F(MutedPlayerTest, TheCollectorsOwnSourceFollowsTheSoundSwitchAsThePlayersDoes) {
    // Written straight to the field before the first step, so the sources have to pick up the
    // switch as they start. The later call goes through the setter and must reach sources that are
    // already running.
    AudioManager::Instance()->soundsOn = false;
    Step();
    bh::AudioSource* own = collector->m_audioSource.Get();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, playerEntity->GetComponent<bh::AudioSource>());  // a source of its own
    // Covers the player's authored source and the collector's own, since both are components of
    // the player entity.
    for (bh::AudioSource* s : playerEntity->GetComponents<bh::AudioSource>()) EXPECT_TRUE(s->mute);
    AudioManager::Instance()->SetSoundEffectsState(true);
    for (bh::AudioSource* s : playerEntity->GetComponents<bh::AudioSource>()) EXPECT_FALSE(s->mute);
}

class NoSoundServiceTest : public CollectorTest {
protected:
    // The whole Audio entity is cut from the scene, so no AudioManager is created and Instance()
    // stays null.
    NoSoundServiceTest()
        : CollectorTest(Without(test::kPickupScene,
                                R"({"name": "Audio", "components": [{"type": "AudioManager", "audioConfig": "@AudioConfig/Table"}]},)")) {}
};

TEST_F(NoSoundServiceTest, WithoutTheSoundServicePickupsAreSilentAndStillPay) {
    Step();
    ASSERT_EQ(AudioManager::Instance(), nullptr);
    const double before = Gold();
    collector->CollectCoin(4);
    collector->PoopSlowDown();
    EXPECT_EQ(Gold(), before + 4);
    EXPECT_FLOAT_EQ(health->Health, 85);
    EXPECT_EQ(Starts("SND_Coin") + Starts("SND_Poop"), 0);
    // A coin and a poop each go without sound, yet they share a single warning.
    EXPECT_EQ(log().Count(LogLevel::Warning, "no sound service or audio source"), 1);
}

}  // namespace
}  // namespace barnhold
