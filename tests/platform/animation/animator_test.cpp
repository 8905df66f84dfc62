/*
 * Steps an Animator through small JSON controllers frame by frame and checks states, normalised
 * times, operation calls and log warnings after exact frame counts. The fixture's frame is 1/64 s,
 * so times such as 32/64 are exact in binary and thresholds are met on a known frame. Parameter
 * changes and Play leave the current state alone until the next step, while Rebind acts at once. A
 * state entered by a transition ends that frame at time 0, whereas one entered by Play has already
 * advanced one frame; counts written as 1 + n spend the 1 on such a transition.
 */
#include "animation_fixture.h"

#include "platform/animation/animation_player.h"
#include "platform/animation/bone_map.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace bh {

// Makes the probe's methods callable by name. The strings must match the "op" values in the
// controllers' events, or the event finds no receiver and logs a warning instead. Hit receives the
// event's "int" value, so the Death clip's second event is recorded as "Hit:7".
BH_REGISTER_COMPONENT(test::AnimProbe, "AnimTestProbe") {
    r.Op("Attack", &test::AnimProbe::Attack);
    r.Op("Footstep", &test::AnimProbe::Footstep);
    r.Op("Died", &test::AnimProbe::Died);
    r.Op("Hit", &test::AnimProbe::Hit);
}

namespace {

using test::AnimProbe;

// A zombie-like controller: looping idle and walk, a one-pass attack whose clip hits at
// 0.5 s, a greeting that waits for its exit time, a death from any state, and an upper
// layer with a reload driven by a speed parameter.
const char* kZombie = R"({"type": "AnimatorController", "name": "TestZombie",
  "parameters": [{"name": "Attack", "type": "trigger"}, {"name": "Greet", "type": "trigger"},
                 {"name": "Death", "type": "trigger"}, {"name": "Move", "type": "bool"},
                 {"name": "MoveID", "type": "int"}, {"name": "ReloadSpeed", "type": "float", "default": 1}],
  "clips": [{"name": "Attack_1", "length": 1.0, "events": [{"time": 0.5, "op": "Attack"}]},
            {"name": "Idle", "length": 2.0, "loop": true}],
  "layers": [
    {"name": "Base", "defaultState": "Idle",
     "states": [
       {"name": "Idle", "clip": "Idle", "transitions": [
          {"to": "Attack", "conditions": [{"param": "Attack"}], "duration": 0.2},
          {"to": "Walk", "conditions": [{"param": "Move", "value": true}]}]},
       {"name": "Walk", "clip": "Walk", "length": 1, "loop": true,
        "events": [{"time": 0.25, "op": "Footstep"}, {"time": 0.75, "op": "Footstep"}],
        "transitions": [{"to": "Wave", "conditions": [{"param": "Greet"}], "exitTime": 0.5}]},
       {"name": "Attack", "clip": "Attack_1", "tag": "Attack", "transitions": [{"to": "Idle", "exitTime": 1}]},
       {"name": "Wave", "clip": "Wave", "length": 1, "loop": true, "tag": "Greeting"},
       {"name": "Death", "clip": "Death_1", "length": 0.5, "tag": "Death",
        "events": [{"time": 0.2, "op": "Died"}, {"time": 0.4, "op": "Hit", "int": 7}]}],
     "anyState": [{"to": "Death", "conditions": [{"param": "Death"}]}]},
    {"name": "Upper", "weight": 0, "defaultState": "Empty",
     "states": [{"name": "Empty"},
                {"name": "Reload", "clip": "ReloadRifle", "length": 2, "tag": "Reload", "speedParameter": "ReloadSpeed"}]}]})";

class AnimatorTest : public test::AnimationFixture {
protected:
    // Built anew for each test, after the base fixture's scene exists. Warnings that are logged
    // once per controller therefore start from a clean count in every test, and no trigger or
    // state carries over.
    std::shared_ptr<AnimatorController> zombie = Controller(kZombie, "TestZombie");
};

// The exit time holds back the transition, not the trigger. One frame enters Walk at 0, then 6 +
// 25 frames bring it to 31/64, where Greet is still set; the next frame reaches 32/64 = 0.5 and
// takes it.
TEST_F(AnimatorTest, TriggerIsHeldUntilTheExitTimeThenConsumed) {
    Animator& a = MakeAnimator(zombie);
    a.SetBool("Move", true);
    fx.Step();
    // Stops the test here if Walk was not entered, since the frame counts below are measured from
    // Walk at time 0.
    ASSERT_EQ(State(a), "Walk");
    fx.Step(6);  // Walk at 6/64
    a.SetTrigger("Greet");
    // The walk's loop passes 0.5 on its 32nd frame; until then the trigger waits.
    fx.Step(25);
    EXPECT_EQ(State(a), "Walk");
    EXPECT_TRUE(a.IsTriggerSet("Greet"));
    fx.Step();
    EXPECT_EQ(State(a), "Wave");
    // Taking the transition uses the trigger up; left set, it could fire a later transition that
    // also asks for Greet.
    EXPECT_FALSE(a.IsTriggerSet("Greet"));
    EXPECT_TRUE(a.CurrentState(0).HasTag("Greeting"));
    EXPECT_FLOAT_EQ(a.CurrentState(0).normalizedTime, 0.0f);
}

