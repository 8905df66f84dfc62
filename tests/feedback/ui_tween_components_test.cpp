/*
 * Plays UI tweens and the button press frame by frame and checks the animated property, the
 * completion event and the warnings. The worlds step 1/64 s a frame, so 0.5 s is exactly 32 frames
 * and a test can look at the frame before an end as well as the end itself. Tweens are usually
 * loaded from scene text; playing sets the start value at once, steps move it, and a listener
 * counts the completions. The button tests need one frame before the first click. A time scale of
 * zero tells real time from scaled time.
 */
#include "feedback/ui_tween_components.h"

#include "feedback/button_animation.h"
#include "platform/core/world.h"
#include "platform/math/vector.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace bh;

namespace barnhold::test {
namespace {

// Scenes of one UI object built from text, so every case also proves the fields load;
// completions are counted through a run-time listener on the component's event.
class UITweenTest : public ::testing::Test {
protected:
    // The text is spliced in after a UiRect, so extra entities have to begin with a comma. An
    // autoPlay tween is already running when this returns, having started during loading and
    // before the listener was attached; the listener sees events raised from then on.
    template <class T>
    T& Load(const std::string& components, const std::string& extraEntities = "") {
        const std::string json = R"({"entities": [{"name": "Panel", "components": [{"type": "UiRect"}, )" +
                                 components + "]}" + extraEntities + "]}";
        Entity* root = f.LoadSceneJson(json);
        EXPECT_NE(root, nullptr) << json;
        T* tween = root ? root->GetComponent<T>() : nullptr;
        EXPECT_NE(tween, nullptr);
        panel = root;
        tween->onAnimationCompletedEvent.AddListener([this] { ++completed; });
        return *tween;
    }
    Vec3 Scale() const { return panel->transform().localScale(); }

    bh::test::SceneFixture f;
    Entity* panel = nullptr;
    int completed = 0;
};

TEST_F(UITweenTest, AlphaIsHiddenAtOnceShownAfterDelayAndDurationThenRaisesItsEvent) {
    UITweenAlpha& tween = Load<UITweenAlpha>(
        R"({"type": "UiGroup"}, {"type": "UITweenAlpha", "startAlpha": 0, "endAlpha": 1, "delay": 0.5,
            "duration": 0.3, "autoPlay": true})");
    UiGroup& group = *panel->GetComponent<UiGroup>();
    EXPECT_EQ(tween.m_canvasGroup.Get(), &group);
    EXPECT_EQ(group.alpha(), 0) << "invisible at once on enable";

