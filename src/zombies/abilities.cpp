/*
 * Runs two timed zombie abilities, one that farts and sometimes drops a pickup, one that heals
 * tagged objects around it. Both add the frame time to a timer in OnFrame and act when it reaches
 * its limit: the farter draws a new random limit for each round, the healer uses a fixed interval.
 * The farter also listens to its health's death event, so its first frame must subscribe and its
 * destruction must unsubscribe.
 */
#include "zombies/abilities.h"

#include "audio/audio_manager.h"
#include "combat/health.h"
#include "economy/collectables.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/render/gizmos.h"
#include "platform/render/particles.h"
#include "platform/tween/tween.h"
#include "session/game.h"

#include <algorithm>

namespace barnhold {

using namespace bh;

// ---- EnemyFartAndPoop ----

void EnemyFartAndPoop::OnFirstFrame() {
    if (!m_audioManager) m_audioManager = AudioManager::Instance();
    // Without this draw the limit would still be 0 and the first fart would come almost at once.
    targetCooldown = Random::Range(minCooldown, maxCooldown);
    if (JUHealth* h = health.Get()) {
        h->OnDeath.AddListener([this] { SetEnabled(false); }, this);
        // Remembers the health actually subscribed to, so OnDestroyed removes the listener from
        // that one even if the public `health` field is changed later.
        subscribedTo_ = h;
    } else {
        Log::Warning("EnemyFartAndPoop \"{}\": no health; it farts on after death", name());
    }
}

void EnemyFartAndPoop::OnDestroyed() {
    if (JUHealth* h = subscribedTo_.Get()) h->OnDeath.RemoveListenerKey(this);
}

void EnemyFartAndPoop::OnFrame() {
    timer += Time::deltaTime();
    if (timer > targetCooldown) Fart();
}

Vec3 EnemyFartAndPoop::FartPosition() const {
    if (ParticleSystem* fx = _fartParticle.Get()) return fx->transform().position();
    return transform().position();
}

void EnemyFartAndPoop::Fart() {
    // Resetting here rather than in OnFrame means a Fart called from elsewhere also restarts the
    // wait.
    timer = 0;
    targetCooldown = Random::Range(minCooldown, maxCooldown);
    const int roll = Random::Range(0, kPoopOdds);
    if (ParticleSystem* fx = _fartParticle.Get()) fx->Play();
    const auto ground = world().Service<PhysicsWorld>().CastRay(FartPosition(), Vec3(0, -1, 0), kUnlimited,
                                                                groundLayer, TriggerPolicy::Ignore);
    // The pickup appears at the zombie's root but slides to the point below the fart effect, so it
    // also moves sideways when the two are apart.
    if (roll == 0 && ground) {
        Game* game = Game::Instance();
        if (CollectablesSpawner* spawner = game ? game->collectableSpawner.Get() : nullptr)
            if (Transform* poop = spawner->Spawn(_poopPool, transform().position()))
                Tweens(world()).MoveTo(*poop, ground->point, kPoopDropTime);
    }
    if (AudioSource* source = _audioSource.Get())
        if (AudioManager* audio = m_audioManager.Get()) audio->PlaySoundExternal(source, true, true, false, _fartSounds);
}

BH_REGISTER_COMPONENT(EnemyFartAndPoop, "EnemyFartAndPoop") {
    r.Field("health", &EnemyFartAndPoop::health);
    r.Field("_fartParticle", &EnemyFartAndPoop::_fartParticle);
    r.Field("_audioSource", &EnemyFartAndPoop::_audioSource);
    r.Field("_fartSounds", &EnemyFartAndPoop::_fartSounds);
    r.Field("_poopPool", &EnemyFartAndPoop::_poopPool);
    r.Field("minCooldown", &EnemyFartAndPoop::minCooldown);
    r.Field("maxCooldown", &EnemyFartAndPoop::maxCooldown);
    r.Field("groundLayer", &EnemyFartAndPoop::groundLayer);
    r.Field("m_audioManager", &EnemyFartAndPoop::m_audioManager);
    r.Field("timer", &EnemyFartAndPoop::timer);
    r.Field("targetCooldown", &EnemyFartAndPoop::targetCooldown);
    r.Op("Fart", &EnemyFartAndPoop::Fart);
}

// ---- EnemyHealer ----

void EnemyHealer::OnFrame() {
    healTimer += Time::deltaTime();
    if (healTimer >= healInterval) {
        HealNearbyZombies();
        // Time past the interval is dropped, not carried over, so a long frame gives one heal at
        // most.
        healTimer = 0;
    }
}

void EnemyHealer::HealNearbyZombies() {
    const Vec3 center = transform().position();
    for (JUHealth* h : world().FindAll<JUHealth>()) {
        // Skipping full health also keeps the heal text from showing over unhurt zombies.
        if (h->IsDead || !h->CompareTag(enemyTag) || h->Health >= h->MaxHealth) continue;
        if (Distance(h->transform().position(), center) > healRadius) continue;
        // With healAmount 10 and a maximum of 100, health 95 becomes 100, while the text below
        // still gets 10.
        h->Health = std::min(h->Health + healAmount, h->MaxHealth);
        h->HealText(healAmount);
    }
}

void EnemyHealer::OnDrawGizmosSelected() {
    Gizmos::SetColor(Color(0, 0, 1, 1));
    Gizmos::WireSphere(transform().position(), healRadius);
}

BH_REGISTER_COMPONENT(EnemyHealer, "EnemyHealer") {
    r.Field("healRadius", &EnemyHealer::healRadius);
    r.Field("healAmount", &EnemyHealer::healAmount);
    r.Field("healInterval", &EnemyHealer::healInterval);
    r.Field("enemyTag", &EnemyHealer::enemyTag);
    // A starting value counts toward the first interval: 1.5 of 2 seconds leaves half a second.
    r.Field("healTimer", &EnemyHealer::healTimer);
    r.Op("HealNearbyZombies", &EnemyHealer::HealNearbyZombies);
}

}  // namespace barnhold
