// The kit's held gun and thrown item: fire modes, magazine and reload, camera aim per
// pellet, bullet lifetime, and the throw's release, arc and fuse.
#include "kit_fixture.h"

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/kit/firearm.h"

#include <cmath>
#include <string>

namespace bh::test {
namespace {

// Gravity is off, so a pellet that flies does not drop below its aim line. Layer 13 is the one the
// fixture's constructor names "Bullet", so the two numbers must change together.
constexpr const char* kPelletTemplate = R"({"template": "Pellet", "root": {"tag": "Bullet", "layer": 13,
    "components": [{"type": "SphereCollider", "radius": 0.05}, {"type": "RigidBody", "useGravity": false}]}})";
// The tag is all this template needs: the fuse test finds the explosion with FindWithTag("Blast")
// and reads its position.
constexpr const char* kBlastTemplate = R"({"template": "Blast", "root": {"tag": "Blast"}})";
// The holder's animator: the reload flag, and a "Throw" whose release comes 0.4 s in.
constexpr const char* kHolderController = R"({"type": "AnimatorController", "name": "Holder",
  "parameters": [{"name": "Reloading", "type": "bool"}],
  "clips": [{"name": "ThrowClip", "length": 1, "events": [{"time": 0.4, "op": "ReleaseThrow"}]}],
  "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle", "loop": true},
     {"name": "Throw", "clip": "ThrowClip", "transitions": [{"to": "Idle", "exitTime": 1}]}]}]})";

// An animator without the reload flag: the gun plays the tagged state on layer 4 itself.
constexpr const char* kPlainController = R"({"type": "AnimatorController", "name": "PlainHolder",
  "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle", "loop": true}]},
    {"name": "L1", "states": [{"name": "A", "loop": true}]}, {"name": "L2", "states": [{"name": "A", "loop": true}]},
    {"name": "L3", "states": [{"name": "A", "loop": true}]},
    {"name": "Reload", "defaultState": "Empty", "states": [{"name": "Empty", "loop": true},
       {"name": "Reload", "tag": "Reload", "length": 2.4, "transitions": [{"to": "Empty", "exitTime": 1}]}]}]})";

// Keeps what the gun tells each bullet.
class RecordingGun : public Firearm {
public:
    // The bullet is kept as a handle, not a pointer, because bullets are destroyed at the end of
    // their life. Get() then turns null, which is how the lifetime test sees that one is gone.
    struct Made {
        Handle<Entity> bullet;
        ShotInfo shot;
    };
    std::vector<Made> made;

protected:
    // Runs once for each bullet, in firing order, so made[0] is the first pellet of the first shot
    // and made.back() the newest bullet.
    void OnBulletMade(Entity& bullet, const ShotInfo& shot) override { made.push_back({&bullet, shot}); }
};

class FirearmTest : public ::testing::Test, public KitFixture {
protected:
    // The member initializers below run before this body, so the character, both items and the
    // inventory already exist here. The templates, item ids and rightHandItemId still have to be
    // set before the closing Step(), because the first frame puts the item with that id in the
    // hand.
    FirearmTest() {
        EXPECT_TRUE(AddAssets("Pellet.json", kPelletTemplate).ok);
        EXPECT_TRUE(AddAssets("Blast.json", kBlastTemplate).ok);
        EXPECT_TRUE(AddAssets("Holder.json", kHolderController).ok);
        EXPECT_TRUE(AddAssets("PlainHolder.json", kPlainController).ok);
        physics().SetLayerName(13, "Bullet");
        Floor();
        Entity& muzzle = Child("Muzzle", &gun.transform());
        muzzle.transform().SetLocalPosition(Vec3(0, 0, 0.4f));
        gun.muzzle = &muzzle.transform();
        gun.bulletTemplate = assets().GetTemplate("Pellet");
        gun.itemId = 0;
        grenade.itemId = 1;
        inv.rightHandItemId = 0;
        Step();  // first frames: the gun in the hand
    }