    f.Step(32);  // 0.5 s: the delay is over, nothing shown yet
    EXPECT_EQ(group.alpha(), 0);
    f.Step(19);  // 0.797 s
    EXPECT_GT(group.alpha(), 0.9f);
    EXPECT_LT(group.alpha(), 1);
    EXPECT_EQ(completed, 0);
    // The end lies at 0.5 + 0.3 = 0.8 s, or 51.2 frames, so the 52nd frame is the first to reach
    // it.
    f.Step();  // 0.8125 s
    EXPECT_EQ(group.alpha(), 1);
    EXPECT_EQ(completed, 1);
    f.StepSeconds(1);
    EXPECT_EQ(completed, 1);
}

// Each kind: where its property starts and ends, how to read it; played mid-tween again
// it starts over from the start value and the first play's end never comes.
TEST_F(UITweenTest, EveryKindSetsItsStartAtOnceEndsOnTimeAndRestartsWhenPlayedAgain) {
    struct Case {
        const char* name;
        std::string components;
        std::string extra;
        std::function<float(Entity&)> read;  // the property as one number
        float start, end;
    } cases[] = {
        {"alpha",
         R"({"type": "UiGroup"}, {"type": "UITweenAlpha", "startAlpha": 0.2, "endAlpha": 0.8, "duration": 0.5})",
         "", [](Entity& e) { return e.GetComponent<UiGroup>()->alpha(); }, 0.2f, 0.8f},
        {"move", R"({"type": "UITweenMove", "startPoint": "#/A", "endPoint": "#/B", "duration": 0.5})",
         R"(, {"name": "A", "components": [{"type": "UiRect", "anchoredPosition": [10, 0]}]},
              {"name": "B", "components": [{"type": "UiRect", "anchoredPosition": [110.5, 0]}]})",
         [](Entity& e) { return e.GetComponent<UiRect>()->anchoredPosition.x; }, 10, 110.5f},
        {"size", R"({"type": "UITweenSizeDelta", "startSize": [40, 0], "endScale": [90, 0], "duration": 0.5})", "",
         [](Entity& e) { return e.GetComponent<UiRect>()->size.x; }, 40, 90},
        {"scale", R"({"type": "UITweenScale", "startScale": 0.5, "endScale": 1.25, "duration": 0.5})", "",
         [](Entity& e) { return e.transform().localScale().x; }, 0.5f, 1.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bh::test::SceneFixture scene;
        const std::string json = R"({"entities": [{"name": "Panel", "components": [{"type": "UiRect"}, )" +
                                 c.components + "]}" + c.extra + "]}";
        Entity* root = scene.LoadSceneJson(json);
        ASSERT_NE(root, nullptr);
        UITweenComponent* tween = root->GetComponent<UITweenComponent>();
        ASSERT_NE(tween, nullptr);
        int done = 0;
        tween->onAnimationCompletedEvent.AddListener([&done] { ++done; });
        // Read before playing and required to differ from the start, otherwise a Play that sets
        // nothing could pass.
        const float before = c.read(*root);

        tween->Play();
        EXPECT_FLOAT_EQ(c.read(*root), c.start);
        EXPECT_NE(before, c.start);
        scene.Step(16);  // 0.25 s: halfway in time, past halfway in value (out-quad)
        const float mid = c.read(*root);
        // Out-quad has covered 1 - 0.5 * 0.5 = 0.75 of the way at half time; for alpha that is 0.2
        // + 0.75 * 0.6 = 0.65.
        EXPECT_GT(std::abs(mid - c.start), 0.5f * std::abs(c.end - c.start));

        tween->Play();
        EXPECT_FLOAT_EQ(c.read(*root), c.start) << "a replay starts over";
        // This is 47 frames after the first Play, which would have ended at the 32nd; no event and
        // no end value show that the replay killed it.
        scene.Step(31);
        EXPECT_NE(c.read(*root), c.end);
        EXPECT_EQ(done, 0) << "the first play's end never comes";
        scene.Step();
        EXPECT_FLOAT_EQ(c.read(*root), c.end) << "0.5 s after the replay";
        EXPECT_EQ(done, 1);
    }
}

TEST_F(UITweenTest, PingPongMoveRaisesItsEventWhenKilledAndAPlainOneOnlyWhenItEnds) {
    struct Case {
        bool pingPong;
        int onReplay, onDisable;  // events raised by a play over a running tween, by disabling
    } cases[] = {{true, 1, 1}, {false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pingPong ? "ping-pong" : "plain");
        completed = 0;
        bh::test::SceneFixture scene;
        const std::string json =
            std::string(R"({"entities": [{"name": "Panel", "components": [{"type": "UiRect"},
                {"type": "UITweenMove", "startPoint": "#/A", "endPoint": "#/B", "duration": 1, "autoPlay": true,
                 "pingPong": )") +
            (c.pingPong ? "true" : "false") + R"(}]},
              {"name": "A", "components": [{"type": "UiRect", "anchoredPosition": [0, 0]}]},
              {"name": "B", "components": [{"type": "UiRect", "anchoredPosition": [0, 100]}]}]})";
        Entity* root = scene.LoadSceneJson(json);
        ASSERT_NE(root, nullptr);
        UITweenMove& move = *root->GetComponent<UITweenMove>();
        move.onAnimationCompletedEvent.AddListener([this] { ++completed; });
        UiRect& rect = *root->GetComponent<UiRect>();

