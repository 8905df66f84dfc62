/*
 * Fires hits through the static HitCheck and reads the result off the marker image, the damage
 * number, the scale tween and a recording audio backend. HitCheck finds its marker through the
 * static HitMarkerEffect::instance, so the marker a fixture adds has to take that over. Nothing
 * moves until a test steps the world, at 1/60 s a frame in the fixture. Table cases share one
 * world, so sounds are compared as differences and colour or text is reset before a hit. The last
 * tests build their own worlds, for a destroyed or inactive marker and for loading from scene
 * data.
 */
#include "feedback/hit_marker.h"

#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect.h"
#include "support/scene_fixture.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bh;

namespace barnhold::test {
namespace {

// The HUD's marker image with its own audio source, a damage number, and the two clips.
class HitMarkerTest : public ::testing::Test {
protected:
    // Image, source and scale come before the marker because adding it makes it pick these up: the
    // rest scale it records is the 1.5 set here. The number is a separate entity, handed over
    // through DamageText.
    HitMarkerTest() {
        Entity& hud = t.Create("HitMarker");
        image = &hud.AddComponent<UiImage>();
        hud.transform().SetLocalScale(Vec3(1.5f));
        source = &hud.AddComponent<AudioSource>();
        source->playOnAwake = false;
        marker = &hud.AddComponent<HitMarkerEffect>();
        marker->HitAudioClip = hit;
        marker->CriticalDamageAudioClip = bigHit;
        marker->HitTags = {"Enemy", "Head"};
        Entity& number = t.Create("DamageNumber");
        number.AddComponent<UiRect>();
        text = &number.AddComponent<UiText>();
        marker->DamageText = text;
    }
    RecordingAudioBackend& rec() { return t.world().Service<AudioService>().recorder(); }
    int Starts(const char* clip) { return rec().Count(AudioEventKind::Start, clip); }
    // Counts the stops that came before the clip had played out, which is how an interrupted sound
    // differs from one that ran to its end.
    int Cut(const char* clip) {
        int n = 0;
        for (const AudioEvent& e : rec().Events(AudioEventKind::Stop, clip)) n += e.ended ? 0 : 1;
        return n;
    }
    float Scale() const { return image->transform().localScale().x; }