TEST_F(AnimatorTest, TriggerSetAfterTheExitPointWaitsForTheNextLoop) {
    Animator& a = MakeAnimator(zombie);
    a.SetBool("Move", true);
    // For a looping state the exit point comes round again on the following pass, so a trigger set
    // at 0.625 has to wait for 1.5. Leaving at once because 0.625 is already above 0.5 would fail
    // the check at 95/64.
    fx.Step(1 + 40);  // Walk at 40/64 = 0.625, past this loop's 0.5
    a.SetTrigger("Greet");
    fx.Step(55);  // 95/64: not yet 1.5
    EXPECT_EQ(State(a), "Walk");
    fx.Step();  // 96/64 = 1.5
    EXPECT_EQ(State(a), "Wave");
}

TEST_F(AnimatorTest, OldStateIsReportedUntilTheAnimatorUpdates) {
    Animator& a = MakeAnimator(zombie);
    fx.Step(10);
    a.SetTrigger("Attack");
    // Setting the trigger has not moved the machine, so this still describes Idle with its 2 s
    // length, not Attack with its 1 s. Code that wants the new state's length has to read it after
    // a step.
    AnimationStateInfo before = a.CurrentState(0);
    EXPECT_TRUE(before.HasName("Idle"));
    EXPECT_FLOAT_EQ(before.length, 2.0f);  // what the ballista reads right after its trigger
    fx.Step();
    AnimationStateInfo after = a.CurrentState(0);
    EXPECT_TRUE(after.HasName("Attack"));
    EXPECT_TRUE(after.HasTag("Attack"));
    EXPECT_FLOAT_EQ(after.normalizedTime, 0.0f);

    // Play is deferred the same way, and never restarts the state that plays.
    a.Play("Walk");
    EXPECT_EQ(State(a), "Attack");
    fx.Step();
    EXPECT_EQ(State(a), "Walk");
    fx.Step(7);
    // The frame that applied Play advanced Walk to 1/64 and seven more bring it to 8/64. The bare
    // Play below must let it go on to 9/64; a restart would show 1/64.
    const float walked = a.CurrentState(0).normalizedTime;
    a.Play("Walk");
    fx.Step();
    EXPECT_FLOAT_EQ(a.CurrentState(0).normalizedTime, walked + 1.0f / 64);
    a.Play("Walk", 0, 0.0f);  // an explicit time restarts it
    fx.Step();
    EXPECT_FLOAT_EQ(a.CurrentState(0).normalizedTime, 1.0f / 64);
}

// Attack is 1 s long, so n frames after entry it stands at n/64. The blow is checked on both sides
// of its frame, 31/64 and 32/64, and the way back to Idle at 63/64 and 64/64. That transition has
// no condition, so the exit time alone triggers it.
TEST_F(AnimatorTest, AttackEventFiresOnceAndTheStateReturnsAtItsExitTime) {
    Animator& a = MakeAnimator(zombie);
    auto& probe = a.entity().AddComponent<AnimProbe>();
    a.SetTrigger("Attack");
    fx.Step();  // enters Attack
    fx.Step(31);
    EXPECT_EQ(probe.Count("Attack"), 0);
    fx.Step();  // 32/64 = 0.5: the blow
    EXPECT_EQ(probe.Count("Attack"), 1);
    fx.Step(31);  // 63/64
    EXPECT_EQ(State(a), "Attack");
    fx.Step();
    EXPECT_EQ(State(a), "Idle");
    // Checked again after leaving Attack: neither the rest of the clip nor the exit may fire the
    // blow a second time.
    EXPECT_EQ(probe.Count("Attack"), 1);
}

// Frame time in seconds and number of frames; in each case used below their product is 3 s, so the
// expected results are the same.
struct LoopCase {
    float frameTime;
    int frames;
};

