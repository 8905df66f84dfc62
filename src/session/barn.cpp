/*
 * Turns the barn's health into what the player sees and hears. On the first frame the barn
 * collects its walls and pigs, computes health thresholds and subscribes to its JUHealth; from
 * then on damage drives UpdateBarnVisuals() and death drives BarnDestroyed(), which ends the level
 * through Game. Hit areas work the other way round: each listens to its own health, forwards the
 * damage to the barn's health and is brought down when the barn falls. The callbacks capture raw
 * pointers, so both classes unsubscribe when they are destroyed.
 */
#include "session/barn.h"

#include "audio/audio_manager.h"
#include "combat/health.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/render/particles.h"
#include "session/game.h"
#include "session/level_controller.h"

using namespace bh;

namespace barnhold {

namespace {
// Seconds a spawned puff lives before the delayed Destroy() in SpawnPuff() removes it.
constexpr float kPuffLifetime = 2;
}

void BarnPig::Kill() {
    if (Animator* a = animator.Get())
        a->SetTrigger("Death");
    else
        Log::Warning("BarnPig '{}': no animator; it cannot play its death", entity().name());
}

// The order matters: lists first, then the thresholds built from them, then one update to draw the
// starting state, and only then the damage subscription. A tutorial barn skips all that and only
// puffs on each hit, but its death is still reported.
void Barn::OnFirstFrame() {
    if (!m_audioManager) m_audioManager = AudioManager::Instance();
    JUHealth* h = health.Get();
    if (!h) {
        Log::Warning("Barn: no health; the barn shows no damage and cannot fall");
        return;
    }
    // Remembers the health that was really subscribed to, so Unsubscribe() finds the right one
    // even if the public `health` field is changed later. OnFrame() also uses it as the sign that
    // set-up succeeded.
    subscribed_ = h;
    if (isTutorial) {
        h->onDamage.Subscribe([this] { ParticlesOnHit(); }, this);
    } else {
        // A list found in the scene replaces the one set on the barn; without such an object the
        // barn's own list stays.
        if (auto* walls = world().FindFirst<BarnDestroyAObArray>()) barnWalls = walls->barnWalls;
        if (auto* container = world().FindFirst<BarnPigsContainer>()) pigs = container->pigs;

        const float maxHealth = h->MaxHealth;
        if (destroySoundCount > kMaxDestroySounds) {
            Log::Warning("Barn on \"{}\": destroySoundCount {} is above the cap of {}; {} sounds are used",
                         entity().name(), destroySoundCount, kMaxDestroySounds, kMaxDestroySounds);
            destroySoundCount = kMaxDestroySounds;
        }
        destroySoundTresholds.clear();
        // With 4 sounds and a maximum of 100 the thresholds are 75, 50, 25 and 0, so the last
        // sound belongs to the fall itself.
        for (int i = 0; i < destroySoundCount; ++i)
            destroySoundTresholds.push_back((1.0f - static_cast<float>(i + 1) / static_cast<float>(destroySoundCount)) * maxHealth);
        pigDeathThresholds.clear();
        const int n = static_cast<int>(pigs.size());
        // Dividing by n + 1 keeps the last pig's threshold above zero. Three pigs and a maximum of
        // 100 give 75, 50 and 25.
        for (int i = 0; i < n; ++i)
            pigDeathThresholds.push_back(maxHealth * static_cast<float>(n - i) / static_cast<float>(n + 1));

        UpdateBarnVisuals();
        h->onDamage.Subscribe([this] { UpdateBarnVisuals(); }, this);
        pereodicSoundCD = Random::CosmeticRange(minPigGruntCooldown, maxPigGruntCooldown);
    }
    h->OnDeath.AddListener([this] { BarnDestroyed(); }, this);
}

void Barn::UpdateBarnVisuals() {
    JUHealth* h = health.Get();
    if (!h) return;
    const float f = h->MaxHealth > 0 ? h->Health / h->MaxHealth : 0.0f;

    const size_t wallCount = barnWalls.size();
    for (size_t i = 0; i < wallCount; ++i) {
        Entity* wall = barnWalls[i].Get();
        if (!wall) continue;
        const bool wasActive = wall->activeSelf();
        // Walls go from the end of the list to the front. With four walls and f = 0.6, the first
        // two (0.25 and 0.5) stay and the last two (0.75 and 1) are hidden.
        const bool show = f >= static_cast<float>(i + 1) / static_cast<float>(wallCount);
        wall->SetActive(show);
        // The puff belongs to the change from shown to hidden, so later updates do not repeat it
        // for a wall that is already gone.
        if (wasActive && !show && DestructionParticle) {
            Transform* point = wall->transform().Find("ParticleSpawnPoint");
            SpawnPuff(point ? point->position() : wall->transform().position());
        }
    }

    // Debris works in the opposite direction to the walls: with four pieces and f = 0.5, the
    // pieces at indices 1 to 3 are active.
    const size_t debrisCount = barnDebris.size();
    for (size_t j = 0; j < debrisCount; ++j)
        if (Entity* piece = barnDebris[j].Get()) piece->SetActive(f <= static_cast<float>(j + 1) / static_cast<float>(debrisCount));

    // An `if` rather than a loop: with thresholds 75, 50 and 25, a blow from 100 to 40 kills only
    // the first pig, and the second dies at the next update.
    if (currentPigIndex < static_cast<int>(pigDeathThresholds.size()) &&
        h->Health <= pigDeathThresholds[static_cast<size_t>(currentPigIndex)]) {
        KillPig(currentPigIndex);
        ++currentPigIndex;
    }

    if (currentSoundIndex < static_cast<int>(destroySoundTresholds.size()) &&
        h->Health <= destroySoundTresholds[static_cast<size_t>(currentSoundIndex)]) {
        AudioManager* audio = m_audioManager.Get();
        if (AudioSource* source = audioSource.Get(); source && audio)
            audio->PlaySoundExternal(source, true, true, false, destructionSounds);
        // The index moves on even when no source or sound service was there, so a missed sound is
        // not made up later.
        ++currentSoundIndex;
    }
}

void Barn::ParticlesOnHit() {
    if (DestructionParticle) SpawnPuff(transform().position());
}

void Barn::SpawnPuff(const Vec3& position) {
    ParticleSystem* particle = DestructionParticle.Get();
    if (!particle) return;
    if (Entity* copy = world().Instantiate(particle->entity(), position, Quat(1, 0, 0, 0)))
        world().Destroy(*copy, kPuffLifetime);
}

// Also registered as an op, so the index is checked here. It does not move currentPigIndex; the
// caller does that.
void Barn::KillPig(int index) {
    if (index < 0 || index >= static_cast<int>(pigs.size())) return;
    if (BarnPig* pig = pigs[static_cast<size_t>(index)].Get()) pig->Kill();
}

void Barn::BarnDestroyed() {
    if (Game* game = Game::Instance())
        game->Defeat();
    else
        Log::Warning("Barn: the barn fell with no level session; nobody loses");
}

void Barn::OnFrame() {
    if (isTutorial || !subscribed_) return;
    // Grunts need at least two pigs left. Of three pigs, one death still passes (3 < 3 is false),
    // while two deaths stop the sound (3 < 4).
    if (static_cast<int>(pigs.size()) < currentPigIndex + 2) return;
    timer += world().time().deltaTime;
    if (timer > pereodicSoundCD) {
        timer = 0;
        pereodicSoundCD = Random::CosmeticRange(minPigGruntCooldown, maxPigGruntCooldown);
        if (AudioManager* audio = m_audioManager.Get())
            audio->PlaySoundExternal(audioSource.Get(), false, false, false, pigGruntSound);
    }
}

// The lambdas were added with `this` as their key, which is how they are found again. Left in
// place, they would call into a destroyed barn.
void Barn::Unsubscribe() {
    if (JUHealth* h = subscribed_.Get()) {
        h->onDamage.UnsubscribeKey(this);
        h->OnDeath.RemoveListenerKey(this);
    }
    subscribed_.Reset();
}

void Barn::OnDestroyed() { Unsubscribe(); }

void BarnHitArea::OnCreate() {
    JUHealth* own = GetComponent<JUHealth>();
    hitAreaHealth = own;
    if (!own) {
        Log::Warning("BarnHitArea '{}': no health on its object; it passes nothing to the barn", entity().name());
        return;
    }
    own->onBarnDamageTaken.Subscribe([this](float damage, Vec3 at) { OnDamageTaken(damage, at); }, this);
}

// Runs later than OnCreate() because the barn's health is reached through Game::Instance(), which
// Game sets in its own OnCreate().
void BarnHitArea::OnFirstFrame() {
    Game* game = Game::Instance();
    LevelController* registry = game ? game->LevelController.Get() : nullptr;
    barnGlobalHealth = registry ? registry->DestroyTarget.Get() : nullptr;
    JUHealth* barn = barnGlobalHealth.Get();
    if (!barn) {
        Log::Warning("BarnHitArea '{}': no barn health to pass blows to", entity().name());
        return;
    }
    barn->OnDeath.AddListener([this] { OnBarnDestroy(); }, this);
}

void BarnHitArea::OnDamageTaken(float damage, Vec3 hitPosition) {
    // A hit area wired as the barn's own health would feed itself without end.
    if (barnGlobalHealth.Get() == hitAreaHealth.Get() && hitAreaHealth) return;
    JUHealth::DoDamage(barnGlobalHealth.Get(), damage, hitPosition);
}

// Health is set directly instead of through DoDamage(), and CheckHealthState() is then called by
// hand so that the new value is acted on.
void BarnHitArea::OnBarnDestroy() {
    JUHealth* own = hitAreaHealth.Get();
    if (!own) return;
    own->Health = 0;
    own->CheckHealthState();
}

// Two subscriptions on two different objects, either of which may already be gone, hence the
// separate checks.
void BarnHitArea::OnDestroyed() {
    if (JUHealth* own = hitAreaHealth.Get()) own->onBarnDamageTaken.UnsubscribeKey(this);
    if (JUHealth* barn = barnGlobalHealth.Get()) barn->OnDeath.RemoveListenerKey(this);
}

BH_REGISTER_COMPONENT(BarnPig, "BarnPig") {
    r.Field("animator", &BarnPig::animator);
    r.Op("Kill", &BarnPig::Kill);
}

BH_REGISTER_COMPONENT(BarnPigsContainer, "BarnPigsContainer") { r.Field("pigs", &BarnPigsContainer::pigs); }

BH_REGISTER_COMPONENT(BarnDestroyAObArray, "BarnDestroyAObArray") { r.Field("barnWalls", &BarnDestroyAObArray::barnWalls); }

BH_REGISTER_COMPONENT(Barn, "Barn") {
    r.Field("health", &Barn::health);
    r.Field("barnWalls", &Barn::barnWalls);
    r.Field("barnDebris", &Barn::barnDebris);
    r.Field("pigs", &Barn::pigs);
    r.Field("isTutorial", &Barn::isTutorial);
    r.Field("DestructionParticle", &Barn::DestructionParticle);
    r.Field("destructionSounds", &Barn::destructionSounds);
    r.Field("audioSource", &Barn::audioSource);
    r.Field("destroySoundCount", &Barn::destroySoundCount);
    r.Field("m_audioManager", &Barn::m_audioManager);
    r.Field("pigDeathThresholds", &Barn::pigDeathThresholds);
    r.Field("destroySoundTresholds", &Barn::destroySoundTresholds);
    r.Field("currentPigIndex", &Barn::currentPigIndex);
    r.Field("currentSoundIndex", &Barn::currentSoundIndex);
    r.Field("minPigGruntCooldown", &Barn::minPigGruntCooldown);
    r.Field("maxPigGruntCooldown", &Barn::maxPigGruntCooldown);
    r.Field("pereodicSoundCD", &Barn::pereodicSoundCD);
    r.Field("timer", &Barn::timer);
    r.Field("pigGruntSound", &Barn::pigGruntSound);
    r.Op("UpdateBarnVisuals", &Barn::UpdateBarnVisuals);
    r.Op("ParticlesOnHit", &Barn::ParticlesOnHit);
    r.Op("KillPig", &Barn::KillPig);
    r.Op("BarnDestroyed", &Barn::BarnDestroyed);
}

BH_REGISTER_COMPONENT(BarnHitArea, "BarnHitArea") {
    r.Field("hitAreaHealth", &BarnHitArea::hitAreaHealth);
    r.Field("barnGlobalHealth", &BarnHitArea::barnGlobalHealth);
    r.Op("OnBarnDestroy", &BarnHitArea::OnBarnDestroy);
}

}  // namespace barnhold