        scene.Step(64 + 32);  // 1.5 s: a ping-pong is on its way back, a plain one is done
        // A ping-pong never ends by itself, so only the plain move has reported by now.
        EXPECT_EQ(completed, c.pingPong ? 0 : 1);
        if (c.pingPong) {
            EXPECT_GT(rect.anchoredPosition.y, 0);
            EXPECT_LT(rect.anchoredPosition.y, 100);
        } else {
            EXPECT_EQ(rect.anchoredPosition.y, 100);
        }
        completed = 0;
        // The ping-pong is still running and is killed by this Play, which raises its event; the
        // plain move ended at 1 s, so nothing is there to kill.
        move.Play();
        EXPECT_EQ(completed, c.onReplay);
        scene.Step(32);
        const float standing = rect.anchoredPosition.y;
        completed = 0;
        // Now both are half a second into a one-second run, so the plain move is killed too, and
        // stays silent.
        move.SetEnabled(false);
        EXPECT_EQ(completed, c.onDisable);
        scene.Step(32);
        EXPECT_EQ(rect.anchoredPosition.y, standing) << "killed where it stands";
    }
}

TEST_F(UITweenTest, ScaleIgnoresThePausedClockWhileAlphaWaitsForIt) {
    UITweenScale& scale = Load<UITweenScale>(
        R"({"type": "UiGroup"}, {"type": "UITweenScale", "startScale": 0, "endScale": 1, "delay": 0.25,
            "duration": 0.5},
            {"type": "UITweenAlpha", "startAlpha": 0, "endAlpha": 1, "duration": 0.5})");
    // The fixture's listener sits on the scale tween, so completed says nothing about this one.
    UITweenAlpha& alpha = *panel->GetComponent<UITweenAlpha>();
    f.world().SetTimeScale(0);
    scale.Play();
    alpha.Play();
    // Delay and duration add up to 0.75 s, which is 48 frames; the delay runs on real time as
    // well, or the scale would not have started.
    f.Step(47);
    EXPECT_LT(Scale().x, 1);
    f.Step();  // 0.75 s of real time
    EXPECT_EQ(Scale(), Vec3(1, 1, 1));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(panel->GetComponent<UiGroup>()->alpha(), 0) << "on scaled time, paused";
}

TEST_F(UITweenTest, ReversePlayGoesFromTheEndBackToTheStartWithoutAnEvent) {
    // The forward curve eases in; the reverse curve jumps to its end at once, which shows
    // which one ReversePlay reads.
    UITweenScale& scale = Load<UITweenScale>(
        R"({"type": "UITweenScale", "startScale": 0.5, "endScale": 2, "duration": 0.5, "useAnimationCurve": true,
            "animCurve": [[0, 0], [1, 1]], "animReverseCurve": [[0, 1], [1, 1]]})");
    scale.ReversePlay();
    EXPECT_EQ(Scale(), Vec3(2, 2, 2));
    // One frame is 1/32 of the duration. The constant reverse curve is at 1 already, so the scale
    // lands on 0.5; the forward curve would still leave it near 2.
    f.Step();
    EXPECT_EQ(Scale(), Vec3(0.5f, 0.5f, 0.5f));
    f.StepSeconds(1);
    EXPECT_EQ(Scale(), Vec3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(completed, 0);

    scale.useAnimationCurve = false;
    scale.ReversePlay();
    // Half time is three quarters of the way: 2 - 0.75 * 1.5 = 0.875, below the midpoint of 1.25.
    f.Step(16);
    EXPECT_GT(Scale().x, 0.5f);
    EXPECT_LT(Scale().x, 1.25f) << "out-quad, past halfway";
    f.Step(16);
    EXPECT_EQ(Scale().x, 0.5f);
    EXPECT_EQ(completed, 0);
}

