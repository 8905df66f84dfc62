#include "audio/emitters.h"

#include "audio/audio_manager.h"
#include "combat/health.h"
#include "platform/audio/audio_service.h"
#include "platform/core/random.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace barnhold {
namespace {

using bh::AudioClip;
using bh::AudioEventKind;
using bh::AudioSource;

class EmittersTest : public ::testing::Test {
protected:
    EmittersTest() {
        bh::Random::Seed(7);
        bh::Entity& e = f.Create("Audio", nullptr, false);
        manager = &e.AddComponent<AudioManager>();
        manager->audioConfig = std::make_shared<AudioConfig>();
        manager->audioConfig->Sounds = {{click, 1}, {good, 1}};
        e.SetActive(true);
        manager->playerAudioSourse = &player;
    }
    ~EmittersTest() override {
        AudioManager::OnApplySoundSettings.Clear();
        AudioManager::OnApplyMusicSettings.Clear();
    }
    bh::RecordingAudioBackend& rec() { return f.world().Service<bh::AudioService>().recorder(); }
    std::vector<bh::AudioEvent> Starts() { return rec().Events(AudioEventKind::Start); }

    bh::test::SceneFixture f;
    std::shared_ptr<AudioClip> click = AudioClip::Make("SND_Button_1", 0.2f);
    std::shared_ptr<AudioClip> good = AudioClip::Make("SND_Good_Sound_1", 0.4f);
    AudioSource& player = f.CreateWith<AudioSource>("Player");
    AudioManager* manager = nullptr;
};

TEST_F(EmittersTest, ButtonSoundPlaysClickAndBuyOnThePlayerSourceOnlyWithEffectsOn) {
    struct Case {
        bool buy, soundsOn;
        std::vector<std::string> clips;
    };
    const Case cases[] = {
        {false, true, {"SND_Button_1"}},
        {true, true, {"SND_Button_1", "SND_Good_Sound_1"}},
        {true, false, {}},
    };
    for (const Case& c : cases) {
        bh::Entity& e = f.Create("Button");
        bh::UiButton& button = e.AddComponent<bh::UiButton>();
        e.AddComponent<ButtonSound>().IsBuyEventButton = c.buy;
        f.Step(1);  // the click is attached when the component starts
        manager->soundsOn = c.soundsOn;
        size_t before = Starts().size();
        button.Click();
        std::vector<std::string> played;
        for (size_t i = before; i < Starts().size(); ++i) {
            EXPECT_EQ(Starts()[i].source, "Player");
            played.push_back(Starts()[i].clip);
        }
        EXPECT_EQ(played, c.clips) << "buy " << c.buy << " on " << c.soundsOn;
        f.world().Destroy(e);
        f.Step(1);
        manager->soundsOn = true;
    }
}

TEST_F(EmittersTest, ButtonSoundIsSilentWithoutAPlayerSource) {
    manager->playerAudioSourse = nullptr;
    bh::Entity& e = f.Create("Button");
    bh::UiButton& button = e.AddComponent<bh::UiButton>();
    e.AddComponent<ButtonSound>().IsBuyEventButton = true;
    f.Step(1);
    button.Click();
    EXPECT_TRUE(Starts().empty());
}

TEST_F(EmittersTest, HapticClicksOnEveryToggleChangeAndButtonClickWhateverTheSwitch) {
    bh::Entity& e = f.Create("Toggle");
    bh::UiToggle& toggle = e.AddComponent<bh::UiToggle>();
    bh::UiButton& button = e.AddComponent<bh::UiButton>();
    ButtonSoundHaptic& haptic = e.AddComponent<ButtonSoundHaptic>();
    f.Step(1);
    EXPECT_EQ(haptic.m_toggle.Get(), &toggle);
    manager->soundsOn = false;
    toggle.SetIsOn(false);
    toggle.SetIsOn(true);
    button.Click();
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "SND_Button_1"), 3);
    for (const auto& s : Starts()) EXPECT_EQ(s.source, manager->soundSource->entity().name());

    // A destroyed emitter leaves the controls it listened to silent, not dangling.
    f.world().Destroy(haptic);
    f.Step(1);
    toggle.SetIsOn(false);
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "SND_Button_1"), 3);
}

class EnemySoundsTest : public EmittersTest {
protected:
    EnemySoundsTest() {
        zombie.AddComponent<AudioSource>();
        health = &zombie.AddComponent<JUHealth>();
        sounds = &zombie.AddComponent<EnemySounds>();
        sounds->randomPereodicSounds = {mutter};
        sounds->deathSounds = {death};
        sounds->attackSounds = {attack};
        sounds->bulletHitSounds = {hit};
        zombie.SetActive(true);
        f.Step(1);
    }
    bh::Entity& zombie = f.Create("Zombie", nullptr, false);
    JUHealth* health = nullptr;
    EnemySounds* sounds = nullptr;
    std::shared_ptr<AudioClip> mutter = AudioClip::Make("Mutter", 0.5f);
    std::shared_ptr<AudioClip> death = AudioClip::Make("Death", 0.5f);
    std::shared_ptr<AudioClip> attack = AudioClip::Make("Attack", 0.5f);
    std::shared_ptr<AudioClip> hit = AudioClip::Make("Hit", 0.5f);
};