// With 0.3 s frames one update can step over an event or the end of a pass. The frame from 0.6 to
// 0.9 must fire the 0.75 step, and the one from 0.9 to 1.2 crosses into the next pass and must
// fire nothing.
TEST_F(AnimatorTest, LoopingEventFiresOncePerPassWhateverTheFrameTime) {
    // 3 s of a 1 s walk with steps at 0.25 and 0.75: six steps, normalised time 3.
    for (LoopCase c : {LoopCase{1.0f / 64, 192}, LoopCase{0.1f, 30}, LoopCase{0.3f, 10}}) {
        SCOPED_TRACE(c.frameTime);
        // Each case needs its own world because the frame time is given at construction. The
        // controller is still the one loaded through the fixture.
        test::TestWorld world(c.frameTime);
        Entity& e = world.Create("Walker");
        auto& a = e.AddComponent<Animator>();
        auto& probe = e.AddComponent<AnimProbe>();
        a.SetController(zombie);
        // Play instead of the Move transition: its first frame already advances the walk, so all
        // of c.frames count towards the 3 s.
        a.Play("Walk");
        world.Step(c.frames);
        EXPECT_EQ(probe.Count("Footstep"), 6);
        // 0.1 and 0.3 have no exact binary form, so their sums drift slightly and an exact
        // comparison could fail.
        EXPECT_NEAR(a.CurrentState(0).normalizedTime, 3.0f, 1e-4f);
    }
}

TEST_F(AnimatorTest, NonLoopingStateKeepsCountingPastOneAndFiresItsEventsOnce) {
    Animator& a = MakeAnimator(zombie);
    auto& probe = a.entity().AddComponent<AnimProbe>();
    fx.Step(5);
    a.SetTrigger("Death");
    fx.Step();
    ASSERT_EQ(State(a), "Death");
    // 96 frames of 1/64 s over a 0.5 s state give a normalised time of 3. The state neither wraps
    // nor stops at 1, and the two further lengths it runs through must not repeat the events at
    // 0.2 and 0.4.
    fx.StepSeconds(1.5);
    AnimationStateInfo s = a.CurrentState(0);
    EXPECT_TRUE(s.HasTag("Death"));
    EXPECT_FLOAT_EQ(s.normalizedTime, 3.0f);  // the sinking body waits for >= 1
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Died", "Hit:7"}));

    // The any-state transition does not re-enter the state that plays.
    a.SetTrigger("Death");
    fx.Step();
    // Re-entering Death would have put the time back to 0; a value above 3 shows that the same
    // pass simply went on.
    EXPECT_GT(a.CurrentState(0).normalizedTime, 3.0f);
}

TEST_F(AnimatorTest, EventReachesEveryComponentWithTheOperationAndWarnsOnceWithoutOne) {
    Animator& a = MakeAnimator(zombie);
    auto& first = a.entity().AddComponent<AnimProbe>();
    auto& second = a.entity().AddComponent<AnimProbe>();
    a.SetTrigger("Attack");
    // One frame to enter Attack and 32 to reach its event at 0.5. Both probes sit on one entity,
    // and delivery must not stop at the first that has the operation.
    fx.Step(1 + 32);
    EXPECT_EQ(first.Count("Attack"), 1);
    EXPECT_EQ(second.Count("Attack"), 1);

    // Two animators sharing the controller, nobody to hear: one warning in all.
    Animator& b = MakeAnimator(zombie, "Lonely1");
    Animator& c = MakeAnimator(zombie, "Lonely2");
    b.Play("Walk");
    c.Play("Walk");
    // In 2 s each walker passes 0.25 and 0.75 twice, so eight Footstep events go unheard. The
    // single warning shows that the limit is kept per controller and operation, not per animator
    // or event.
    fx.StepSeconds(2);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "\"Footstep\""), 1);
}

TEST_F(AnimatorTest, EventStartingAtZeroFiresOnEntryButNotWhenEnteredPastIt) {
    // No defaultState is given, so the machine starts in the first state listed, A. The
    // transition's offset makes B begin at 0.5, beyond both of its events.
    const char* json = R"({"type": "AnimatorController", "name": "Offsets",
      "parameters": [{"name": "Go", "type": "trigger"}],
      "layers": [{"states": [
        {"name": "A", "length": 1, "transitions": [{"to": "B", "conditions": [{"param": "Go"}], "offset": 0.5}]},
        {"name": "B", "length": 1, "loop": true, "events": [{"time": 0, "op": "Footstep"}, {"time": 0.25, "op": "Attack"}]}]}]})";
    auto ctrl = Controller(json, "Offsets");
    Animator& a = MakeAnimator(ctrl);
    auto& probe = a.entity().AddComponent<AnimProbe>();
    a.SetTrigger("Go");
    // The events at 0 and 0.25 that the offset jumped over must not be made up for on entry.
    fx.Step(1 + 16);  // B from 0.5 to 0.75: passes neither event
    EXPECT_TRUE(probe.calls.empty());
    fx.Step(16);  // to 1.0: the next pass begins
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Footstep"}));

    probe.calls.clear();
    // An explicit start at 0 counts the event at 0 as reached. The frame ends at 1/64, short of
    // the event at 0.25, so Footstep is the one call expected.
    a.Play("B", 0, 0.0f);
    fx.Step();
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"Footstep"}));
}

