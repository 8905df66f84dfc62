// A whole shot: the kit's gun held by a character, aimed by the main camera, making the
// shipped gun bullet, which takes its shot (aimed point, owner, ignore list, gun damage)
// and hurts a shipped zombie where the camera looks.
#include "combat/gun_bullet.h"

#include "combat/body_parts.h"
#include "combat/health.h"
#include "platform/kit/firearm.h"
#include "platform/physics/layer_table.h"
#include "platform/kit/kit_fixture.h"

namespace barnhold {
namespace {

using bh::Entity;
using bh::Vec3;

// What the game's gun does with each bullet it makes.
class ShootingGun : public bh::Firearm {
public:
    float damage = 35;

protected:
    void OnBulletMade(Entity& bullet, const bh::ShotInfo& shot) override {
        if (auto* b = bullet.GetComponent<WeaponSystem::Bullet>()) b->TakeShot(shot, damage);
    }
};

class GunShotTest : public ::testing::Test, public bh::test::KitFixture {
protected:
    GunShotTest() {
        EXPECT_TRUE(assets().LoadFolder(BARNHOLD_ASSETS_DIR).ok);
        EXPECT_TRUE(bh::PhysicsLayers::ApplyFrom(assets(), world()));
        Floor();
        Entity& hand = Create("Hand", &hero.transform());
        hand.transform().SetLocalPosition(Vec3(0.3f, 1.4f, 0.3f));
        gun = &Create("Gun", &hand.transform()).AddComponent<ShootingGun>();
        gun->bulletTemplate = assets().GetTemplate("GunBullet");
        gun->itemId = 0;
        hero.entity().AddComponent<bh::KitInventory>().rightHandItemId = 0;
        Step();
    }
    void AimFrom(const Vec3& eye, const Vec3& at) {
        Entity& cam = Create("Main Camera");
        cam.SetTag(bh::Camera::kMainCameraTag);
        cam.transform().SetPosition(eye);
        cam.transform().SetRotation(bh::LookRotation(bh::Normalize(at - eye)));
        cam.AddComponent<bh::Camera>();
    }

    bh::KitCharacter& hero = Character();
    ShootingGun* gun = nullptr;
};

TEST_F(GunShotTest, AShotAtTheHeadTakesFiveTimesTheGunsDamage) {
    struct Case {
        const char* where;
        float height, lost;
        bool headOff;
    };
    const Case cases[] = {{"head", 1.62f, 175, true}, {"body", 0.9f, 35, false}};
    float x = 0;
    for (const Case& c : cases) {
        x += 10;
        Entity* zombie = Instantiate("ZombieAverage");
        ASSERT_NE(zombie, nullptr);
        zombie->transform().SetPosition(Vec3(x, 0, 12));
        hero.transform().SetPosition(Vec3(x, 0, 0));
        Settle();
        JUHealth* health = zombie->GetComponent<JUHealth>();
        health->Health = health->MaxHealth = 1000;
        AimFrom(Vec3(x, 1.7f, -2), Vec3(x, c.height, 12));
        input().TriggerAction("Shot");
        StepSeconds(1);
        EXPECT_FLOAT_EQ(1000 - health->Health, c.lost) << c.where;
        EXPECT_EQ(zombie->GetComponentInChildren<DamageableBodyPart>(true)->IsRemoved(), c.headOff) << c.where;
        world().Destroy(*world().FindWithTag(bh::Camera::kMainCameraTag));
        Step();
    }
}

}  // namespace
}  // namespace barnhold
