#include "platform/kit/firearm.h"

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/registry.h"

namespace bh {

void Firearm::Use(bool shotHeld, bool shotPressed, bool reload, bool, bool, bool) {
    if (reload) Reload();
    if (fireMode == FireMode::Auto ? shotHeld : shotPressed) Shoot();
}

bool Firearm::Shoot() { return false; }

bool Firearm::Reload() { return false; }

void Firearm::CancelReload() { reloading_ = false; }

Transform& Firearm::MuzzleTransform() const {
    if (Transform* t = muzzle.Get()) return *t;
    return transform();
}

void Firearm::OnCreate() {
    if (roundsLeft < 0) roundsLeft = magazineSize;
}

void Firearm::OnDisabled() { CancelReload(); }

void Firearm::OnBulletMade(Entity&, const ShotInfo&) {}

Routine Firearm::ReloadRoutine() { co_return; }

Entity* Firearm::MakePellet(int, const ShotInfo&) { return nullptr; }

BH_REGISTER_COMPONENT(Firearm, "Firearm") {
    r.Base<HeldItem>();
    r.Field("muzzle", &Firearm::muzzle);
    r.Field("fireMode", &Firearm::fireMode);
    r.Field("shotsPerSecond", &Firearm::shotsPerSecond);
    r.Field("pelletsPerShot", &Firearm::pelletsPerShot);
    r.Field("spreadAngle", &Firearm::spreadAngle);
    r.Field("magazineSize", &Firearm::magazineSize);
    r.Field("roundsLeft", &Firearm::roundsLeft);
    r.Field("ReloadTime", &Firearm::ReloadTime);
    r.Field("range", &Firearm::range);
    r.Field("bulletTemplate", &Firearm::bulletTemplate);
    r.Field("enableBulletDirectionCorrection", &Firearm::enableBulletDirectionCorrection);
    r.Field("audioSource", &Firearm::audioSource);
    r.Field("shotClip", &Firearm::shotClip);
    r.Field("reloadClip", &Firearm::reloadClip);
}

}  // namespace bh