    // Declaration order matters: hand needs hero, gun and grenade need hand, and inv comes last so
    // that both items are already under the character when the inventory is added.
    KitCharacter& hero = Character();
    Entity& hand = Child("Hand", &hero.transform(), Vec3(0.3f, 1.4f, 0.3f));
    RecordingGun& gun = Child("Gun", &hand.transform()).AddComponent<RecordingGun>();
    HandThrown& grenade = Child("Grenade", &hand.transform()).AddComponent<HandThrown>();
    KitInventory& inv = hero.entity().AddComponent<KitInventory>();

    Entity& Child(const std::string& name, Transform* parent = nullptr, const Vec3& local = Vec3(0)) {
        Entity& e = Create(name, parent);
        e.transform().SetLocalPosition(local);
        return e;
    }
    // The position and the target must differ, or there is no direction to normalize. The tag is
    // what makes this the main camera.
    Camera& MainCamera(const Vec3& at, const Vec3& lookAt) {
        Entity& e = Child("Main Camera");
        e.SetTag(Camera::kMainCameraTag);
        e.transform().SetPosition(at);
        e.transform().SetRotation(LookRotation(Normalize(lookAt - at)));
        return e.AddComponent<Camera>();
    }
    // z is the near face, not the centre: the box is 1 deep and centred at z + 0.5, so Wall(20)
    // fills 20 to 21 and a ray coming along +z hits at exactly 20.
    BoxCollider& Wall(float z) {
        Entity& e = Child("Wall");
        e.transform().SetPosition(Vec3(0, 2, z + 0.5f));
        BoxCollider& b = e.AddComponent<BoxCollider>();
        b.SetSize(Vec3(40, 8, 1));
        return b;
    }
    // The animator is added after the character was made, so it is also handed over through
    // hero.animator. A test that skips this helper exercises the paths without an animator.
    Animator& HolderAnimator(const char* controller = "Holder") {
        Animator& a = hero.entity().AddComponent<Animator>();
        a.SetController(assets().Get<AnimatorController>("AnimatorController", controller));
        hero.animator = &a;
        return a;
    }
};