// One row of the condition table: the type P is declared with, the condition under test, the value
// given to P, and whether the move from A to B is expected.
struct ConditionCase {
    const char* type;
    const char* condition;  // JSON of the one condition on parameter "P"
    const char* set;        // "true"/"false" or a number
    bool fires;
};

TEST_F(AnimatorTest, ConditionsCompareParametersAsDeclared) {
    // The rows where the set value equals the condition's value pin greater and less as strict: 3
    // is neither greater nor less than 3. A condition without "op" compares for equality. The
    // float edge rows use 0.5, which is exact in binary, so equality there is real and not a
    // rounding result.
    const ConditionCase cases[] = {
        {"int", R"({"param": "P", "value": 3})", "3", true},
        {"int", R"({"param": "P", "value": 3})", "4", false},
        {"int", R"({"param": "P", "op": "notEqual", "value": 3})", "4", true},
        {"int", R"({"param": "P", "op": "notEqual", "value": 3})", "3", false},
        {"int", R"({"param": "P", "op": "greater", "value": 3})", "3", false},
        {"int", R"({"param": "P", "op": "greater", "value": 3})", "4", true},
        {"int", R"({"param": "P", "op": "less", "value": 3})", "2", true},
        {"int", R"({"param": "P", "op": "less", "value": 3})", "3", false},
        {"float", R"({"param": "P", "op": "greater", "value": 0.5})", "0.5", false},
        {"float", R"({"param": "P", "op": "greater", "value": 0.5})", "0.6", true},
        {"float", R"({"param": "P", "op": "less", "value": 0.5})", "0.4", true},
        {"float", R"({"param": "P", "op": "less", "value": 0.5})", "0.5", false},
        {"bool", R"({"param": "P", "op": "true"})", "true", true},
        {"bool", R"({"param": "P", "op": "false"})", "true", false},
        {"bool", R"({"param": "P", "value": false})", "false", true},
        {"bool", R"({"param": "P", "op": "notEqual", "value": true})", "false", true},
    };
    int n = 0;
    for (const ConditionCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.condition + " set " + c.set);
        // A distinct name per case, because the controller is looked up by name after loading;
        // with a shared name the look-up could not tell the cases apart.
        const std::string name = "Cond" + std::to_string(n++);
        const std::string json = std::string(R"({"type": "AnimatorController", "name": ")") + name +
                                 R"(", "parameters": [{"name": "P", "type": ")" + c.type +
                                 R"("}], "layers": [{"states": [{"name": "A", "transitions": [{"to": "B", "conditions": [)" +
                                 c.condition + R"(]}]}, {"name": "B"}]}]})";
        Animator& a = MakeAnimator(Controller(json, name));
        const std::string v = c.set;
        // The setter must agree with the declared type. A mismatched setter logs a warning and
        // leaves the parameter unchanged, which would upset both the case and the warning count at
        // the end.
        if (std::string(c.type) == "int") a.SetInt("P", std::stoi(v));
        else if (std::string(c.type) == "float") a.SetFloat("P", std::stof(v));
        else a.SetBool("P", v == "true");
        // One frame is enough, since these transitions have conditions and no exit time to wait
        // for.
        fx.Step();
        EXPECT_EQ(State(a), c.fires ? "B" : "A");
    }
    // Shows that every spelling in the table was accepted as written, so a row expecting "A"
    // passes because its condition is false and not because its transition was dropped on loading.
    EXPECT_EQ(fx.log().Count(LogLevel::Warning), 0);
}

TEST_F(AnimatorTest, SpeedsScaleTimeButLengthIsOnePassAtTheStateSpeed) {
    Animator& a = MakeAnimator(zombie);
    // Reload sits on layer 1, whose weight is 0 here; its time runs all the same.
    a.Play("Reload", 1);
    a.SetFloat("ReloadSpeed", 2);
    fx.Step(32);  // 0.5 s at twice the speed of a 2 s clip
    AnimationStateInfo s = a.CurrentState(1);
    EXPECT_TRUE(s.HasTag("Reload"));
    EXPECT_FLOAT_EQ(s.normalizedTime, 0.5f);
    // length is 2 s / 2 = 1 s, the real duration of a pass at the state's speed, while clipLength
    // stays at the clip's own 2 s.
    EXPECT_FLOAT_EQ(s.length, 1.0f);
    EXPECT_FLOAT_EQ(s.clipLength, 2.0f);

    a.speed = 0.5f;
    // The animator's speed multiplies the state's: 0.5 s * 0.5 * 2 = 0.5 s of a 2 s clip, which
    // adds 0.25 to the earlier 0.5.
    fx.Step(32);
    EXPECT_FLOAT_EQ(a.CurrentState(1).normalizedTime, 0.75f);
}

TEST_F(AnimatorTest, ScaledAnimatorStopsAtTimeScaleZeroUnscaledGoesOn) {
    Animator& scaled = MakeAnimator(zombie, "Scaled");
    Animator& unscaled = MakeAnimator(zombie, "Unscaled");
    unscaled.timeMode = AnimatorTimeMode::Unscaled;
    fx.world().SetTimeScale(0);
    scaled.SetTrigger("Attack");
    fx.Step(16);
    // Transitions still happen at time scale 0; time does not move.
    EXPECT_EQ(State(scaled), "Attack");
    EXPECT_FLOAT_EQ(scaled.CurrentState(0).normalizedTime, 0.0f);
    // The unscaled animator stays in Idle, 2 s long, so 16 frames of 1/64 s give 0.25 / 2 = 0.125.
    EXPECT_FLOAT_EQ(unscaled.CurrentState(0).normalizedTime, 16.0f / 64 / 2);
}

TEST_F(AnimatorTest, RebindGoesBackToDefaultsAtOnce) {
    Animator& a = MakeAnimator(zombie);
    a.SetBool("Move", true);
    a.SetInt("MoveID", 4);
    a.SetLayerWeight(1, 1);
    fx.Step(3);
    ASSERT_EQ(State(a), "Walk");
    a.SetTrigger("Attack");  // Walk has no use for it: it stays set
    // No step follows, so the checks below see the effect of Rebind itself. It resets state,
    // parameters, pending triggers and layer weights together; a trigger that survived would send
    // the fresh Idle straight into Attack.
    a.Rebind();
    EXPECT_EQ(State(a), "Idle");
    EXPECT_FLOAT_EQ(a.CurrentState(0).normalizedTime, 0.0f);
    EXPECT_FALSE(a.GetBool("Move"));
    EXPECT_EQ(a.GetInt("MoveID"), 0);
    EXPECT_FALSE(a.IsTriggerSet("Attack"));
    EXPECT_FLOAT_EQ(a.GetFloat("ReloadSpeed"), 1.0f);
    EXPECT_FLOAT_EQ(a.LayerWeight(1), 0.0f);
}

TEST_F(AnimatorTest, DisabledAnimatorIsFrozenAndKeepsItsState) {
    Animator& a = MakeAnimator(zombie);
    a.Play("Walk");
    fx.Step(8);
    const float t = a.CurrentState(0).normalizedTime;
    a.SetEnabled(false);
    // Being disabled stops updates, not requests: the trigger is kept and acted on in the first
    // frame after enabling.
    a.SetTrigger("Death");
    fx.Step(8);
    EXPECT_EQ(State(a), "Walk");
    EXPECT_FLOAT_EQ(a.CurrentState(0).normalizedTime, t);
    a.SetEnabled(true);
    fx.Step();
    EXPECT_EQ(State(a), "Death");
}

TEST_F(AnimatorTest, ClipListKeepsStoredOrderWithLengths) {
    Animator& a = MakeAnimator(zombie);
    std::vector<std::pair<std::string, float>> clips;
    for (const AnimationClipInfo& c : a.Clips()) clips.emplace_back(c.name, c.length);
    // The clips declared in "clips" come first, in their order, then those named only by states,
    // in layer and state order. Attack_1 and Idle are both declared and used but appear once, and
    // the Empty state, having no clip, adds nothing.
    const std::vector<std::pair<std::string, float>> expected = {
        {"Attack_1", 1.0f}, {"Idle", 2.0f}, {"Walk", 1.0f}, {"Wave", 1.0f}, {"Death_1", 0.5f}, {"ReloadRifle", 2.0f}};
    EXPECT_EQ(clips, expected);
    EXPECT_EQ(a.layerCount(), 2);
    EXPECT_EQ(a.LayerIndex("Upper"), 1);
    EXPECT_EQ(a.LayerName(0), "Base");
}

TEST_F(AnimatorTest, BadNamesWarnOncePerControllerAndGiveNeutralValues) {
    Animator& a = MakeAnimator(zombie);
    Animator& b = MakeAnimator(zombie, "Other");
    // The two animators share a controller, so nine uses of "Nope" (two sets and one get per
    // round) may produce one warning in all.
    for (int i = 0; i < 3; ++i) {
        a.SetInt("Nope", 3);
        b.SetInt("Nope", 3);
        EXPECT_EQ(a.GetInt("Nope"), 0);
        a.SetFloat("MoveID", 1.5f);  // an int parameter
        a.Play("NoSuchState");
    }
    EXPECT_EQ(a.GetInt("MoveID"), 0);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "\"Nope\""), 1);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "\"MoveID\""), 1);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "\"NoSuchState\""), 1);
    // The controller has two layers; asking for another gives an invalid info instead of reading
    // past the end.
    EXPECT_FALSE(a.CurrentState(5).valid);

    // Without a controller an Animator must still accept calls and updates. Two triggers and a
    // step lead to one warning.
    Animator& none = MakeAnimator(nullptr, "NoController");
    none.SetTrigger("Attack");
    none.SetTrigger("Attack");
    fx.Step();
    EXPECT_FALSE(none.CurrentState(0).valid);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "has no controller"), 1);
}