    bh::test::TestWorld t{1.0f / 60.0f};
    std::shared_ptr<AudioClip> hit = AudioClip::Make("Hit", 0.5f);
    std::shared_ptr<AudioClip> bigHit = AudioClip::Make("BigHit", 0.5f);
    UiImage* image = nullptr;
    AudioSource* source = nullptr;
    HitMarkerEffect* marker = nullptr;
    UiText* text = nullptr;
};

TEST_F(HitMarkerTest, TakesItsOwnImageSourceAndRestScaleAndBecomesTheMarker) {
    EXPECT_EQ(marker->HitImage.Get(), image);
    EXPECT_EQ(marker->HitSound.Get(), source);
    EXPECT_EQ(marker->HitStartScale, Vec3(1.5f));
    EXPECT_EQ(HitMarkerEffect::instance.Get(), marker);

    // Taking over happens as the component is added, with no frame in between. Disabling does not
    // hand the role back, and enabling again claims it, so the latest marker enabled is the
    // current one.
    HitMarkerEffect& later = t.Create("Later").AddComponent<HitMarkerEffect>();
    EXPECT_EQ(HitMarkerEffect::instance.Get(), &later);
    later.SetEnabled(false);
    EXPECT_EQ(HitMarkerEffect::instance.Get(), &later) << "disabling keeps it";
    marker->SetEnabled(false);
    marker->SetEnabled(true);
    EXPECT_EQ(HitMarkerEffect::instance.Get(), marker);
}

TEST_F(HitMarkerTest, ListedTagsFlashAndSoundOncePerListing) {
    struct Case {
        std::vector<std::string> tags;
        std::string hitTag;
        // Starts of the ordinary clip; a tag listed twice matches twice, because the search goes
        // on after a match.
        int sounds;
        Color colour;  // of the marker right after the check
    } cases[] = {
        {{"Enemy", "Head"}, "Head", 1, Color(1, 0, 0, 1)},
        {{"Enemy", "Head"}, "Enemy", 1, Color(1, 1, 1, 1)},
        {{"Enemy", "Head"}, "Wall", 0, Color(1, 1, 1, 0)},
        {{"Enemy", "Enemy"}, "Enemy", 2, Color(1, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hitTag + " with " + std::to_string(c.tags.size()) + " tags");
        marker->HitTags = c.tags;
        // Starting transparent lets the unlisted tag prove that it leaves the image alone,
        // whatever the case before left behind.
        image->color = marker->ClearWhite;
        const int before = Starts("Hit");
        HitMarkerEffect::HitCheck(c.hitTag, Vec3(1, 2, 3), 10);
        EXPECT_EQ(image->color, c.colour);
        EXPECT_EQ(Starts("Hit") - before, c.sounds);
        EXPECT_EQ(marker->HitDamagePosition, c.sounds ? Vec3(1, 2, 3) : Vec3(0));
        t.StepSeconds(1);
        marker->HitDamagePosition = Vec3(0);
    }
}

// The limit here is 50 and is compared with the damage as given, before it is cut to a whole
// number: 50 stays ordinary, 50.5 is a big hit although the number reads 50, and 37.9 reads 37
// rather than 38. With the number switched off even 80 makes no big-hit sound.
TEST_F(HitMarkerTest, ABigHitNeedsTheNumberShownAndMoreThanTheLimit) {
    struct Case {
        bool showDamage;
        float damage;
        int ordinary;
        int big;
        std::string number;  // "" when the number stays untouched
    } cases[] = {
        {true, 50, 1, 0, "50"},     // strictly greater only
        {true, 50.5f, 1, 1, "50"},  // the ordinary sound is cut
        {true, 37.9f, 1, 0, "37"},
        {false, 80, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        marker->ShowDamage = c.showDamage;
        text->SetText("");
        const int ordinary = Starts("Hit"), big = Starts("BigHit"), cut = Cut("Hit");
        HitMarkerEffect::HitCheck("Enemy", Vec3(0), c.damage);
        t.Step();
        EXPECT_EQ(Starts("Hit") - ordinary, c.ordinary);
        EXPECT_EQ(Starts("BigHit") - big, c.big);
        EXPECT_EQ(Cut("Hit") - cut, c.big);
        EXPECT_EQ(text->GetText(), c.number);
        if (c.showDamage) {  // one frame of fading from HitColor
            // TextFadeSpeed is 3, so a 1/60 s frame takes off 3/60 and leaves 0.95.
            EXPECT_FLOAT_EQ(text->color.a, 1 - 3.f / 60.f);
        }
        // A second outlasts both half-second clips, so no sound is left for the next case to cut.
        t.StepSeconds(1);
    }
}

TEST_F(HitMarkerTest, MarkerAndNumberFadeToClearWhiteAndTheNumberFollowsTheHitPoint) {
    Screen::Reset();
    Camera& camera = t.CreateWith<Camera>("Camera");
    camera.entity().SetTag(Camera::kMainCameraTag);
    marker->ShowDamage = true;
    HitMarkerEffect::HitCheck("Enemy", Vec3(2, 1, 10), 20);
    t.Step();
    // With Speed at 5 one frame takes off 5/60, which leaves an alpha of about 0.917.
    EXPECT_EQ(image->color, Color(1, 1, 1, 1 - 5.f / 60.f));
    const Vec3 onScreen = camera.WorldToScreen(Vec3(2, 1, 10));
    UiRect* rect = text->GetComponent<UiRect>();
    EXPECT_NEAR(rect->ScreenPosition().x, onScreen.x, 0.01f);
    EXPECT_NEAR(rect->ScreenPosition().y, onScreen.y, 0.01f);

    t.StepSeconds(20);
    EXPECT_EQ(image->color, marker->ClearWhite);
    EXPECT_EQ(text->color, marker->ClearWhite);
    // At rest the number is left where it is, even when the hit point's spot moves.
    rect->SetScreenPosition(Vec2(5, 5));
    t.Step();
    EXPECT_EQ(rect->ScreenPosition(), Vec2(5, 5));
}

TEST_F(HitMarkerTest, ASecondHitKillsTheRunningGrowthAndGrowsAgainFromThere) {
    HitMarkerEffect::HitCheck("Enemy", Vec3(0), 10);
    // A copy of the handle, kept because the second hit puts a new tween in currentTween; it can
    // still tell that the old one is dead.
    const Tween first = marker->currentTween;
    t.Step(3);  // 0.05 s
    const float between = Scale();
    EXPECT_GT(between, 1.5f);
    EXPECT_LT(between, 1.7f);

    HitMarkerEffect::HitCheck("Enemy", Vec3(0), 10);
    EXPECT_FALSE(first.IsAlive());
    // Still growing where the first one would have turned back.
    std::vector<float> scales;
    // Six frames are the full 0.1 s of the second growth. The first had three frames left, so had
    // it survived, the scale would drop from the fourth frame on.
    for (int frame = 0; frame < 6; ++frame) {
        t.Step();
        scales.push_back(Scale());
    }
    for (size_t i = 1; i < scales.size(); ++i) EXPECT_GT(scales[i], scales[i - 1]) << i;
    EXPECT_FLOAT_EQ(scales.back(), 1.7f);
    t.StepSeconds(0.3);
    EXPECT_FLOAT_EQ(Scale(), 1.5f);
    EXPECT_FALSE(marker->currentTween.IsAlive());
}

TEST_F(HitMarkerTest, MissingPartsSkipOnlyTheirStep) {
    struct Case {
        const char* what;
        bool image, source, clip, number;
    } cases[] = {
        {"no image", false, true, true, true},
        {"no source", true, false, true, true},
        {"no clips", true, true, false, true},
        {"no number", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        marker->HitImage = c.image ? image : nullptr;
        marker->HitSound = c.source ? source : nullptr;
        marker->HitAudioClip = c.clip ? hit : nullptr;
        marker->CriticalDamageAudioClip = c.clip ? bigHit : nullptr;
        marker->DamageText = c.number ? text : nullptr;
        marker->ShowDamage = true;
        image->color = marker->ClearWhite;
        text->SetText("");
        const int sounds = Starts("Hit") + Starts("BigHit");
        // 90 is above the limit and the number is on, so a complete marker would start both
        // sounds.
        HitMarkerEffect::HitCheck("Head", Vec3(0), 90);
        EXPECT_EQ(image->color, c.image ? Color(1, 0, 0, 1) : marker->ClearWhite);
        EXPECT_EQ(marker->currentTween.IsAlive(), c.image);
        // The ordinary sound goes with the marker, the big-hit sound with the number.
        const int expected = (c.source && c.clip) ? int(c.image) + int(c.number) : 0;
        EXPECT_EQ(Starts("Hit") + Starts("BigHit") - sounds, expected);
        EXPECT_EQ(text->GetText(), c.number ? "90" : "");
        // Growth and return take 0.4 s together, so no tween is alive when the next case checks
        // for one.
        t.StepSeconds(1);
    }
    EXPECT_EQ(t.log().Count(LogLevel::Warning), 0);
}

TEST(HitMarkerWithout, NoMarkerOrAGoneOneTakesNothing) {
    {
        // In its own block so that this world is torn down before the fresh one is made, leaving
        // only what the static instance remembers.
        bh::test::TestWorld t;
        Entity& hud = t.Create("HitMarker");
        hud.AddComponent<UiImage>();
        hud.AddComponent<HitMarkerEffect>().HitTags = {"Enemy"};
        t.world().Destroy(hud);
        t.Step();
        EXPECT_FALSE(HitMarkerEffect::instance);
        HitMarkerEffect::HitCheck("Enemy", Vec3(0), 10);
        EXPECT_EQ(t.log().Count(LogLevel::Warning), 0);
    }
    bh::test::TestWorld fresh;
    HitMarkerEffect::HitCheck("Enemy", Vec3(0), 10);
    // A marker that was never enabled does not take checks either.
    Entity& asleep = fresh.Create("Asleep", nullptr, false);
    asleep.AddComponent<HitMarkerEffect>().HitTags = {"Enemy"};
    HitMarkerEffect::HitCheck("Enemy", Vec3(0), 10);
    EXPECT_FALSE(HitMarkerEffect::instance);
    // The inactive entity keeps its marker from being enabled, and enabling is what sets the
    // instance, so the damage never arrives.
    EXPECT_EQ(asleep.GetComponent<HitMarkerEffect>()->CurrentDamage, 0);
}

TEST(HitMarkerScene, FieldsLoadFromSceneDataWithTheirDefaults) {
    bh::test::SceneFixture f;
    ASSERT_TRUE(f.AddAssets("clips.json", R"({"assets": [{"type": "AudioClip", "name": "Ding", "length": 0.2}]})").ok);
    Entity* root = f.LoadSceneJson(R"({"entities": [
        {"name": "Marker", "components": [
            {"type": "UiImage"}, {"type": "AudioSource", "playOnAwake": false},
            {"type": "HitMarkerEffect", "HitAudioClip": "@AudioClip/Ding", "HitTags": ["Enemy", "Head"],
             "ShowDamage": true, "CriticalHitMax": 70, "hitSensibility": 0.3}]}]})");
    ASSERT_NE(root, nullptr);
    const HitMarkerEffect* m = root->GetComponent<HitMarkerEffect>();
    ASSERT_NE(m, nullptr);
    // The scene names neither image nor source, so both come from the marker's own entity.
    EXPECT_EQ(m->HitImage.Get(), root->GetComponent<UiImage>());
    EXPECT_EQ(m->HitSound.Get(), root->GetComponent<AudioSource>());
    ASSERT_TRUE(m->HitAudioClip);
    EXPECT_EQ(m->HitAudioClip->name, "Ding");
    EXPECT_EQ(m->HitTags, (std::vector<std::string>{"Enemy", "Head"}));
    EXPECT_TRUE(m->ShowDamage);
    EXPECT_EQ(m->CriticalHitMax, 70);
    EXPECT_FLOAT_EQ(m->hitSensibility, 0.3f);
    EXPECT_TRUE(m->EnableHitEffect);
    EXPECT_EQ(m->Speed, 5);
    EXPECT_EQ(m->TextFadeSpeed, 3);
    EXPECT_EQ(m->ClearWhite, Color(1, 1, 1, 0));
    EXPECT_EQ(m->CriticalHitColor, Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(m->scaleTime, 0.1f);
    EXPECT_FLOAT_EQ(m->returnTime, 0.3f);
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 0);
}

}  // namespace
}  // namespace barnhold::test
