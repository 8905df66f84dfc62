#include "building/special_towers.h"

#include "audio/audio_manager.h"
#include "building/building.h"
#include "combat/damage_zone.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "session/game.h"

namespace Log = bh::Log;

namespace barnhold {

float UpgradedDamage(float baseDamage, const std::string& title) {
    float percent = 0;
    if (Game* game = Game::Instance())
        if (UpgradeManager* upgrades = game->UpgradeManager.Get()) percent = upgrades->GetWeaponUpgradeValue(title);
    return baseDamage * (percent + 100.0f) / 100.0f;
}

// ---- SawTower ----

void SawTower::OnFirstFrame() {
    if (!m_audioSource) {
        m_audioSource = GetComponent<bh::AudioSource>();
        if (!m_audioSource) m_audioSource = &entity().AddComponent<bh::AudioSource>();
    }
    if (!m_audioManager) m_audioManager = AudioManager::Instance();

    DamageZone* zone = damageZone.Get();
    if (!zone) {
        Log::Warning("SawTower \"{}\": no damageZone; the saw hurts nothing", name());
        return;
    }
    const PlacedObject* placed = placedObject.Get();
    if (!placed || !placed->config) {
        Log::Warning("SawTower \"{}\": no {}; its zone deals 0", name(), placed ? "placedObject.config" : "placedObject");
        zone->Damage = 0;
    } else {
        zone->Damage = UpgradedDamage(placed->config->baseDamage, placed->config->title);
    }
    listenedZone_ = zone;
    bh::Handle<SawTower> self = this;
    zone->onTriggerDamage.Subscribe([self] { if (SawTower* s = self.Get()) s->PlaySawHitSound(); }, this);
}

void SawTower::OnFrame() {
    bh::Entity* blade = SawPivot.Get();
    if (!blade) {
        if (!warnedNoBlade_) Log::Warning("SawTower \"{}\": no SawPivot; the blade does not turn", name());
        warnedNoBlade_ = true;
        return;
    }
    blade->transform().Rotate(bh::Vec3(0, 0, RotationSpeed * world().time().deltaTime), bh::Space::Self);
}

void SawTower::OnDestroyed() {
    if (DamageZone* zone = listenedZone_.Get()) zone->onTriggerDamage.UnsubscribeKey(this);
}

void SawTower::PlaySawHitSound() {
    bh::AudioSource* source = m_audioSource.Get();
    AudioManager* audio = m_audioManager.Get();
    if (!source || !audio) return;
    audio->PlaySoundExternal(source, true, true, false, attackSound);
}

BH_REGISTER_COMPONENT(SawTower, "SawTower") {
    r.Field("SawPivot", &SawTower::SawPivot);
    r.Field("RotationSpeed", &SawTower::RotationSpeed);
    r.Field("damageZone", &SawTower::damageZone);
    r.Field("placedObject", &SawTower::placedObject);
    r.Field("attackSound", &SawTower::attackSound);
    r.Field("m_audioSource", &SawTower::m_audioSource);
    r.Field("m_audioManager", &SawTower::m_audioManager);
    r.Op("PlaySawHitSound", &SawTower::PlaySawHitSound);
}

}  // namespace barnhold