TEST_F(AnimatorTest, KeysSetWhatTheirNamesSetInEveryController) {
    // The same names in another order: an index kept from one controller is wrong in the
    // other.
    auto reordered = Controller(R"({"type": "AnimatorController", "name": "Reordered",
      "parameters": [{"name": "ReloadSpeed", "type": "float"}, {"name": "MoveID", "type": "int"},
                     {"name": "Move", "type": "bool"}, {"name": "Attack", "type": "trigger"}],
      "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}]}]})",
                                "Reordered");
    // The keys are shared by both animators while the parameter order differs: index 3 is Move in
    // TestZombie but Attack in Reordered. A key that trusted a remembered index without checking
    // the controller would set the wrong parameter.
    static const AnimatorParamKey kMove("Move"), kMoveID("MoveID"), kSpeed("ReloadSpeed"), kAttack("Attack");
    Animator& a = MakeAnimator(zombie);
    Animator& b = MakeAnimator(reordered, "Other");
    for (int round = 0; round < 2; ++round) {
        for (Animator* x : {&a, &b}) {
            x->SetBool(kMove, true);
            x->SetInt(kMoveID, 4 + round);
            x->SetFloat(kSpeed, 0.5f);
            x->SetTrigger(kAttack);
            // Reading back by plain string is independent of the keys, so it shows which parameter
            // was really written.
            EXPECT_TRUE(x->GetBool("Move"));
            EXPECT_EQ(x->GetInt("MoveID"), 4 + round);
            EXPECT_EQ(x->GetFloat("ReloadSpeed"), 0.5f);
            EXPECT_TRUE(x->IsTriggerSet("Attack"));
            // No step runs in this test, so nothing consumes the trigger; it is cleared by hand so
            // that the next round's check depends on a fresh set.
            x->ResetTrigger("Attack");
            x->SetBool(kMove, false);
        }
        a.SetController(reordered);  // the second round: a's key look-ups meet a new order
        b.SetController(zombie);
    }
    // A missing name, a wrong type and a value that is not finite warn as by name.
    static const AnimatorParamKey kNope("Nope");
    for (int i = 0; i < 3; ++i) {
        a.SetInt(kNope, 3);
        a.SetBool(kMoveID, true);
        a.SetFloat(kSpeed, std::nanf(""));
    }
    // The second round left 5 here. Assigning Reordered again to an animator that already had it
    // did not reset the value, and the wrongly typed SetBool above did not change it.
    EXPECT_EQ(a.GetInt("MoveID"), 5);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "\"Nope\""), 1);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "\"MoveID\" is of another type"), 1);
    // Unlike a missing name or a wrong type, a value that is not finite is reported on each call.
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "must be finite"), 3);
}