// Frames are 1/64 s. Auto fire with 12 rounds shoots on frames 0, 8, ... 56, which is 8 bullets in
// a second. With a magazine of 3 it shoots on 0, 8 and 16, and the empty shot near frame 24 starts
// a 64-frame reload that is still running at frame 64. Over two seconds it ends near frame 88,
// three more shots follow, and a second reload is under way at frame 128.
TEST_F(FirearmTest, FiresByModeAndRateEmptiesItsMagazineAndReloads) {
    enum class Press { Hold, TapEveryFrame, TapEvery16Frames };
    struct Case {
        const char* what;
        FireMode mode;
        int magazine;
        Press press;
        double seconds;
        int bullets;
        int roundsAfter;
        bool reloadingAfter;
    };
    // 8 shots a second are 8 frames apart; a reload takes 1 s.
    const Case cases[] = {
        {"semi held: one shot", FireMode::Semi, 12, Press::Hold, 1, 1, 11, false},
        {"semi tapped", FireMode::Semi, 12, Press::TapEvery16Frames, 1, 4, 8, false},
        {"semi tapped faster than the rate", FireMode::Semi, 12, Press::TapEveryFrame, 1, 8, 4, false},
        {"auto held", FireMode::Auto, 12, Press::Hold, 1, 8, 4, false},
        {"auto empties: reload from the empty shot", FireMode::Auto, 3, Press::Hold, 1, 3, 0, true},
        {"auto goes on after the reload", FireMode::Auto, 3, Press::Hold, 2, 6, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gun.made.clear();
        // A case can end in the middle of a reload. It is cancelled before the rounds are set, so
        // that it neither blocks the next case's shots nor refills the magazine during the wait.
        gun.CancelReload();
        gun.fireMode = c.mode;
        gun.magazineSize = gun.roundsLeft = c.magazine;
        StepSeconds(1);  // apart from the last case's shots
        const int frames = static_cast<int>(c.seconds * 64);
        for (int f = 0; f < frames; ++f) {
            // One HoldAction on the first frame stays down until ReleaseAction, while
            // TriggerAction is a fresh press each time. That difference is what separates semi
            // from auto fire here.
            if (c.press == Press::Hold && f == 0) input().HoldAction("Shot");
            if (c.press == Press::TapEveryFrame || (c.press == Press::TapEvery16Frames && f % 16 == 0))
                input().TriggerAction("Shot");
            Step();
        }
        // Released before the checks, or the hold would carry on into the next case's one-second
        // wait and fire there.
        input().ReleaseAction("Shot");
        EXPECT_EQ(static_cast<int>(gun.made.size()), c.bullets);
        EXPECT_EQ(gun.roundsLeft, c.roundsAfter);
        EXPECT_EQ(gun.IsReloading(), c.reloadingAfter);
        EXPECT_EQ(hero.isReloading, c.reloadingAfter);
    }
}

// The rounds arrive all at once at the end of the reload: 4 are still there after 0.95 s, and 12
// after 1.05 s. Three things have to agree throughout: the gun's own state, hero.isReloading and
// the animator's flag.
TEST_F(FirearmTest, AReloadTakesItsTimeAndSwitchingAwayCancelsIt) {
    Animator& anim = HolderAnimator();
    gun.roundsLeft = 4;
    input().TriggerAction("Reload");
    Step();
    ASSERT_TRUE(gun.IsReloading());
    EXPECT_TRUE(hero.isReloading);
    EXPECT_TRUE(anim.GetBool(Firearm::kReloadingParam));
    EXPECT_FALSE(gun.Shoot()) << "no shot while reloading";
    StepSeconds(0.95);
    EXPECT_EQ(gun.roundsLeft, 4);
    StepSeconds(0.1);
    EXPECT_EQ(gun.roundsLeft, 12);
    EXPECT_FALSE(hero.isReloading);
    EXPECT_FALSE(anim.GetBool(Firearm::kReloadingParam));
    EXPECT_FALSE(gun.Reload()) << "a full magazine";

    gun.roundsLeft = 2;
    ASSERT_TRUE(gun.Reload());
    StepSeconds(0.5);
    inv.HoldItem(1);  // the grenade
    EXPECT_FALSE(gun.IsReloading());
    EXPECT_FALSE(hero.isReloading);
    EXPECT_FALSE(anim.GetBool(Firearm::kReloadingParam));
    // Waits a full reload time with the gun away, then another with it back in the hand. A timer
    // that kept running would fill the magazine in the first wait, and one merely paused with 0.5
    // s left would do so in the second.
    StepSeconds(1);
    inv.HoldItem(0);
    StepSeconds(1);
    EXPECT_EQ(gun.roundsLeft, 2) << "the cancelled reload fills nothing";

    // Disabling the component (its entity stays on) cancels too: routines outlive a disable.
    ASSERT_TRUE(gun.Reload());
    gun.SetEnabled(false);
    // Longer than the 1 s reload, so a routine that was still alive would have filled the magazine
    // by now.
    StepSeconds(1.5);
    EXPECT_EQ(gun.roundsLeft, 2);
    EXPECT_FALSE(hero.isReloading);
}

TEST_F(FirearmTest, WithoutTheReloadFlagTheGunPlaysTheTaggedReloadState) {
    // In this controller L1 to L3 only take up places: counting Base as 0, they put the Reload
    // layer at index 4, where the gun plays its state.
    Animator& anim = HolderAnimator("PlainHolder");
    // Gives the animator a frame to enter its default states, so the check below sees the Reload
    // layer in "Empty".
    Step();
    EXPECT_FALSE(anim.CurrentState(Firearm::kReloadLayer).HasTag("Reload"));
    gun.roundsLeft = 0;
    ASSERT_TRUE(gun.Reload());
    Step();
    EXPECT_TRUE(anim.CurrentState(Firearm::kReloadLayer).HasTag("Reload"));
    // The tagged state lasts 2.4 s but the gun's reload 1 s, so a full magazine now shows that the
    // clip's length has no say in the timing.
    StepSeconds(1);
    EXPECT_EQ(gun.roundsLeft, 12) << "the gun's own time, not the clip's";
}

// The first pellet goes to the point the camera looks at, and the others to points of their own
// around it. Each bullet is then turned from the muzzle toward its own point, so the muzzle's
// offset from the camera does not shift where it is aimed. One shot of six pellets makes six
// bullets.
TEST_F(FirearmTest, PelletsAimApartFromTheCamerasPointAndBulletsLiveSevenSeconds) {
    const Vec3 eye(0, 1.6f, -2);
    MainCamera(eye, Vec3(0, 1.6f, 10));
    Wall(20);
    gun.pelletsPerShot = 6;
    gun.spreadAngle = 10;
    ASSERT_TRUE(gun.Shoot());
    ASSERT_EQ(gun.made.size(), 6u);
    const Vec3 start = gun.MuzzleTransform().position();
    // The camera's ray passes through the shooter's capsule: it is skipped.
    EXPECT_NEAR(Distance(gun.made[0].shot.aimedPoint, Vec3(0, 1.6f, 20)), 0, 1e-3);
    // No frame has run since the shot, so the bullets are still exactly at the muzzle. Spread is
    // measured from there, as the angle between a pellet's direction and the first pellet's, with
    // 0.01 degrees of slack for rounding.
    for (size_t i = 0; i < gun.made.size(); ++i) {
        SCOPED_TRACE(i);
        const RecordingGun::Made& m = gun.made[i];
        ASSERT_TRUE(m.bullet.Get());
        const Vec3 forward = m.bullet->transform().forward();
        EXPECT_NEAR(m.shot.aimedPoint.z, 20, 1e-3) << "on the wall";
        EXPECT_NEAR(Dot(m.shot.normal, Vec3(0, 0, -1)), 1, 1e-4);
        EXPECT_GT(Dot(forward, Normalize(m.shot.aimedPoint - start)), 0.99999f) << "turned toward its own point";
        EXPECT_LE(Angle(Normalize(m.shot.aimedPoint - start), Normalize(gun.made[0].shot.aimedPoint - start)), 10.01f)
            << "within the spread";
        EXPECT_EQ(m.bullet->transform().position(), start);
        EXPECT_EQ(m.shot.owner.Get(), &hero.entity());
        EXPECT_FALSE(m.shot.ignore.empty());
        // Compares each pellet with the earlier ones, so every pair is checked once and no two may
        // share an aimed point.
        for (size_t j = 0; j < i; ++j)
            EXPECT_GT(Distance(m.shot.aimedPoint, gun.made[j].shot.aimedPoint), 0.01f) << "apart from " << j;
    }

    // A bullet in flight on the line of sight does not stop the next shot's aim.
    gun.made[0].bullet->transform().SetPosition(Vec3(0, 1.6f, 6));
    gun.pelletsPerShot = 1;
    // Longer than the 0.125 s between shots, so the rate of fire does not refuse this one. These
    // 0.25 s also count toward the age of the first shot's bullets.
    StepSeconds(0.25);
    ASSERT_TRUE(gun.Shoot());
    EXPECT_NEAR(gun.made.back().shot.aimedPoint.z, 20, 1e-3);

    // The first shot's bullets are now 0.25 + 6.7 = 6.95 s old. made[1] is checked because made[0]
    // was moved by hand. The second shot's bullet is 0.25 s younger and must outlive them.
    StepSeconds(6.7);
    EXPECT_TRUE(gun.made[1].bullet.Get()) << "first shot, 6.95 s old";
    StepSeconds(0.1);
    EXPECT_FALSE(gun.made[1].bullet.Get()) << "first shot, 7.05 s old";
    EXPECT_TRUE(gun.made.back().bullet.Get());
}

TEST_F(FirearmTest, WithoutACameraHitOrWithoutCorrectionBulletsFollowTheirRay) {
    MainCamera(Vec3(0, 1.6f, -2), Vec3(0, 1.6f, 10));
    // Turns the gun about 11 degrees away from the camera's forward. The dot product of the two
    // directions is about 0.98, well under the 0.99999 asked for below, so a bullet that follows
    // the wrong one fails.
    gun.transform().SetRotation(LookRotation(Normalize(Vec3(0.2f, 0, 1))));
    struct Case {
        const char* what;
        bool correction;
        bool wall;
        Vec3 forward;
        float aimedZ;  // 0: nothing aimed at
    };
    const Vec3 muzzleForward = Normalize(Vec3(0.2f, 0, 1));
    const Case cases[] = {
        {"open sky: the camera's forward, no aimed point", true, false, Vec3(0, 0, 1), 0},
        {"no correction: the muzzle's forward and its hit", false, true, muzzleForward, 20},
        {"no correction, open sky", false, false, muzzleForward, 0},
    };
    BoxCollider* wall = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One wall is made by the first case that needs it and then switched on or off through its
        // collider, so the cases never stack walls.
        if (c.wall && !wall) wall = &Wall(20);
        if (!c.wall && wall) wall->SetEnabled(false);
        if (c.wall && wall) wall->SetEnabled(true);
        gun.enableBulletDirectionCorrection = c.correction;
        gun.made.clear();
        StepSeconds(0.25);
        ASSERT_TRUE(gun.Shoot());
        ASSERT_EQ(gun.made.size(), 1u);
        EXPECT_GT(Dot(gun.made[0].bullet->transform().forward(), c.forward), 0.99999f);
        // With nothing hit, the aimed point stays exactly zero. That is compared exactly, while a
        // hit on the wall is allowed rounding.
        if (c.aimedZ == 0) EXPECT_EQ(gun.made[0].shot.aimedPoint, Vec3(0));
        else EXPECT_NEAR(gun.made[0].shot.aimedPoint.z, c.aimedZ, 1e-3);
    }
}