TEST_F(UITweenTest, PingPongScaleLoopsWithoutEndAndNeverRaisesItsEvent) {
    UITweenScale& scale = Load<UITweenScale>(
        R"({"type": "UITweenScale", "startScale": 1, "endScale": 1.5, "duration": 0.5, "pingPong": true,
            "autoPlay": true})");
    // One leg takes 32 frames, so a loop is 64 frames or one second.
    f.Step(32);
    EXPECT_EQ(Scale().x, 1.5f);
    f.Step(32);
    EXPECT_EQ(Scale().x, 1);
    f.StepSeconds(10);
    EXPECT_EQ(Scale().x, 1) << "whole loops later, back at the start";
    // Unlike the move, a ping-pong scale is stopped without an event; enabling plays it again.
    scale.SetEnabled(false);
    scale.SetEnabled(true);
    EXPECT_EQ(completed, 0);
}

TEST_F(UITweenTest, AnUnsetEaseIsOutQuadAndAnUnknownOneWarnsAndKeepsIt) {
    struct Case {
        const char* ease;  // null: not given
        Ease expected;
        bool warns;
    } cases[] = {
        {nullptr, Ease::OutQuad, false}, {"\"Linear\"", Ease::Linear, false}, {"\"Wobbly\"", Ease::OutQuad, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ease ? c.ease : "unset");
        bh::test::SceneFixture scene;
        // The object is left open so that an ease can be appended before the closing brace.
        std::string tween = R"({"type": "UITweenSizeDelta", "endScale": [100, 100], "duration": 1)";
        if (c.ease) tween += std::string(R"(, "ease": )") + c.ease;
        Entity* root = scene.LoadSceneJson(R"({"entities": [{"name": "Panel", "components": [{"type": "UiRect"}, )" +
                                           tween + "}]}]}");
        ASSERT_NE(root, nullptr);
        UITweenSizeDelta& size = *root->GetComponent<UITweenSizeDelta>();
        EXPECT_EQ(size.ease, c.expected);
        EXPECT_EQ(scene.log().Contains(LogLevel::Warning, "Wobbly"), c.warns);
        size.Play();
        scene.Step(32);
        // Half of the second has passed on a way from 0 to 100: linear stands at 50, out-quad at
        // 75.
        EXPECT_FLOAT_EQ(root->GetComponent<UiRect>()->size.x, c.expected == Ease::Linear ? 50 : 75);
    }
}

TEST_F(UITweenTest, MoveReadsItsMarkersAtEveryPlay) {
    UITweenMove& move = Load<UITweenMove>(
        R"({"type": "UITweenMove", "startPoint": "#/A", "endPoint": "#/B", "duration": 0.25})",
        R"(, {"name": "A", "components": [{"type": "UiRect", "anchoredPosition": [0, 0]}]},
             {"name": "B", "components": [{"type": "UiRect", "anchoredPosition": [8.25, 3.5]}]})");
    UiRect& rect = *panel->GetComponent<UiRect>();
    move.Play();
    f.Step(16);
    EXPECT_EQ(rect.anchoredPosition, Vec2(8.25f, 3.5f)) << "no snapping to whole units";
    // Moving the markers after a finished play shows that their positions are read at each Play
    // and not kept from the first.
    move.startPoint->anchoredPosition = Vec2(-20, 0);
    move.endPoint->anchoredPosition = Vec2(20, 0);
    move.Play();
    EXPECT_EQ(rect.anchoredPosition, Vec2(-20, 0));
    f.Step(16);
    EXPECT_EQ(rect.anchoredPosition, Vec2(20, 0));
    EXPECT_EQ(completed, 2);
}