struct BadControllerCase {
    const char* label;
    const char* layers;     // the "layers" member
    const char* warning;    // part of the expected warning
};

// Bad data must cost the transition, not its condition: dropping just the unknown "Q" would leave
// a move to B with nothing to wait for, taken at once. Loading itself still succeeds, with a
// warning for what was ignored.
TEST_F(AnimatorTest, BadControllerDataIsWarnedAboutAndNeverLoosened) {
    const BadControllerCase cases[] = {
        {"unknown destination", R"([{"states": [{"name": "A", "transitions": [{"to": "Z", "exitTime": 1}]}]}])",
         "unknown state \"Z\""},
        {"unknown parameter",
         R"([{"states": [{"name": "A", "transitions": [{"to": "B", "conditions": [{"param": "Q"}]}]}, {"name": "B"}]}])",
         "unknown parameter \"Q\""},
        {"float equality",
         R"([{"states": [{"name": "A", "transitions": [{"to": "B", "conditions": [{"param": "F", "op": "equals", "value": 1}]}]}, {"name": "B"}]}])",
         "a float condition is greater or less"},
        {"nothing to wait for", R"([{"states": [{"name": "A", "transitions": [{"to": "B"}]}, {"name": "B"}]}])",
         "needs conditions or an exit time"},
        {"bad length", R"([{"states": [{"name": "A", "length": -2, "transitions": [{"to": "B", "exitTime": 1}]}, {"name": "B"}]}])",
         "must be above 0"},
        {"unknown key", R"([{"states": [{"name": "A", "lenght": 2}, {"name": "B"}]}])", "unknown key \"lenght\""},
    };
    int n = 0;
    for (const BadControllerCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared per case, so a warning left by an earlier row cannot satisfy this one.
        fx.log().Clear();
        const std::string name = "Bad" + std::to_string(n++);
        const std::string json = R"({"type": "AnimatorController", "name": ")" + name +
                                 R"(", "parameters": [{"name": "F", "type": "float"}], "layers": )" + c.layers + "}";
        auto ctrl = Controller(json, name);
        ASSERT_TRUE(ctrl);
        EXPECT_TRUE(fx.log().Contains(LogLevel::Warning, c.warning));
        // Whatever was left out, the machine stays where it is, or leaves A only on its
        // exit time (with a state length of 1 s by default).
        Animator& a = MakeAnimator(ctrl, name);
        // Ten frames are about 0.16 s. That is long enough for a wrongly unconditional transition
        // to show, and well short of the 1 s exit that the "bad length" row may rightly take.
        fx.Step(10);
        EXPECT_EQ(State(a), "A");
    }
}

