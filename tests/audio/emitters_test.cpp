/*
 * Drives the components that emit sounds inside a real scene world and checks which start events
 * reach a recording audio backend, by clip and by source. The base fixture builds one active
 * manager with a config and a player source; derived fixtures add a zombie or a hero loaded from
 * JSON. Tests trigger an emitter through a control, a blow, an animation event or a raised event,
 * then compare the recorded starts. Stepping the world matters, because a button's listener, for
 * one, is attached only when its component starts.
 */
#include "audio/emitters.h"

#include "audio/audio_manager.h"
#include "platform/animation/animator.h"
#include "combat/health.h"
#include "platform/audio/audio_service.h"
#include "platform/core/random.h"
#include "platform/kit/inventory.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace barnhold {
namespace {

using bh::AudioClip;
using bh::AudioEventKind;
using bh::AudioSource;

// Member initialisers run before the constructor body, so the clips and the player source already
// exist when the manager is configured. `f` has to be declared before `player`, which is created
// through it.
class EmittersTest : public ::testing::Test {
protected:
    EmittersTest() {
        bh::Random::Seed(7);
        // The entity stays inactive until its config is filled in, so the manager does not become
        // active without one.
        bh::Entity& e = f.Create("Audio", nullptr, false);
        manager = &e.AddComponent<AudioManager>();
        manager->audioConfig = std::make_shared<AudioConfig>();
        manager->audioConfig->Sounds = {{click, 1}, {good, 1}};
        e.SetActive(true);
        manager->playerAudioSourse = &player;
    }
    // These events belong to the class, not to an instance, so handlers left in them would carry
    // over into the next test. The body runs before `f` is destroyed.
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

// The recorder is not cleared between cases, so only events from index `before` on are compared.
// `before` is 0, 1 and 3 in turn: the plain button adds one start, the buying one two, and with
// effects off there is none.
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

// The expected count of 3 is two toggle changes plus one button click, all with effects off. It
// relies on the toggle starting on, so that the first SetIsOn(false) is a real change.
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

// The base constructor has already activated the manager, so the zombie can find it when it
// starts. Each list holds one clip, which makes a random pick predictable and lets the clip name
// tell which list was played.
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

// Runs 64 * 120 frames of 1/64 s, or 120 s, and notes the time of each frame in which the mutter
// count rises.
TEST_F(EnemySoundsTest, MuttersBetweenTheBoundsAndFallsSilentAfterDeath) {
    EXPECT_EQ(sounds->m_audioManager.Get(), manager);
    std::vector<double> times;
    for (int i = 0; i < 64 * 120; ++i) {
        int before = rec().Count(AudioEventKind::Start, "Mutter");
        f.Step(1);
        if (rec().Count(AudioEventKind::Start, "Mutter") > before) times.push_back(f.world().time().frameTime);
    }
    // Even at the longest gap of about 9.03 s, 120 s hold some 13 mutters, so 12 is a floor that
    // does not depend on the seed.
    ASSERT_GE(times.size(), 12u);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 4.5) << i;
        // The two extra frames allow for a timer that can only fire on a frame boundary and so
        // overshoots its limit a little.
        EXPECT_LE(times[i] - times[i - 1], 9.0 + 2.0 / 64) << i;
    }
    for (const auto& s : Starts()) EXPECT_EQ(s.source, "Zombie");

    health->DoDamage(1000, bh::Vec3(0, 0, 0));
    f.StepSeconds(1);  // the health notices its death a moment after the blow
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Death"), 1);
    EXPECT_FALSE(sounds->enabled());
    // The 20 s that follow are more than twice the longest gap, so a timer still running would
    // show up as at least two more mutters.
    int mutters = rec().Count(AudioEventKind::Start, "Mutter");
    f.StepSeconds(20);
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Mutter"), mutters);

    // Reuse switches it on again with its timer where it was.
    float timer = sounds->timer;
    sounds->SetEnabled(true);
    EXPECT_FLOAT_EQ(sounds->timer, timer);
}

// Calls the operations by name through the type registry, so a missing registration fails here
// too. Each case has its own clip, whose count must rise by 1 with effects on and by 0 with them
// off.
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
        // Counted afresh because PlayBulletHitSound shares this clip. With effects on the count
        // goes from 1 to 2, with effects off from 2 to 3; the null clip adds nothing either time.
        int before = rec().Count(AudioEventKind::Start, "Hit");
        sounds->PlayOneShot(hit, 0.5f);
        sounds->PlayOneShot(nullptr, 0.5f);
        EXPECT_EQ(rec().Count(AudioEventKind::Start, "Hit") - before, 1);
    }
}