// A tween component without its target on its own object plays nothing and says so once;
// a move without its markers says which one is missing.
TEST_F(UITweenTest, WithoutItsTargetOrMarkersPlayDoesNothing) {
    struct Case {
        const char* type;
        const char* entityComponents;
        const char* problem;
    } cases[] = {
        {"UITweenAlpha", R"({"type": "UITweenAlpha", "autoPlay": true, "duration": 1})", "no UiGroup"},
        {"UITweenMove", R"({"type": "UITweenMove", "autoPlay": true, "duration": 1})", "no UiRect"},
        {"UITweenSizeDelta", R"({"type": "UITweenSizeDelta", "autoPlay": true, "duration": 1})", "no UiRect"},
        {"UITweenScale", R"({"type": "UITweenScale", "autoPlay": true, "duration": 1})", "no UiRect"},
        {"UITweenMove", R"({"type": "UiRect"}, {"type": "UITweenMove", "endPoint": "#self", "duration": 1})",
         "startPoint is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entityComponents);
        bh::test::SceneFixture scene;
        Entity* root = scene.LoadSceneJson(std::string(R"({"entities": [{"name": "Bare", "components": [)") +
                                           c.entityComponents + "]}]}");
        ASSERT_NE(root, nullptr);
        UITweenComponent& tween = *root->GetComponent<UITweenComponent>();
        int done = 0;
        tween.onAnimationCompletedEvent.AddListener([&done] { ++done; });
        // Two calls tell the two kinds of warning apart. A missing target warns once, however
        // often it is played, autoPlay included; a missing marker warns at each Play, and that
        // case has no autoPlay, so the count is 2.
        tween.Play();
        tween.Play();
        scene.StepSeconds(2);
        EXPECT_EQ(done, 0);
        // No tween may be left running unseen; the two seconds above are longer than the
        // one-second durations here.
        EXPECT_EQ(Tweens(scene.world()).ActiveCount(), 0);
        EXPECT_EQ(root->transform().localScale(), Vec3(1, 1, 1));
        const int expected = std::string(c.problem).starts_with("no") ? 1 : 2;
        EXPECT_EQ(scene.log().Count(LogLevel::Warning, c.problem), expected) << c.type;
    }
}

TEST_F(UITweenTest, ATargetAddedAfterTheComponentIsFoundAtTheNextPlay) {
    Entity& e = f.Create("Late");
    UITweenAlpha& alpha = e.AddComponent<UITweenAlpha>();
    alpha.duration = 0.25f;
    // No group exists yet, so this warns and plays nothing; the lookup is repeated at the next
    // Play, which then finds it without a second warning.
    alpha.Play();
    UiGroup& group = e.AddComponent<UiGroup>();
    alpha.Play();
    EXPECT_EQ(group.alpha(), 0);
    f.Step(16);
    EXPECT_EQ(group.alpha(), 1);
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "no UiGroup"), 1);
}

// ---- ButtonAnimation ----

class ButtonAnimationTest : public ::testing::Test {
protected:
    // Takes an int so that a table can also pass 7, for which neither shrink nor tilt is expected.
    // The button is added before the animation's first frame, which is when it is looked for.
    ButtonAnimation& Button(int type) {
        Entity& e = f.Create("Button");
        e.AddComponent<UiRect>();
        button = &e.AddComponent<UiButton>();
        ButtonAnimation& a = e.AddComponent<ButtonAnimation>();
        a.type = static_cast<ButtonAnimation::Type>(type);
        f.Step();  // its first frame hooks the click
        return a;
    }
    float ScaleX() const { return button->transform().localScale().x; }
    // An unsigned angle in degrees; the direction has to be read from TiltZ, where -15 comes out
    // as 345.
    float Tilt() const { return Angle(button->transform().localRotation(), QuatIdentity()); }
    float TiltZ() const { return button->transform().localEulerAngles().z; }

    bh::test::TestWorld f;
    UiButton* button = nullptr;
};