TEST_F(AnimatorTest, NumbersBeyondTheirTypesRangeKeepTheDefault) {
    // 3000000000 is above the largest int, 2147483647, -1e10 is below the smallest, and 1e39
    // exceeds the largest float, about 3.4e38. The last value is exactly INT_MIN, so it checks
    // that the limit itself is accepted.
    auto ctrl = Controller(R"({"type": "AnimatorController", "name": "Huge", "parameters": [
        {"name": "Big", "type": "int", "default": 3000000000}, {"name": "Low", "type": "int", "default": -1e10},
        {"name": "Far", "type": "float", "default": 1e39}, {"name": "Ok", "type": "int", "default": -2147483648}],
        "layers": [{"states": [{"name": "A"}]}]})",
                           "Huge");
    ASSERT_TRUE(ctrl);
    ASSERT_EQ(ctrl->parameters.size(), 4u);
    EXPECT_EQ(ctrl->parameters[0].defaultInt, 0);
    EXPECT_EQ(ctrl->parameters[1].defaultInt, 0);
    EXPECT_EQ(ctrl->parameters[2].defaultFloat, 0);
    EXPECT_EQ(ctrl->parameters[3].defaultInt, INT_MIN);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "in the int range"), 2);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "in the float range"), 1);
}

// ---- Inverse kinematics ----

class Rider : public Component, public IKPassReceiver {
public:
    // The layer of each pass, recorded before the pose check, so a pass that sets no goals is
    // counted too.
    std::vector<int> passes;
    // Switched off by the test to make a pass that leaves all goals unset.
    bool pose = true;
    void OnIKPass(int layer) override {
        passes.push_back(layer);
        if (!pose) return;
        Animator* a = GetComponent<Animator>();
        a->SetGoalPosition(IKGoal::LeftHand, Vec3(1, 2, 3));
        a->SetGoalPositionWeight(IKGoal::LeftHand, 1);
        a->SetGoalRotationWeight(IKGoal::LeftHand, 2);  // clamped
        a->SetHintPosition(IKHint::RightKnee, Vec3(3, 0, 10));
        a->SetHintWeight(IKHint::RightKnee, 0.5f);
        a->SetLookAtPosition(Vec3(0, 1, 10));
        a->SetLookAtWeights(0.8f, 0, 1);
    }
};