TEST_F(FirearmTest, NoBulletTemplateWarnsOnceAndFiresNothing) {
    gun.bulletTemplate = nullptr;
    EXPECT_FALSE(gun.Shoot());
    // Waits out the rate of fire, so the second refusal also comes from the missing template. Two
    // refused shots give one warning and use no rounds.
    StepSeconds(0.5);
    EXPECT_FALSE(gun.Shoot());
    EXPECT_EQ(log().Count(LogLevel::Warning, "no bulletTemplate"), 1);
    EXPECT_EQ(gun.roundsLeft, 12);
}

// ---- Thrown items ----

TEST_F(FirearmTest, ShotNeverThrowsAndAThrowWaitsForItsReleaseEvent) {
    HolderAnimator();
    int thrown = 0;
    grenade.OnGrenadeThrown.Subscribe([&] { ++thrown; });
    inv.HoldItem(1);
    input().HoldAction("Shot");
    StepSeconds(1);
    input().ReleaseAction("Shot");
    EXPECT_EQ(thrown, 0) << "Shot from the input";
    EXPECT_FALSE(grenade.IsThrowing());

    hero.UseHeldItems(true, true, false, false, false, false);
    EXPECT_TRUE(grenade.IsThrowing());
    StepSeconds(0.3);
    EXPECT_EQ(thrown, 0);
    // This second call at 0.3 s must not restart the throw. If it did, the release would move to
    // 0.7 s and the count at 0.5 s would still be 0.
    hero.UseHeldItems(true, true, false, false, false, false);  // one throw at a time
    StepSeconds(0.2);
    EXPECT_EQ(thrown, 1) << "released by the animation's event";
    EXPECT_FALSE(grenade.IsThrowing());
    // What flies is a separate copy with no parent, so it does not follow the hand, while the
    // original stays held and can be thrown again.
    HandThrown* copy = grenade.LastThrown();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isThrown);
    EXPECT_EQ(copy->transform().parent(), nullptr);
    EXPECT_TRUE(grenade.entity().activeSelf()) << "the held item stays in the hand";
    EXPECT_EQ(inv.RightHandItem(), &grenade);
    // Lets the 1 s Throw state run out and return to Idle before the next throw.
    StepSeconds(1);
    hero.UseHeldItems(true, true, false, false, false, false);
    StepSeconds(0.5);
    EXPECT_EQ(thrown, 2);

    // Switched away mid-throw: nothing leaves.
    hero.UseHeldItems(true, true, false, false, false, false);
    // Well before the 0.4 s release, so switching away has a pending throw to cancel. The second
    // that follows is long enough for the event to have come.
    StepSeconds(0.1);
    inv.HoldItem(0);
    StepSeconds(1);
    EXPECT_EQ(thrown, 2);
}