TEST_F(EnemySoundsTest, MuttersBetweenTheBoundsAndFallsSilentAfterDeath) {
    EXPECT_EQ(sounds->m_audioManager.Get(), manager);
    std::vector<double> times;
    for (int i = 0; i < 64 * 120; ++i) {
        int before = rec().Count(AudioEventKind::Start, "Mutter");
        f.Step(1);
        if (rec().Count(AudioEventKind::Start, "Mutter") > before) times.push_back(f.world().time().frameTime);
    }
    ASSERT_GE(times.size(), 12u);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 4.5) << i;
        EXPECT_LE(times[i] - times[i - 1], 9.0 + 2.0 / 64) << i;
    }
    for (const auto& s : Starts()) EXPECT_EQ(s.source, "Zombie");

    health->DoDamage(1000, bh::Vec3(0, 0, 0));
    f.StepSeconds(1);  // the health notices its death a moment after the blow
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Death"), 1);
    EXPECT_FALSE(sounds->enabled());
    int mutters = rec().Count(AudioEventKind::Start, "Mutter");
    f.StepSeconds(20);
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Mutter"), mutters);

    // Reuse switches it on again with its timer where it was.
    float timer = sounds->timer;
    sounds->SetEnabled(true);
    EXPECT_FLOAT_EQ(sounds->timer, timer);
}

TEST_F(EnemySoundsTest, OperationsRespectTheSwitchExceptTheOneShot) {
    struct Case {
        const char* op;
        const char* clip;
    };
    const Case cases[] = {{"PlayAttackSounds", "Attack"}, {"PlayBulletHitSound", "Hit"}, {"PlayDeathSound", "Death"}};
    const bh::TypeInfo* type = bh::TypeRegistry::Get().Find("EnemySounds");
    ASSERT_NE(type, nullptr);
    for (bool on : {true, false}) {
        manager->soundsOn = on;
        for (const Case& c : cases) {
            int before = rec().Count(AudioEventKind::Start, c.clip);
            const bh::OpInfo* op = type->FindOp(c.op);
            ASSERT_NE(op, nullptr) << c.op;
            op->call(sounds, 0);
            EXPECT_EQ(rec().Count(AudioEventKind::Start, c.clip) - before, on ? 1 : 0) << c.op;
        }
        int before = rec().Count(AudioEventKind::Start, "Hit");
        sounds->PlayOneShot(hit, 0.5f);
        sounds->PlayOneShot(nullptr, 0.5f);
        EXPECT_EQ(rec().Count(AudioEventKind::Start, "Hit") - before, 1);
    }
}

TEST_F(EnemySoundsTest, MissingSourceOrServiceIsSilent) {
    sounds->audioSource = nullptr;
    sounds->PlayAttackSounds();
    sounds->audioSource = zombie.GetComponent<AudioSource>();
    sounds->m_audioManager = nullptr;
    sounds->PlayAttackSounds();
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Attack"), 0);
}

TEST_F(EmittersTest, BossFootstepsPlayOnTheirOwnSourceWithEffectsOff) {
    manager->soundsOn = false;
    bh::Entity& boss = f.Create("Boss");
    AudioSource& feet = boss.AddComponent<AudioSource>();
    BossStepSounds& steps = boss.AddComponent<BossStepSounds>();
    steps.footstepAudioSource = &feet;
    steps.PlayFootstepSound();
    EXPECT_TRUE(Starts().empty());
    EXPECT_FALSE(f.log().Contains(bh::LogLevel::Info, "PlayStepSound"));

    steps.footstepClips = {AudioClip::Make("Step_A", 0.3f), AudioClip::Make("Step_B", 0.3f)};
    for (int i = 0; i < 40; ++i) steps.PlayFootstepSound();
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Info, "PlayStepSound"));
    EXPECT_GT(rec().Count(AudioEventKind::Start, "Step_A"), 0);
    EXPECT_GT(rec().Count(AudioEventKind::Start, "Step_B"), 0);
    EXPECT_EQ(Starts().size(), 40u);

    // Without a body the step timer stays at rest.
    steps.stepTimer = 0.3f;
    f.Step(1);
    EXPECT_FLOAT_EQ(steps.stepTimer, 0);
}

}  // namespace
}  // namespace barnhold
