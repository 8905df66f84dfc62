// Trigger and collision callbacks: which pairs report, when, in which order, to whom.
#include "physics_fixture.h"

#include <functional>

namespace bh::test {
namespace {

// Steps once and returns what the log received in that step.
std::string StepAndTake(PhysicsScene& s, ContactLog& log) {
    s.StepFixed();
    // Lines stay in the log until they are taken, so a case that steps without taking gets the
    // text of several steps from its next Take.
    return log.Take();
}

// A scripted scene: returns the log of each step, joined by "|".
struct TriggerCase {
    // GoogleTest appends this to the test's name, so it has to be unique in the table and made
    // only of letters, digits and underscores.
    const char* name;
    std::function<std::string(PhysicsScene&)> run;
    // One segment per recorded step, each line naming the event (TE enter, TS stay, TX exit) and
    // the other object. An empty segment demands silence: "|TE:Mover" means nothing in the first
    // recorded step and an enter in the second.
    const char* expected;
};

// A kinematic sphere that the script moves by writing its transform.
Entity& Mover(PhysicsScene& s, const Vec3& at, float radius = 0.5f, const char* name = "Mover") {
    // The sphere is solid, not a trigger, and the body added to its entity is what makes it count:
    // two colliders without any body report nothing, as NoReportWithoutABodyOnEitherSide shows.
    SphereCollider& c = s.Sphere(name, at, radius);
    s.Body(c.entity(), true);
    return c.entity();
}

// The table's boxes take a full size, so Vec3(2) at the origin spans -1 to 1 on each axis. That
// span decides whether a position written below is inside or outside.
const TriggerCase kTriggerCases[] = {
    {"KinematicMovedByTransformEntersStaysExits",
     [](PhysicsScene& s) {
         auto& log = s.Box("Trigger", Vec3(0), Vec3(2), true).entity().AddComponent<ContactLog>();
         Entity& m = Mover(s, Vec3(-5, 0, 0));
         std::string r = StepAndTake(s, log);
         // At x = 0.2 the sphere is well inside the box. The write alone has to be enough: the
         // next step must pick up the new transform and report the enter, and the unmoved step
         // after it a stay.
         m.transform().SetPosition(Vec3(0.2f, 0, 0));
         r += "|" + StepAndTake(s, log);
         r += "|" + StepAndTake(s, log);
         m.transform().SetPosition(Vec3(5, 0, 0));
         r += "|" + StepAndTake(s, log);
         // The extra step shows that an exit is reported once and then the pair goes quiet, hence
         // the trailing "|" in the expected text.
         r += "|" + StepAndTake(s, log);
         return r;
     },
     "|TE:Mover|TS:Mover|TX:Mover|"},
    {"BothSidesHearIt",
     [](PhysicsScene& s) {
         s.Box("Trigger", Vec3(0), Vec3(2), true);
         Entity& m = Mover(s, Vec3(0));
         // The log sits on the moving sphere here, so the line names the trigger instead of the
         // mover. Starting inside gives an enter in the very first step, with no stay beside it.
         auto& log = m.AddComponent<ContactLog>();
         return StepAndTake(s, log);
     },
     "TE:Trigger"},
    {"BoxesTouchingOnlyAtTheRoundedCornerDoNotCount",
     [](PhysicsScene& s) {
         auto& log = s.Box("Trigger", Vec3(0), Vec3(2), true).entity().AddComponent<ContactLog>();
         // The boxes of the two overlap but the sphere is 0.066 from the corner.
         Entity& m = Mover(s, Vec3(1.4f, 1.4f, 0));
         // The corner is at (1, 1), so the centre is 0.4 away on both axes: sqrt(0.32) = 0.566,
         // more than the radius of 0.5. A test of bounding boxes alone would report an enter here.
         std::string r = StepAndTake(s, log);
         // Now 0.3 away on both axes: sqrt(0.18) = 0.424 is under the radius, so the sphere really
         // reaches the corner.
         m.transform().SetPosition(Vec3(1.3f, 1.3f, 0));
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Mover"},
    {"TriggerSwitchedOnReportsWhatIsAlreadyInside",
     [](PhysicsScene& s) {
         BoxCollider& t = s.Box("Trigger", Vec3(0), Vec3(2), true);
         t.SetEnabled(false);
         auto& log = t.entity().AddComponent<ContactLog>();
         Mover(s, Vec3(0));
         std::string r = StepAndTake(s, log);
         // Nothing moves between the two steps. Enabling the collider has to be enough to find the
         // sphere, and the pair counts as new, so it enters rather than stays.
         t.SetEnabled(true);
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Mover"},
    {"ObjectActivatedInsideReportsOnTheNextStep",
     [](PhysicsScene& s) {
         auto& log = s.Box("Trigger", Vec3(0), Vec3(2), true).entity().AddComponent<ContactLog>();
         Entity& m = Mover(s, Vec3(0));
         // Deactivated before the first step, so physics has not yet reported this pair when the
         // object comes back.
         m.SetActive(false);
         std::string r = StepAndTake(s, log);
         m.SetActive(true);
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Mover"},
    {"ChildColliderReachesItsParentsBody",
     [](PhysicsScene& s) {
         s.Box("Trigger", Vec3(0), Vec3(2), true);
         Entity& body = s.Make("Rider", Vec3(-5, 0, 0));
         s.Body(body, true);
         auto& log = body.AddComponent<ContactLog>();
         // The collider is on the child while the body and the log are on the parent. The position
         // is in world space, so the hand starts exactly on the rider and follows it into the
         // trigger.
         s.Sphere("Hand", Vec3(-5, 0, 0), 0.3f, false, &body.transform());
         std::string r = StepAndTake(s, log);
         body.transform().SetPosition(Vec3(0));
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Trigger"},
    {"NoReportWithoutABodyOnEitherSide",
     [](PhysicsScene& s) {
         auto& log = s.Box("Trigger", Vec3(0), Vec3(2), true).entity().AddComponent<ContactLog>();
         SphereCollider& still = s.Sphere("Still", Vec3(-5, 0, 0), 0.5f);
         // This step's output is not taken separately; anything logged here would show up in the
         // first segment below. The expected "|" therefore covers three silent steps.
         s.StepFixed();
         still.transform().SetPosition(Vec3(0));
         return StepAndTake(s, log) + "|" + StepAndTake(s, log);
     },
     "|"},
    {"TriggerOnABodyMeetsAStaticWall",
     [](PhysicsScene& s) {
         s.Box("Wall", Vec3(0), Vec3(2));
         SphereCollider& t = s.Sphere("Sensor", Vec3(-5, 0, 0), 0.5f, true);
         s.Body(t.entity(), true);
         auto& log = t.entity().AddComponent<ContactLog>();
         std::string r = StepAndTake(s, log);
         // The sphere's right edge is at -1.4 + 0.5 = -0.9, which is 0.1 inside the wall's face at
         // -1. The static wall needs no body because the trigger has one.
         t.transform().SetPosition(Vec3(-1.4f, 0, 0));
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Wall"},
    {"LayersThatDoNotCollideDoNotReport",
     [](PhysicsScene& s) {
         // Only the pair 3 and 9 is switched off; layer 4 still collides with 3, so the mover's
         // later change of layer is enough to start the pair without any movement.
         s.physics().SetLayersCollide(3, 9, false);
         BoxCollider& t = s.Box("Trigger", Vec3(0), Vec3(2), true);
         t.entity().SetLayer(3);
         auto& log = t.entity().AddComponent<ContactLog>();
         Entity& m = Mover(s, Vec3(0));
         m.SetLayer(9);
         std::string r = StepAndTake(s, log);
         m.SetLayer(4);  // now they collide
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Mover"},
    {"SwitchingOffReportsNoExitAndOnAgainEntersAgain",
     [](PhysicsScene& s) {
         auto& log = s.Box("Trigger", Vec3(0), Vec3(2), true).entity().AddComponent<ContactLog>();
         Entity& m = Mover(s, Vec3(0));
         std::string r = StepAndTake(s, log);
         // Disabling drops the pair silently, which is the empty middle segment. This differs from
         // moving away or changing to a layer that does not collide, both of which report an exit.
         m.GetComponent<Collider>()->SetEnabled(false);
         r += "|" + StepAndTake(s, log);
         // The earlier pair is not resumed: an overlap found after re-enabling is an enter again,
         // not a stay.
         m.GetComponent<Collider>()->SetEnabled(true);
         return r + "|" + StepAndTake(s, log);
     },
     "TE:Mover||TE:Mover"},
    {"DestroyingReportsNoExit",
     [](PhysicsScene& s) {
         auto& log = s.Box("Trigger", Vec3(0), Vec3(2), true).entity().AddComponent<ContactLog>();
         Entity& m = Mover(s, Vec3(0));
         std::string r = StepAndTake(s, log);
         s.world().Destroy(m);
         s.tw.Step();  // the destruction happens at the end of this frame
         // Discards whatever that frame logged, so the second segment speaks only for the fixed
         // step that follows the destruction.
         log.Take();
         return r + "|" + StepAndTake(s, log);
     },
     "TE:Mover|"},
    {"TriggerGrownByScaleFromZeroStartsReporting",
     [](PhysicsScene& s) {
         BoxCollider& t = s.Box("Trigger", Vec3(0), Vec3(2), true);
         // Scaled to zero, the box has no extent, and the sphere, which starts at x = 0.3, is out
         // of its reach. The collider must still come back when a later write gives it a size.
         t.transform().SetLocalScale(Vec3(0));
         auto& log = t.entity().AddComponent<ContactLog>();
         Mover(s, Vec3(0.8f, 0, 0));
         std::string r = StepAndTake(s, log);
         t.transform().SetLocalScale(Vec3(0.1f));  // half size 0.1: the sphere reaches x = 0.3
         r += "|" + StepAndTake(s, log);
         // At full scale the box reaches x = 1 and covers the sphere's near side from 0.3 on, so
         // resizing alone produces the enter.
         t.transform().SetLocalScale(Vec3(1));
         return r + "|" + StepAndTake(s, log);
     },
     "||TE:Mover"},
    {"IgnoredPairDoesNotReportUntilAllowedAgain",
     [](PhysicsScene& s) {
         BoxCollider& t = s.Box("Trigger", Vec3(0), Vec3(2), true);
         auto& log = t.entity().AddComponent<ContactLog>();
         Entity& m = Mover(s, Vec3(0));
         // Without a third argument the call turns ignoring on; the false passed further down
         // lifts it. The two colliders overlap throughout, so only this setting decides the
         // result.
         s.physics().SetIgnoreContacts(t, *m.GetComponent<Collider>());
         std::string r = StepAndTake(s, log);
         s.physics().SetIgnoreContacts(t, *m.GetComponent<Collider>(), false);
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Mover"},
    // Physics looks only at what was written since its last step: each kind of write
    // below must still reach it.
    {"StaticTriggerCarriedByItsGrandparentMeetsAStillBody",
     [](PhysicsScene& s) {
         Entity& top = s.Make("Top", Vec3(-10, 0, 0));
         Entity& mid = s.Make("Mid", Vec3(-10, 0, 0), &top.transform());
         // Neither the trigger nor its two ancestors has a body. The body is on the sphere, which
         // never moves, so the pair can only be found by noticing that the static side was
         // carried.
         auto& log = s.Box("Trigger", Vec3(-10, 0, 0), Vec3(2), true, &mid.transform()).entity().AddComponent<ContactLog>();
         Mover(s, Vec3(0));
         std::string r = StepAndTake(s, log);
         // Only the grandparent is written. The new pose has to pass through Mid down to the
         // collider.
         top.transform().SetPosition(Vec3(0));
         r += "|" + StepAndTake(s, log);
         top.transform().SetLocalRotation(AngleAxis(90, Vec3(0, 0, 1)));  // turns about its own origin: still inside
         r += "|" + StepAndTake(s, log);
         top.transform().SetLocalScale(Vec3(0.1f));  // shrunk: the sphere stays but the box is 0.1 wide...
         // The quarter turn is still in force, so 40 * 0.1 along Top's own x axis comes out as 4
         // along world y. The box, now reaching 0.1 from its centre, is far from the sphere's
         // radius of 0.5, giving the exit.
         mid.transform().SetLocalPosition(Vec3(40, 0, 0));  // ...and is carried 4 away
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Mover|TS:Mover|TX:Mover"},
    {"BodyCarriedByAPlainParentEnters",
     [](PhysicsScene& s) {
         auto& log = s.Box("Trigger", Vec3(0), Vec3(2), true).entity().AddComponent<ContactLog>();
         Entity& carrier = s.Make("Carrier", Vec3(-5, 0, 0));
         Entity& m = Mover(s, Vec3(-5, 0, 0));
         // Called with one argument, SetParent keeps the world position, so the sphere gets local
         // position 0 and lands on the origin when the carrier goes there. Had -5 been kept as the
         // local value, it would end outside.
         m.transform().SetParent(&carrier.transform());
         std::string r = StepAndTake(s, log);
         carrier.transform().SetPosition(Vec3(0));
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Mover"},
    {"LayerChangesOfStillCollidersEndAndStartPairs",
     [](PhysicsScene& s) {
         s.physics().SetLayersCollide(3, 9, false);
         BoxCollider& t = s.Box("Trigger", Vec3(0), Vec3(2), true);
         auto& log = t.entity().AddComponent<ContactLog>();
         Entity& m = Mover(s, Vec3(0));
         m.SetLayer(9);
         std::string r = StepAndTake(s, log);
         // The pair becomes 3 and 9, which do not collide. Both colliders are still enabled and in
         // place, so this ends the pair with an exit rather than silently.
         t.entity().SetLayer(3);  // the static side
         r += "|" + StepAndTake(s, log);
         t.entity().SetLayer(0);
         r += "|" + StepAndTake(s, log);
         // Layers 0 and 3 do collide, so the pair goes on: a change of layer that leaves the
         // answer the same must give a stay, not an exit and a new enter.
         m.SetLayer(3);  // the body's side
         r += "|" + StepAndTake(s, log);
         t.entity().SetLayer(3);
         // Both sides change before the same step, and only the final combination, 3 against 9,
         // counts.
         m.SetLayer(9);
         return r + "|" + StepAndTake(s, log);
     },
     "TE:Mover|TX:Mover|TE:Mover|TS:Mover|TX:Mover"},
    {"ChildTriggerOfABodyChangingLayerAlone",
     [](PhysicsScene& s) {
         s.physics().SetLayersCollide(3, 9, false);
         s.Box("Wall", Vec3(0), Vec3(2)).entity().SetLayer(9);
         Entity& body = s.Make("Rider", Vec3(0));
         s.Body(body, true);
         SphereCollider& sensor = s.Sphere("Sensor", Vec3(0), 0.3f, true, &body.transform());
         auto& log = sensor.entity().AddComponent<ContactLog>();
         std::string r = StepAndTake(s, log);
         // The body's own entity keeps its layer and nothing moves. The change on the child has to
         // reach physics by itself, since the layer is read from the entity that holds the
         // collider.
         sensor.entity().SetLayer(3);
         r += "|" + StepAndTake(s, log);
         sensor.entity().SetLayer(0);
         return r + "|" + StepAndTake(s, log);
     },
     "TE:Wall|TX:Wall|TE:Wall"},
    {"MovedWhileSwitchedOffComesBackWhereItWasPut",
     [](PhysicsScene& s) {
         auto& log = s.Box("Trigger", Vec3(0), Vec3(2), true).entity().AddComponent<ContactLog>();
         Entity& carrier = s.Make("Carrier", Vec3(0));
         Entity& m = Mover(s, Vec3(0));
         m.transform().SetParent(&carrier.transform());
         std::string r = StepAndTake(s, log);
         m.SetActive(false);
         // The carrier moves while the sphere is inactive. On reactivation the sphere must be at x
         // = 5, so the third segment is empty; using its old place would wrongly give an enter.
         carrier.transform().SetPosition(Vec3(5, 0, 0));
         r += "|" + StepAndTake(s, log);
         m.SetActive(true);
         r += "|" + StepAndTake(s, log);
         m.SetActive(false);
         carrier.transform().SetPosition(Vec3(0));
         // The result of this step is left out of the returned text, so the four expected segments
         // stand for steps one, two, three and five.
         StepAndTake(s, log);
         m.SetActive(true);
         return r + "|" + StepAndTake(s, log);
     },
     "TE:Mover|||TE:Mover"},
    {"MovePositionAndRotationCarryAKinematicBody",
     [](PhysicsScene& s) {
         auto& log = s.Box("Trigger", Vec3(0), Vec3(2), true).entity().AddComponent<ContactLog>();
         Entity& arm = s.Make("Arm", Vec3(-5, 0, 0));
         RigidBody& b = s.Body(arm, true);
         s.Sphere("Fist", Vec3(-5, 0, 3), 0.3f, false, &arm.transform());
         std::string r = StepAndTake(s, log);
         // The fist sits 3 in front of the arm, so moving the arm to z = -3 puts it at z = 0,
         // inside the trigger. The enter is due in the same step that carries out the move.
         b.MovePosition(Vec3(0, 0, -3));
         r += "|" + StepAndTake(s, log);
         b.MoveRotation(AngleAxis(180, Vec3(0, 1, 0)));  // the fist swings to z = -6
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Fist|TX:Fist"},
    {"ReparentedIntoPlaceWithoutAMoveOfItsOwn",
     [](PhysicsScene& s) {
         auto& log = s.Box("Trigger", Vec3(10, 0, 0), Vec3(2), true).entity().AddComponent<ContactLog>();
         Mover(s, Vec3(0));
         Entity& anchor = s.Make("Anchor", Vec3(-10, 0, 0));
         std::string r = StepAndTake(s, log);
         log.entity().transform().SetParent(&anchor.transform(), false);  // local 10 under -10
         return r + "|" + StepAndTake(s, log);
     },
     "|TE:Mover"},
};

class TriggerCases : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerCases, ReportAsExpected) {
    // Built inside the test, so layer and ignore settings made through one case's scene start from
    // a new scene in the next.
    PhysicsScene s;
    EXPECT_EQ(GetParam().run(s), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Physics, TriggerCases, ::testing::ValuesIn(kTriggerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, DynamicBodyFallingIntoATriggerEntersAndLeaves) {
    auto& log = Box("Zone", Vec3(0, 2, 0), Vec3(4, 1, 4), true).entity().AddComponent<ContactLog>();
    SphereCollider& ball = Sphere("Ball", Vec3(0, 6, 0), 0.25f);
    Body(ball.entity(), false);
    std::string seen;
    // The zone spans y from 1.5 to 2.5, so the ball touches it from centre height 2.75 down to
    // 1.25. With no ground below it falls right through, and 100 steps of 0.02 s leave ample time.
    for (int i = 0; i < 100; ++i) {
        StepFixed();
        // Each distinct line is kept once, in order of first appearance, because the number of
        // stay lines depends on how many steps the ball spends inside.
        for (auto& l : log.lines)
            if (seen.find(l) == std::string::npos) seen += l + " ";
        log.lines.clear();
    }
    EXPECT_EQ(seen, "TE:Ball TS:Ball TX:Ball ");
}

TEST_F(PhysicsTest, CallbacksReachDisabledComponentsOnBothEntities) {
    Box("Trigger", Vec3(0), Vec3(2), true);
    Entity& rider = Make("Rider", Vec3(0));
    Body(rider, true);
    auto& riderLog = rider.AddComponent<ContactLog>();
    // Disabled before the step, yet it must still be called. The same goes for the log on the
    // hand: the body's entity and the collider's entity each hear the event.
    riderLog.SetEnabled(false);
    Entity& hand = Sphere("Hand", Vec3(0), 0.3f, false, &rider.transform()).entity();
    auto& handLog = hand.AddComponent<ContactLog>();
    handLog.SetEnabled(false);
    StepFixed();
    EXPECT_EQ(riderLog.Take(), "TE:Trigger");
    EXPECT_EQ(handLog.Take(), "TE:Trigger");
}

TEST_F(PhysicsTest, EventsOfOneStepFollowTheCreationOrderOfThePairs) {
    std::string order;
    auto& zone = Box("Zone", Vec3(0), Vec3(4), true).entity().AddComponent<ContactLog>();
    // Each log also appends its lines to this one string, prefixed with its owner's name, which
    // makes the order between different receivers visible.
    zone.shared = &order;
    // Made in this order, entering together: deliveries follow B, A's creation order.
    Entity& b = Sphere("B", Vec3(10, 0, 0), 0.5f).entity();
    Entity& a = Sphere("A", Vec3(20, 0, 0), 0.5f).entity();
    for (Entity* e : {&b, &a}) {
        Body(*e, true);
        e->AddComponent<ContactLog>().shared = &order;
    }
    // Both spheres are still outside, so this step adds nothing to the string; the two enters then
    // fall into one later step.
    StepFixed();
    // A is moved before B, the reverse of their creation, so an order that followed the writes
    // would fail the test.
    a.transform().SetPosition(Vec3(0.5f, 0, 0));
    b.transform().SetPosition(Vec3(-0.5f, 0, 0));
    StepFixed();
    EXPECT_EQ(order, "Zone>TE:B B>TE:Zone Zone>TE:A A>TE:Zone");
}

TEST_F(PhysicsTest, CollisionEnterStayExitCarryTheContact) {
    BoxCollider& ground = Ground();
    auto& groundLog = ground.entity().AddComponent<ContactLog>();
    SphereCollider& ball = Sphere("Ball", Vec3(1, 2, 3), 0.5f);
    RigidBody& body = Body(ball.entity(), false);
    auto& log = ball.entity().AddComponent<ContactLog>();
    // The cap of 200 steps ends the loop if no contact ever comes; the assertion after it then
    // fails instead of the test hanging.
    int steps = 0;
    while (log.collisions.empty() && steps++ < 200) StepFixed();
    ASSERT_EQ(log.Take(), "CE:Ground");
    // Take has emptied the text but not the recorded collisions. The reference points into that
    // list and is used up before further steps add to it.
    const Collision& hit = log.collisions.front();
    EXPECT_EQ(hit.collider, &ground);
    // The ground has no body. Seen from the ground's log, the same field names the ball's body.
    EXPECT_EQ(hit.body, nullptr);
    EXPECT_EQ(hit.thisCollider, &ball);
    ASSERT_FALSE(hit.contacts.empty());
    ExpectNear(hit.contacts[0].point, Vec3(1, 0, 3), 0.02f);
    // The normal points from the other collider towards the one being told, and the relative
    // velocity is its own minus the other's. For the ground both therefore change sign.
    ExpectNear(hit.contacts[0].normal, Vec3(0, 1, 0), 1e-3f);
    EXPECT_LT(hit.relativeVelocity.y, -3) << "falling onto the static ground";
    // The other side sees the mirror image.
    ASSERT_EQ(groundLog.Take(), "CE:Ball");
    EXPECT_EQ(groundLog.collisions.front().body, &body);
    ExpectNear(groundLog.collisions.front().contacts[0].normal, Vec3(0, -1, 0), 1e-3f);
    EXPECT_GT(groundLog.collisions.front().relativeVelocity.y, 3);

    StepFixed();
    EXPECT_EQ(log.Take(), "CS:Ground");
    body.SetPosition(Vec3(1, 5, 3));
    StepFixed();
    EXPECT_EQ(log.Take(), "CX:Ground");
    // An exit has no touching points left to report.
    EXPECT_TRUE(log.collisions.back().contacts.empty());
}

TEST_F(PhysicsTest, KinematicAndStaticSolidsNeitherTouchNorReport) {
    auto& log = Box("Wall", Vec3(0), Vec3(2)).entity().AddComponent<ContactLog>();
    Entity& m = Mover(*this, Vec3(-5, 0, 0));
    StepFixed();
    m.transform().SetPosition(Vec3(0));
    // Two steps leave room for a stay as well as an enter, and the position check then shows that
    // the overlap did not push the sphere out.
    StepFixed(2);
    EXPECT_EQ(log.Take(), "");
    ExpectNear(m.transform().position(), Vec3(0));
}

TEST_F(PhysicsTest, DynamicBodyHittingAKinematicOneCollides) {
    BoxCollider& wall = Box("Shield", Vec3(0, 0, 5), Vec3(4, 4, 0.5f));
    Body(wall.entity(), true);
    SphereCollider& ball = Sphere("Shot", Vec3(0), 0.2f);
    RigidBody& body = Body(ball.entity(), false);
    body.SetUseGravity(false);
    // The wall spans z from 4.75 to 5.25 while unswept steps would put the ball at 3 and then 6,
    // so no end position overlaps it.
    body.SetCollisionDetection(CollisionDetection::Continuous);
    body.SetVelocity(Vec3(0, 0, 150));  // 3 units a step: past the wall in one step without sweeping
    auto& log = ball.entity().AddComponent<ContactLog>();
    StepFixed(5);
    EXPECT_LT(ball.transform().position().z, 5) << "stopped by the wall";
    EXPECT_NE(log.Take().find("CE:Shield"), std::string::npos);
}

TEST_F(PhysicsTest, IgnoredCollidersPassThroughUntilAllowedAgain) {
    BoxCollider& floor = Ground();
    SphereCollider& ball = Sphere("Ball", Vec3(0, 1, 0), 0.5f);
    RigidBody& body = Body(ball.entity(), false);
    auto& log = ball.entity().AddComponent<ContactLog>();
    physics().SetIgnoreContacts(ball, floor);
    // Asked with the arguments swapped, since ignoring belongs to the pair and not to the order in
    // which it was named.
    EXPECT_TRUE(physics().ContactsIgnored(floor, ball));
    StepFixed(30);
    EXPECT_LT(body.position().y, -1) << "fell through the ignored floor";
    EXPECT_EQ(log.Take(), "");

    Physics::SetIgnoreContacts(ball, floor, false);
    body.SetPosition(Vec3(0, 1, 0));
    // Thirty steps of falling have built up about 0.6 s * 18 = 10.8 units per second; clearing it
    // lets the ball drop from rest and settle at its radius, 0.5.
    body.SetVelocity(Vec3(0));
    StepFixed(60);
    EXPECT_NEAR(body.position().y, 0.5f, 0.01f);
    EXPECT_NE(log.Take().find("CE:Ground"), std::string::npos);
}

TEST_F(PhysicsTest, IgnoringOneChildOfACompoundKeepsTheOthers) {
    BoxCollider& floor = Ground();
    Entity& cart = Make("Cart", Vec3(0, 2, 0));
    Body(cart, false);
    BoxCollider& left = Box("Left", Vec3(-1, 2, 0), Vec3(0.5f), false, &cart.transform());
    Box("Right", Vec3(1, 2, 0), Vec3(0.5f), false, &cart.transform());
    // Ignoring is set for one collider, not for the body, so Right must still land although it
    // shares the cart's body with Left.
    physics().SetIgnoreContacts(left, floor);
    auto& log = floor.entity().AddComponent<ContactLog>();
    StepFixed(100);
    std::string seen = log.Take();
    EXPECT_NE(seen.find("CE:Right"), std::string::npos);
    // The leading colon makes the search cover enter, stay and exit lines alike. The floor's log
    // names the child collider's object, not the cart.
    EXPECT_EQ(seen.find(":Left"), std::string::npos);
}

}  // namespace
}  // namespace bh::test