// The first target is about 9.5 away on the level, inside the limit of 15. The second view drops
// only 0.5 over 64, so its line would reach the ground near z = 380. The throw is then cut to 15
// along the camera's level forward, which gives (0, 0, 15).
TEST_F(FirearmTest, AThrowLandsNearTheAimedPointOrAtTheLimitAlongTheLevelForward) {
    struct Case {
        const char* what;
        Vec3 eye, lookAt;
        Vec3 landing;
    };
    const Case cases[] = {
        {"an open aimed point", Vec3(0, 6, -4), Vec3(3, 0, 9), Vec3(3, 0, 9)},
        {"past the limit of 15", Vec3(0, 3, -4), Vec3(0, 2.5f, 60), Vec3(0, 0, 15)},
    };
    grenade.maxThrowDistance = 15;
    grenade.throwArcHeight = 2;
    // Far longer than the 5 s of flight followed below, so the fuse cannot remove the copy in the
    // air.
    grenade.TimeToExplode = 30;
    inv.HoldItem(1);
    Camera* cam = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (cam) world().Destroy(cam->entity());
        cam = &MainCamera(c.eye, c.lookAt);
        Step();
        hero.UseHeldItems(true, true, false, false, false, false);  // no animator: at once
        HandThrown* copy = grenade.LastThrown();
        ASSERT_TRUE(copy);
        RigidBody* body = copy->GetComponent<RigidBody>();
        ASSERT_TRUE(body);
        EXPECT_FALSE(body->isKinematic());
        EXPECT_TRUE(body->useGravity());
        // With discrete detection, a small fast body can pass through the floor between two
        // physics steps.
        EXPECT_NE(body->collisionDetection(), CollisionDetection::Discrete);
        const Vec3 from = copy->transform().position();
        float top = from.y;
        // An impossible position stands for "not landed yet" and also ends the loop once replaced.
        // If the copy is still up after 5 s, it stays and the distance check below fails.
        Vec3 landed(1e9f);
        for (int f = 0; f < 64 * 5 && landed.x > 1e8f; ++f) {
            Step();
            ASSERT_TRUE(copy);
            const Vec3 p = copy->transform().position();
            top = std::max(top, p.y);
            // Both conditions are needed: low and no longer rising, so a low start on the way up
            // does not count as a landing.
            if (p.y < 0.2f && body->velocity().y <= 0) landed = p;
        }
        EXPECT_LT(Distance(Vec3(landed.x, 0, landed.z), c.landing), 0.5f);
        EXPECT_NEAR(top, std::max(from.y, 0.0f) + 2, 0.25f) << "the apex";
        world().Destroy(copy->entity());
    }
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "thrown at once"));
}