TEST_F(AnimatorTest, IKPassRunsAfterTheUpdateOnMarkedLayersAndKeepsThatFramesGoals) {
    const char* json = R"({"type": "AnimatorController", "name": "Rider",
      "layers": [{"name": "Base", "ikPass": true, "states": [{"name": "Drive"}]},
                 {"name": "Arms", "states": [{"name": "Hold"}]}]})";
    Animator& a = MakeAnimator(Controller(json, "Rider"));
    auto& rider = a.entity().AddComponent<Rider>();
    // One pass per frame, for layer 0 alone: Arms is not marked with "ikPass", so its index does
    // not appear.
    fx.Step(2);
    EXPECT_EQ(rider.passes, (std::vector<int>{0, 0}));
    const IKPose& pose = a.ikPose(0);
    // The pose carries the number of the frame that filled it, which lets a reader tell goals of
    // this frame from old ones. For Arms, which had no pass, it stays 0.
    EXPECT_EQ(pose.frame, fx.world().time().frameCount);
    EXPECT_EQ(pose.goal(IKGoal::LeftHand).position, Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(pose.goal(IKGoal::LeftHand).positionWeight, 1.0f);
    EXPECT_FLOAT_EQ(pose.goal(IKGoal::LeftHand).rotationWeight, 1.0f);
    EXPECT_FLOAT_EQ(pose.goal(IKGoal::RightFoot).positionWeight, 0.0f);
    EXPECT_EQ(pose.hint(IKHint::RightKnee).position, Vec3(3, 0, 10));
    EXPECT_FLOAT_EQ(pose.hint(IKHint::RightKnee).weight, 0.5f);
    EXPECT_FLOAT_EQ(pose.lookAt.weight, 0.8f);
    EXPECT_EQ(a.ikPose(1).frame, 0u);

    // Goals are per pass: a pass that sets nothing leaves none, and a disabled receiver
    // is not called.
    rider.pose = false;
    // This is the third recorded pass. The goal weight falls back to 0 because goals are cleared
    // before the receiver is called, so a receiver has to set them again each frame.
    fx.Step();
    EXPECT_FLOAT_EQ(a.ikPose(0).goal(IKGoal::LeftHand).positionWeight, 0.0f);
    rider.SetEnabled(false);
    fx.Step();
    EXPECT_EQ(rider.passes.size(), 3u);
}

// ---- Bone map and the simple player ----

TEST_F(AnimatorTest, BoneMapResolvesFromSceneDataAndFollowsCopies) {
    // Bone paths start from the entity holding the map. The unknown name "Tail" is warned about
    // and skipped without losing Hips and Head, and a known bone with no entry, such as LeftHand,
    // gives null.
    Entity* root = fx.LoadSceneJson(R"({"entities": [{"name": "Hero",
      "components": [{"type": "BoneMap", "bones": {"Hips": "#self/Rig/Hips", "Head": "#self/Rig/Hips/Head", "Tail": "#self"}},
                     {"type": "Animator"}],
      "children": [{"name": "Rig", "children": [{"name": "Hips", "children": [{"name": "Head"}]}]}]}]})");
    ASSERT_TRUE(root);
    EXPECT_TRUE(fx.log().Contains(LogLevel::Warning, "unknown bone \"Tail\""));
    auto* map = root->GetComponent<BoneMap>();
    ASSERT_TRUE(map);
    Transform* hips = root->transform().Find("Rig/Hips");
    EXPECT_EQ(map->GetBone(HumanBone::Hips), hips);
    EXPECT_EQ(root->GetComponent<Animator>()->GetBone(HumanBone::Head), root->transform().Find("Rig/Hips/Head"));
    EXPECT_EQ(map->GetBone(HumanBone::LeftHand), nullptr);
    EXPECT_EQ(map->BoneOf(*hips), HumanBone::Hips);

    Entity* copy = fx.world().Instantiate(*root);
    // The copy's map must point into its own Rig; still pointing at the original's bones, it would
    // pose the wrong body.
    EXPECT_EQ(copy->GetComponent<BoneMap>()->GetBone(HumanBone::Hips), copy->transform().Find("Rig/Hips"));

    fx.world().Destroy(hips->Find("Head")->entity());
    // The step lets the destruction take effect. After it the map has to answer null and not hand
    // out a pointer to the dead transform.
    fx.Step();
    EXPECT_EQ(map->GetBone(HumanBone::Head), nullptr);
}

TEST_F(AnimatorTest, SimplePlayerPlaysOnEnableLoopsAndRestartsOnPlay) {
    // Created inactive so that length is set before the player is enabled, since enabling is what
    // starts playback.
    Entity& e = fx.Create("GateSign", nullptr, false);
    auto& p = e.AddComponent<AnimationPlayer>();
    p.length = 0.5f;
    e.SetActive(true);
    EXPECT_TRUE(p.isPlaying());
    fx.Step(40);  // 0.625 s: wrapped
    EXPECT_TRUE(p.isPlaying());
    // 0.625 s less one pass of 0.5 s leaves 0.125 s.
    EXPECT_FLOAT_EQ(p.time(), 0.125f);
    p.Play();
    p.Play();
    // Enabling counted as the first play and the two calls as the others. A Play during playback
    // is therefore a real restart, and it also puts the time back to 0.
    EXPECT_EQ(p.playCount(), 3);
    EXPECT_FLOAT_EQ(p.time(), 0.0f);
    p.Stop();
    EXPECT_FALSE(p.isPlaying());

    p.loop = false;
    p.Play();
    // The same 0.625 s without looping: the time is held at the 0.5 s end instead of wrapping, and
    // playback stops by itself.
    fx.Step(40);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FLOAT_EQ(p.time(), 0.5f);
}

}  // namespace
}  // namespace bh