TEST_F(EnemySoundsTest, MissingSourceOrServiceIsSilent) {
    sounds->audioSource = nullptr;
    sounds->PlayAttackSounds();
    // The source is put back before the service is removed, so each call meets exactly one missing
    // partner.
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
    // Forty picks from two clips make it very unlikely that one is never drawn, and the fixed seed
    // keeps the outcome the same on each run.
    for (int i = 0; i < 40; ++i) steps.PlayFootstepSound();
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Info, "PlayStepSound"));
    EXPECT_GT(rec().Count(AudioEventKind::Start, "Step_A"), 0);
    EXPECT_GT(rec().Count(AudioEventKind::Start, "Step_B"), 0);
    EXPECT_EQ(Starts().size(), 40u);

    // Without a body the step timer stays at rest.
    steps.stepTimer = 0.3f;
    // The 0.3 was set by hand so that a reset to 0 can be told from a timer that was never
    // touched.
    f.Step(1);
    EXPECT_FLOAT_EQ(steps.stepTimer, 0);
}


// ---- The player's emitters ----

class PlayerSoundsTest : public EmittersTest {
protected:
    // Loads the clips and an animator that calls the emitter's operations by name. The looping
    // walk lasts 1 s and steps at 0.25 and 0.75; the jump lasts 0.5 s, has its events at 0.1 and
    // 0.3 and then returns to the walk.
    PlayerSoundsTest() {
        EXPECT_TRUE(f.AddAssets("player_sounds.json", R"({"assets": [
          {"type": "AudioClip", "name": "Step_A", "length": 0.2},
          {"type": "AudioClip", "name": "Step_B", "length": 0.2},
          {"type": "AudioClip", "name": "Jump_A", "length": 0.3},
          {"type": "AudioClip", "name": "Jump_B", "length": 0.3},
          {"type": "AudioClip", "name": "Ouch", "length": 0.3},
          {"type": "AudioClip", "name": "Throw_A", "length": 0.3},
          {"type": "AudioClip", "name": "Throw_B", "length": 0.3},
          {"type": "AnimatorController", "name": "Walker", "parameters": [{"name": "Jump", "type": "trigger"}],
           "layers": [{"name": "Base", "defaultState": "Walk", "states": [
             {"name": "Walk", "clip": "Walk", "length": 1, "loop": true,
              "events": [{"time": 0.25, "op": "PlayStepSounds"}, {"time": 0.75, "op": "PlayStepSounds"}],
              "transitions": [{"to": "Jump", "conditions": [{"param": "Jump"}]}]},
             {"name": "Jump", "clip": "Jump", "length": 0.5,
              "events": [{"time": 0.1, "op": "PlayJumpSounds"}, {"time": 0.3, "op": "PlayGranadeThrowSound"}],
              "transitions": [{"to": "Walk", "exitTime": 1}]}]}]}]})")
                        .ok);
    }
    // The player character as a template would carry it; `lists` overrides the clip lists.
    PlayerSoundManager* Load(const std::string& lists = R"("stepSounds": ["@AudioClip/Step_A", "@AudioClip/Step_B"],
        "playerDamageSounds": ["@AudioClip/Ouch"], "jumpSounds": ["@AudioClip/Jump_A", "@AudioClip/Jump_B"],
        "grenadeThrowSound": ["@AudioClip/Throw_A", "@AudioClip/Throw_B"])") {
        // `lists` is spliced in as raw JSON members of the component, so it must be a
        // comma-separated run of fields without braces. The source does not play on awake, which
        // leaves the starts on "Hero" to the emitter.
        bh::Entity* e = f.LoadSceneJson(R"({"entities": [{"name": "Hero", "tag": "Player", "components": [
          {"type": "Animator", "controller": "@AnimatorController/Walker"},
          {"type": "AudioSource", "playOnAwake": false}, {"type": "JUHealth"},
          {"type": "PlayerSoundManager", )" + lists + "}]}]}");
        return e ? e->GetComponent<PlayerSoundManager>() : nullptr;
    }
    std::vector<std::string> PlayedOn(const std::string& source) {
        std::vector<std::string> out;
        for (const auto& s : Starts())
            if (s.source == source) out.push_back(s.clip);
        return out;
    }
};