// 0.1 s is 6.4 frames of 1/64 s: the press is complete on the 7th frame and the way back
// on the 14th, each step starting on the frame after the one before ended.
TEST_F(ButtonAnimationTest, AClickShrinksAndOrTiltsForATenthAndSpringsBackInTheNext) {
    struct Case {
        int type;
        float pressedScale;
        float pressedTilt;
    } cases[] = {{0, 0.9f, 0}, {1, 1, 15}, {2, 0.9f, 15}, {7, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Makes a further button in the same world and points the helpers at it, so earlier ones
        // get no more clicks.
        Button(c.type);
        button->Click();
        f.Step(6);
        // At 0.094 s of 0.1 s the scale must not have gone below its target.
        EXPECT_GT(ScaleX(), c.pressedScale - 1e-3f);
        f.Step();
        EXPECT_FLOAT_EQ(ScaleX(), c.pressedScale);
        EXPECT_NEAR(Tilt(), c.pressedTilt, 1e-3f);
        if (c.pressedTilt > 0) EXPECT_NEAR(TiltZ(), 345, 1e-3f) << "-15 degrees about z";
        // The way back began on the 8th frame; with six of its frames done it is almost complete,
        // hence the looser tolerance for the angle.
        f.Step(6);
        EXPECT_NEAR(ScaleX(), 1, 1e-3f);
        EXPECT_NEAR(Tilt(), 0, 0.1f);
        f.Step();
        EXPECT_EQ(ScaleX(), 1);
        EXPECT_NEAR(Tilt(), 0, 1e-3f);
    }
}

TEST_F(ButtonAnimationTest, AFastSecondClickRunsBesideTheFirstAndLeavesTheButtonAtRest) {
    Button(2);
    button->Click();
    f.Step(3);
    // Three frames in, the first press is still shrinking, so two sequences now write the same
    // scale and rotation. Each lasts 14 frames: the first ends on frame 14, the second on frame
    // 17, well within the 35 stepped.
    button->Click();
    float smallest = 1;
    for (int i = 0; i < 32; ++i) {
        f.Step();
        smallest = std::min(smallest, ScaleX());
        EXPECT_GE(ScaleX(), 0.9f - 1e-4f);
        EXPECT_LE(ScaleX(), 1.0f);
    }
    // Without this, a button that ignored both clicks would pass.
    EXPECT_LT(smallest, 0.95f);
    EXPECT_EQ(ScaleX(), 1);
    EXPECT_NEAR(Tilt(), 0, 1e-3f);
}

TEST_F(ButtonAnimationTest, ButtonsOfAPausedGameStillSpringBack) {
    Button(0);
    // Set after the click is hooked; the press and the return then have to run on real time.
    f.world().SetTimeScale(0);
    button->Click();
    f.Step(7);
    EXPECT_FLOAT_EQ(ScaleX(), 0.9f);
    f.Step(7);
    EXPECT_EQ(ScaleX(), 1);
}

TEST_F(ButtonAnimationTest, WithoutAButtonItWarnsOnceAndAnimateStillWorks) {
    Entity& e = f.Create("Plain");
    ButtonAnimation& a = e.AddComponent<ButtonAnimation>();
    // Two frames, to show that the warning is not repeated on the second.
    f.Step(2);
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "no UiButton"), 1);
    a.Animate(0.5f);
    // This is 0.25 s, half of the 0.5 passed in: the press is complete and the way back has not
    // begun, as with a click, where each half takes 0.1 s.
    f.Step(16);
    EXPECT_FLOAT_EQ(e.transform().localScale().x, 0.9f);
}

// Its field "type" is the key scene data names components by, so scenes name the
// component with "component" instead.
TEST(ButtonAnimationSceneTest, ScenesNameItWithComponentAndSetItsTypeField) {
    bh::test::SceneFixture f;
    // The second entry's component is the number 5, so it is skipped with a warning and one
    // ButtonAnimation remains.
    Entity* root = f.LoadSceneJson(R"({"entities": [{"name": "Buy", "components": [{"type": "UiRect"},
        {"type": "UiButton"}, {"component": "ButtonAnimation", "type": 1}, {"component": 5, "type": 2}]}]})");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetComponents<ButtonAnimation>().size(), 1u);
    EXPECT_EQ(root->GetComponent<ButtonAnimation>()->type, ButtonAnimation::Type::Tilt);
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "\"component\" must name a component type"), 1);
    // This frame hooks the click; without it the Click below would start nothing.
    f.Step();
    root->GetComponent<UiButton>()->Click();
    f.Step(7);
    EXPECT_NEAR(Angle(root->transform().localRotation(), QuatIdentity()), 15, 1e-3f);
}

}  // namespace
}  // namespace barnhold::test
