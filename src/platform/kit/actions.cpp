#include "platform/kit/actions.h"

#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/kit/character.h"
#include "platform/kit/kit_health.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/physics.h"

namespace bh {

KitCharacter* CharacterAction::character() const { return GetComponentInParent<KitCharacter>(true); }

OrbitCamera* CharacterAction::cameraController() const {
    if (KitCharacter* c = character(); c && c->cameraRig) return c->cameraRig.Get();
    return world().FindFirst<OrbitCamera>();
}

void FootstepSounds::PlayStep() {}

void FootstepSounds::OnFrame() {}

void ArmorItem::RemoveFromWearer() {
    armorEnabled = false;
    entity().SetActive(false);
}

int Explosion::Explode() { return 0; }

void Explosion::OnFirstFrame() {
    if (explodeOnFirstFrame) Explode();
}

void AlignUpToPoint(const Vec3&, const std::vector<Collider*>&, float) {}

BH_REGISTER_COMPONENT(CharacterAction, "CharacterAction") {}

BH_REGISTER_COMPONENT(FootstepSounds, "FootstepSounds") {
    r.Base<CharacterAction>();
    r.Field("source", &FootstepSounds::source);
    r.Field("clips", &FootstepSounds::clips);
    r.Field("stepInterval", &FootstepSounds::stepInterval);
    r.Field("minSpeed", &FootstepSounds::minSpeed);
    r.Field("volume", &FootstepSounds::volume);
    r.Op("PlayStep", &FootstepSounds::PlayStep);
}

BH_REGISTER_COMPONENT(ArmorItem, "ArmorItem") {
    r.Field("armorEnabled", &ArmorItem::armorEnabled);
    r.Field("value", &ArmorItem::value);
    r.Op("RemoveFromWearer", &ArmorItem::RemoveFromWearer);
}

BH_REGISTER_COMPONENT(Explosion, "Explosion") {
    r.Field("radius", &Explosion::radius);
    r.Field("force", &Explosion::force);
    r.Field("damage", &Explosion::damage);
    r.Field("mask", &Explosion::mask);
    r.Field("explodeOnFirstFrame", &Explosion::explodeOnFirstFrame);
}

}  // namespace bh