TEST_F(PlayerSoundsTest, RegistersItsSourceAndSoundsStepsJumpsThrowsAndEveryBlow) {
    PlayerSoundManager* sounds = Load();
    ASSERT_NE(sounds, nullptr);
    f.Step(1);
    // The hero puts its own source into the manager's player slot, replacing the one the base
    // fixture set there.
    EXPECT_EQ(manager->playerAudioSourse.Get(), sounds->m_audioSource.Get());
    EXPECT_EQ(sounds->m_audioManager.Get(), manager);
    EXPECT_EQ(sounds->health.Get(), sounds->entity().GetComponent<JUHealth>());

    // Two steps a walk cycle, random among the step clips, each with its own random pitch.
    f.StepSeconds(4);
    std::vector<std::string> steps = PlayedOn("Hero");
    // Four seconds hold four passes of the 1 s walk with two step events each, 4 * 2 = 8; the
    // single frame stepped earlier does not reach another event.
    ASSERT_EQ(steps.size(), 8u);
    for (const auto& clip : steps) EXPECT_TRUE(clip == "Step_A" || clip == "Step_B") << clip;
    std::vector<float> pitches;
    for (const auto& s : Starts()) pitches.push_back(s.pitch);
    // With not_equal_to, adjacent_find returns the first neighbouring pair that differs, so
    // reaching the end would mean that all pitches are the same.
    EXPECT_NE(std::adjacent_find(pitches.begin(), pitches.end(), std::not_equal_to<>()), pitches.end());
    for (float p : pitches) EXPECT_TRUE(p >= 0.92f && p <= 1.1f) << p;

    // A jump plays the first jump clip and the first throw clip, never a later one.
    rec().Clear();
    for (int i = 0; i < 3; ++i) {
        sounds->entity().GetComponent<bh::Animator>()->SetTrigger("Jump");
        // 0.6 s outlasts the 0.5 s jump, so both of its events fire and the animator is back in
        // the walk, the only state with a Jump transition, before the next trigger.
        f.StepSeconds(0.6);
    }
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Jump_A"), 3);
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Throw_A"), 3);
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Jump_B") + rec().Count(AudioEventKind::Start, "Throw_B"), 0);

    // One damage sound per accepted blow, several in one frame included; none with effects off.
    JUHealth* health = sounds->health.Get();
    // No frame passes between the blows, so the sound has to come from the damage call itself and
    // not from a check made once a frame.
    health->DoDamage(5, bh::Vec3(0));
    health->DoDamage(5, bh::Vec3(0));
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Ouch"), 2);
    manager->soundsOn = false;
    health->DoDamage(5, bh::Vec3(0));
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Ouch"), 2);
    EXPECT_FALSE(f.log().Contains(bh::LogLevel::Warning, "PlayerSoundManager"));
}

TEST_F(PlayerSoundsTest, EmptyStepOrDamageListsWarnNamingTheObjectAndMissingPartsWarnOnce) {
    PlayerSoundManager* sounds = Load(R"("stepSounds": [])");
    ASSERT_NE(sounds, nullptr);
    f.Step(1);
    struct Case {
        void (PlayerSoundManager::*op)();
        int warnings;  // of "no ... sounds on \"Hero\""
    };
    const Case cases[] = {{&PlayerSoundManager::PlayStepSounds, 1},
                          {&PlayerSoundManager::PlayDamageSound, 1},
                          {&PlayerSoundManager::PlayJumpSounds, 0},
                          {&PlayerSoundManager::PlayGranadeThrowSound, 0}};
    for (const Case& c : cases) {
        f.log().Clear();
        (sounds->*c.op)();
        (sounds->*c.op)();
        // Each operation runs twice, so steps and damage warn 2 * 1 = 2 times, while empty jump
        // and throw lists stay quiet. The empty-list warning repeats on each call, unlike the
        // missing-source one below.
        EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "sounds on \"Hero\""), 2 * c.warnings);
    }
    EXPECT_TRUE(Starts().empty());

    // A list to play but no source, then no service: one warning each life, and silence.
    sounds->stepSounds = {AudioClip::Make("Step_A", 0.2f)};
    sounds->m_audioSource = nullptr;
    f.log().Clear();
    for (int i = 0; i < 3; ++i) sounds->PlayStepSounds();
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "\"Hero\" has no audio source"), 1);
    EXPECT_TRUE(Starts().empty());
}

TEST_F(PlayerSoundsTest, ThrowListenerPlaysItsSourceClipAtEveryThrowWhateverTheSwitch) {
    bh::Entity& hand = f.Create("GrenadeHand", nullptr, false);
    AudioSource& source = hand.AddComponent<AudioSource>();
    source.playOnAwake = false;
    source.clip = AudioClip::Make("Whoosh", 0.4f);
    bh::HandThrown& grenade = hand.AddComponent<bh::HandThrown>();
    ThrowListener& listener = hand.AddComponent<ThrowListener>();
    hand.SetActive(true);
    // No step has run yet, so both links must be made while the hand is being set up and
    // activated.
    EXPECT_EQ(listener.granade.Get(), &grenade);
    EXPECT_EQ(listener.m_Source.Get(), &source);

    manager->soundsOn = false;
    grenade.OnGrenadeThrown.Raise();
    f.Step(1);
    grenade.OnGrenadeThrown.Raise();
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Whoosh"), 2);

    // Without a clip, and once the listener is gone, a throw is silent.
    source.clip = nullptr;
    grenade.OnGrenadeThrown.Raise();
    // The clip is restored so that the next silence can only come from the destroyed listener.
    // Only that component goes; the grenade stays and can still raise its event.
    source.clip = AudioClip::Make("Whoosh", 0.4f);
    f.world().Destroy(listener);
    f.Step(1);
    grenade.OnGrenadeThrown.Raise();
    EXPECT_EQ(rec().Count(AudioEventKind::Start, "Whoosh"), 2);

    // A grenade hand without a source of its own: one warning, however many throws.
    bh::Entity& bare = f.Create("BareHand", nullptr, false);
    bh::HandThrown& other = bare.AddComponent<bh::HandThrown>();
    bare.AddComponent<ThrowListener>();
    bare.SetActive(true);
    f.log().Clear();
    other.OnGrenadeThrown.Raise();
    other.OnGrenadeThrown.Raise();
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "\"BareHand\" has no audio source"), 1);
}

}  // namespace
}  // namespace barnhold