TEST_F(FirearmTest, TheFuseMakesTheExplosionAndRemovesBoth) {
    struct Case {
        const char* what;
        bool withTemplate;
        float keep;
    };
    const Case cases[] = {{"with a blast kept 5 s", true, 5}, {"without a template", false, 5}};
    inv.HoldItem(1);
    grenade.TimeToExplode = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grenade.ExplosionTemplate = c.withTemplate ? assets().GetTemplate("Blast") : nullptr;
        grenade.TimeToDestroyExplosionTemplate = c.keep;
        inv.HoldItem(0);
        inv.HoldItem(1);  // a switch is immediate: the grenade just taken is the one used
        hero.UseHeldItems(true, true, false, false, false, false);
        // A handle, because the copy removes itself when its fuse ends and must still be asked
        // about afterwards.
        Handle<HandThrown> copy = grenade.LastThrown();
        ASSERT_TRUE(copy.Get());
        StepSeconds(1.95);
        ASSERT_TRUE(copy.Get());
        EXPECT_FALSE(world().FindWithTag("Blast"));
        Vec3 at = copy->transform().position();
        // Steps up to 7 frames, about 0.11 s, which takes the age from 1.95 s past the 2 s fuse.
        // The position is saved before each step because it cannot be read once the copy is gone;
        // the last one saved is where the blast must appear.
        for (int f = 0; f < 7 && copy.Get(); ++f) {
            at = copy->transform().position();
            Step();
        }
        EXPECT_FALSE(copy.Get()) << "gone at its fuse";
        Entity* blast = world().FindWithTag("Blast");
        EXPECT_EQ(blast != nullptr, c.withTemplate);
        if (blast) {
            EXPECT_LT(Distance(blast->transform().position(), at), 0.01f);
            // The blast is at most 0.11 s old here, so 4.8 s more stays under its 5 s, and another
            // 0.3 s passes it.
            StepSeconds(4.8);
            EXPECT_TRUE(world().FindWithTag("Blast"));
            StepSeconds(0.3);
            EXPECT_FALSE(world().FindWithTag("Blast"));
        }
    }
    EXPECT_EQ(log().Count(LogLevel::Warning, "no ExplosionTemplate"), 1);
}

