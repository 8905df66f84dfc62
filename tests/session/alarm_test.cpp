// The barn's alarm zone: who raises it, how long its parts last, and what a pause does.
#include "session/alarm.h"

#include "platform/physics/colliders.h"
#include "platform/render/indicator.h"
#include "platform/render/particles.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "session/game.h"

#include "support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace barnhold {
namespace {

using bh::Entity;

// Builds one alarm zone by hand and calls OnTriggerEnter directly, so no test depends on physics
// finding an overlap. The raw pointers refer to components in the world of f and own nothing.
class AlarmTest : public ::testing::Test {
protected:
    // The default argument gives gtest the parameterless constructor it needs, while a derived
    // fixture can still pass false.
    explicit AlarmTest(bool withText = true) { Build(withText); }

    void Build(bool withText) {
        Game& game = f.CreateWith<Game>("Game");
        // Without the text, group and label stay null and Game's ZombieAlarmText is never
        // assigned.
        if (withText) {
            Entity& hud = f.Create("HUD/ZombieAlarm");
            group = &hud.AddComponent<bh::UiGroup>();
            label = &hud.AddComponent<bh::UiText>();
            game.ZombieAlarmText = group;
        }
        Entity& zone = f.Create("BarnAlarm");
        zone.AddComponent<bh::BoxCollider>().SetTrigger(true);
        source = &zone.AddComponent<bh::AudioSource>();
        // Sound, arrow and effect all start switched off, so anything found running later was
        // started by the alarm.
        source->playOnAwake = false;
        target = &zone.AddComponent<bh::IndicatorTarget>();
        target->SetEnabled(false);
        Entity& vfxEntity = f.Create("Vfx", &zone.transform());
        vfx = &vfxEntity.AddComponent<bh::ParticleSystem>();
        vfx->playOnEnable = false;
        vfx->looping = true;
        alarm = &zone.AddComponent<AlarmBarn>();
        alarm->AlarmText = "ZOMBIES AT THE BARN!";
        // The three lengths differ on purpose: arrow 5 s, text 3 s, clip 2 s. A mix-up between the
        // timers would show in the measured times.
        alarm->AlarmTime = 5;
        alarm->AlarmTimeText = 3;
        alarm->vfxAlarm = vfx;
        alarm->AudioClip = std::make_shared<bh::AudioClip>();
        alarm->AudioClip->length = 2;
        // The alarm's fields are all filled in before this first frame. The text is made
        // transparent after it, so TextShown starts out false.
        f.Step();
        if (group) group->SetAlpha(0);
    }

    bh::Collider& Visitor(const std::string& tag) {
        // The counter keeps names distinct when one test sends in several visitors with the same
        // tag.
        Entity& e = f.Create(tag + std::to_string(visitors++));
        e.SetTag(tag);
        return e.AddComponent<bh::SphereCollider>();
    }

    bool TextShown() const { return group && group->alpha() > 0; }

    bh::test::TestWorld f;
    bh::UiGroup* group = nullptr;
    bh::UiText* label = nullptr;
    bh::AudioSource* source = nullptr;
    bh::IndicatorTarget* target = nullptr;
    bh::ParticleSystem* vfx = nullptr;
    AlarmBarn* alarm = nullptr;
    int visitors = 0;
};

TEST_F(AlarmTest, TextThreeSecondsArrowFiveNoNewAlarmUntilItEnds) {
    f.Step();  // the indicator's warm-up frame
    EXPECT_FALSE(target->enabled());
    alarm->OnTriggerEnter(Visitor("Enemy"));
    EXPECT_TRUE(alarm->isAlarmActive);
    EXPECT_TRUE(TextShown());
    EXPECT_EQ(label->text, "ZOMBIES AT THE BARN!");
    EXPECT_TRUE(target->enabled());
    EXPECT_TRUE(vfx->isPlaying());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->clip, alarm->AudioClip);

    const double raised = f.Now();
    // -1 stands for "not seen yet". Each field takes the first frame on which its part is off, so
    // the second alarm at 6 s can't overwrite it.
    struct Span { double text = -1, arrow = -1; } ended;
    bool lateEntryDone = false, newAlarm = false;
    while (f.Now() - raised < 6.5) {
        f.Step();
        const double t = f.Now() - raised;
        if (ended.text < 0 && !TextShown()) ended.text = t;
        if (ended.arrow < 0 && !target->enabled()) ended.arrow = t;
        // At 4 s the text is already gone but the alarm still runs, so a restart would be visible
        // as text coming back.
        if (!lateEntryDone && t >= 4) {
            lateEntryDone = true;
            alarm->OnTriggerEnter(Visitor("Enemy"));
            EXPECT_TRUE(TextShown() == false) << "a zombie during the alarm changes nothing";
        }
        if (!newAlarm && t >= 6) {
            newAlarm = true;
            EXPECT_FALSE(alarm->isAlarmActive);
            // Checks emission rather than isPlaying, since particles already in the air may
            // outlive the stop.
            EXPECT_FALSE(vfx->isEmitting());
            alarm->OnTriggerEnter(Visitor("Enemy"));
            EXPECT_TRUE(alarm->isAlarmActive);
            EXPECT_TRUE(TextShown());
            EXPECT_TRUE(target->enabled());
        }
    }
    // The end is noticed only on a frame boundary, so it may be off by up to one frame.
    EXPECT_NEAR(ended.text, 3, f.frameTime() + 1e-9);
    EXPECT_NEAR(ended.arrow, 5, f.frameTime() + 1e-9);
}

TEST_F(AlarmTest, ThePlayerAndProjectilesNeverRaiseIt) {
    for (const char* tag : {"Player", "Untagged", "Distractable", "Head"}) {
        alarm->OnTriggerEnter(Visitor(tag));
        EXPECT_FALSE(alarm->isAlarmActive) << tag;
    }
    // Waits a second in case a wrong tag had set off something delayed.
    f.StepSeconds(1);
    EXPECT_FALSE(TextShown());
    EXPECT_FALSE(target->enabled());
}

TEST_F(AlarmTest, APauseHoldsTheAlarmOn) {
    alarm->OnTriggerEnter(Visitor("Enemy"));
    f.world().SetTimeScale(0);
    // Ten seconds of frames outlast both timers, so the alarm can stay on only if they follow
    // scaled time.
    f.StepSeconds(10);
    EXPECT_TRUE(alarm->isAlarmActive);
    EXPECT_TRUE(TextShown());
    f.world().SetTimeScale(1);
    // Hardly any scaled time passed before the pause, so nearly the full 5 s are still to run.
    f.StepSeconds(5.1);
    EXPECT_FALSE(alarm->isAlarmActive);
    EXPECT_FALSE(TextShown());
}

// The same zone in a game that has no text assigned.
class AlarmWithoutTextTest : public AlarmTest {
protected:
    AlarmWithoutTextTest() : AlarmTest(false) {}
};

TEST_F(AlarmWithoutTextTest, EffectSoundArrowAndTimersStillRun) {
    alarm->OnTriggerEnter(Visitor("Enemy"));
    EXPECT_TRUE(alarm->isAlarmActive);
    EXPECT_TRUE(vfx->isPlaying());
    EXPECT_TRUE(source->isPlaying());
    EXPECT_TRUE(target->enabled());
    // Just past AlarmTime, which must still end the alarm when there is no text to hide.
    f.StepSeconds(5.1);
    EXPECT_FALSE(alarm->isAlarmActive);
    EXPECT_FALSE(target->enabled());
}

}  // namespace
}  // namespace barnhold