// From height 1.5 to 0 with an apex of 2, v.y squared is 2 * 18 * 2 = 72 and the peak is 3.5. The
// third case asks for no apex between equal heights. A rise of 0 would leave no flight time to
// cross the distance in, so at least 0.05 is used.
TEST(BallisticVelocity, PeaksAtTheApexAndReachesTheTarget) {
    const Vec3 g(0, -18, 0);
    struct Case {
        Vec3 from, to;
        float apex;
    };
    for (const Case& c : {Case{Vec3(0, 1.5f, 0), Vec3(3, 0, 9), 2}, Case{Vec3(0, 0, 0), Vec3(0, 4, 5), 1},
                          Case{Vec3(1, 2, 1), Vec3(1, 2, 1.5f), 0}}) {
        const Vec3 v = BallisticVelocity(c.from, c.to, g, c.apex);
        // The height gained is v.y squared over 2g, and with g = 18 that divisor is 36.
        const float rise = v.y * v.y / 36;
        EXPECT_NEAR(c.from.y + rise, std::max(c.from.y, c.to.y) + std::max(c.apex, 0.05f), 1e-3);
        // Where it is when it comes back down to the target's height.
        const float disc = v.y * v.y - 2 * 18 * (c.to.y - c.from.y);
        // The larger root is the way down. For the target 4 up with an apex of 1, v.y squared is
        // 180 and disc is 36, so t = (13.42 + 6) / 18, about 1.08 s. The clamp keeps rounding from
        // putting a negative number under the root.
        const float t = (v.y + std::sqrt(std::max(disc, 0.0f))) / 18;
        const Vec3 at = c.from + v * t + 0.5f * g * t * t;
        EXPECT_LT(Distance(at, c.to), 1e-3f);
    }
}

}  // namespace
}  // namespace bh::test
