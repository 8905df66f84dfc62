/*
 * Turns trigger contacts, part deaths and the wave-end call into effects on zombies or on the trap
 * itself. The spike trap only collects zombies on contact and leaves the hurting to a repeating
 * timer, while the spring trap answers a contact with a delayed routine under a per-wave budget.
 * The barricade reacts to the death events of its parts, and the puddle acts within the contact
 * itself. References left unset are looked up in the first-frame or creation hooks, before
 * contacts and strikes use them. The blocks at the end bind fields and operations to their string
 * names.
 */
#include "building/traps.h"

#include "audio/audio_manager.h"
#include "building/building.h"
#include "combat/health.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/animation/animation_player.h"
#include "platform/animation/animator.h"
#include "platform/assets/instantiate.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "platform/render/particles.h"
#include "zombies/enemy.h"

#include <algorithm>
#include <cmath>

using namespace bh;

namespace barnhold {

namespace {

constexpr float kFallbackReload = 1.0f;
constexpr float kSpringDelay = 0.4f;

// A zombie without a health component counts as not alive, so callers may dereference `health`
// once this returns true.
bool Alive(const Enemy& enemy) {
    const JUHealth* health = enemy.health.Get();
    return health && !health->IsDead;
}

Enemy* EnemyOf(Collider& other) { return other.entity().GetComponent<Enemy>(); }

// The trap's placement record: the field, or the one on the trap's root when the trap
// component sits on the trigger's own entity below it.
PlacedObject* FindPlacedObject(Component& trap) {
    return trap.GetComponentInParent<PlacedObject>(true);
}

}  // namespace

// ---- Spike trap ----

void SpikeTrap::OnFirstFrame() {
    if (!m_audioSource) {
        AudioSource* source = GetComponent<AudioSource>();
        m_audioSource = source ? source : &entity().AddComponent<AudioSource>();
    }
    if (!m_audioManager) m_audioManager = AudioManager::Instance();
    // Has to come before the damage lookup below, which reads the shop item through this record.
    if (!placedObject) placedObject = FindPlacedObject(*this);

    float rate = reloadTime;
    // Written as a negated comparison so that NaN lands here too, since NaN > 0 is false; infinity
    // needs the second test.
    if (!(rate > 0) || !std::isfinite(rate)) {
        Log::Warning("SpikeTrap \"{}\": reloadTime is not above 0; strikes every {} s", entity().name(),
                     kFallbackReload);
        rate = kFallbackReload;
    }
    // The first strike waits a full period: with a rate of 0.5 strikes fall at 0.5, 1.0 and 1.5 s.
    // The period is fixed here, so a later change to `reloadTime` does not alter it.
    CallRepeating("Attack", rate, rate, [this] { Attack(); });

    const PlacedObject* placed = placedObject.Get();
    const ShopItemConfig* item = placed ? placed->config.get() : nullptr;
    // A trap with no placement record or no shop item also keeps the `damage` field as set.
    if (!item || item->baseDamage == 0) return;
    damage = UpgradeManager::SessionUpgradedDamage(item->baseDamage, item->title);
}

void SpikeTrap::OnTriggerEnter(Collider& other) {
    Enemy* enemy = EnemyOf(other);
    if (!enemy) return;
    // Listing a zombie once keeps a repeated enter event from doubling its damage per strike.
    if (std::none_of(enemies.begin(), enemies.end(), [&](const Handle<Enemy>& h) { return h.Get() == enemy; }))
        enemies.emplace_back(enemy);
}

void SpikeTrap::OnTriggerExit(Collider& other) {
    Enemy* enemy = EnemyOf(other);
    if (!enemy) return;
    // Handles that no longer resolve do not match here; `Attack` drops those.
    std::erase_if(enemies, [&](const Handle<Enemy>& h) { return h.Get() == enemy; });
}

void SpikeTrap::Attack() {
    // A sold trap keeps its schedule while it waits in the scene; it must not hurt, and
    // what it saw before the sale is stale.
    if (!entity().activeInHierarchy()) {
        enemies.clear();
        return;
    }
    if (Animator* a = animator.Get()) a->SetTrigger("Attack");
    // Walks backwards so that an erase shifts only entries already handled. With three entries and
    // a dead one at index 1, 2 is struck, 1 is erased, and 0 is still next. The test runs before
    // the decrement, so an empty list never enters the loop.
    for (size_t i = enemies.size(); i-- > 0;) {
        Enemy* enemy = enemies[i].Get();
        if (!enemy || enemy->IsPendingRemoval() || !enemy->entity().activeInHierarchy() || !Alive(*enemy)) {
            enemies.erase(enemies.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        enemy->health->DoDamage(damage, Vec3(0, 0, 0));
        // One particle system serves all hits, moved to each struck zombie in turn.
        if (ParticleSystem* blood = _zombieBlood.Get()) {
            blood->entity().SetActive(true);
            blood->transform().SetPosition(enemy->transform().position());
            blood->Play();
        }
    }
    AudioSource* source = m_audioSource.Get();
    AudioManager* audio = m_audioManager.Get();
    // After the pruning, a non-empty list means somebody was struck, so the sound is requested
    // once per strike and not once per zombie.
    if (!enemies.empty() && source && audio) audio->PlaySoundExternal(source, true, true, false, attackSound);
}

// ---- Spring trap ----

void SpringTrap::OnCreate() {
    if (!audioSourse) audioSourse = GetComponent<AudioSource>();
    if (!anim) anim = GetComponent<AnimationPlayer>();
    // The flag is a registered field; a stored true would make the trap ignore every contact.
    isLaunching = false;
}

void SpringTrap::OnEnabled() {
    // `subscribed_` pairs each add with one remove, so the wave end is not delivered twice.
    if (subscribed_) return;
    Game::AddWaveEndListener(*this);
    subscribed_ = true;
}

void SpringTrap::OnDisabled() {
    if (!subscribed_) return;
    Game::RemoveWaveEndListener(*this);
    subscribed_ = false;
}

void SpringTrap::OnWaveEnded() {
    workCount = 0;
    for (const Handle<Entity>& h : indicators)
        if (Entity* e = h.Get()) e->SetActive(true);
}

void SpringTrap::OnTriggerEnter(Collider& other) {
    if (isLaunching) return;
    Enemy* enemy = EnemyOf(other);
    if (!enemy) return;
    GetEnemy = enemy;
    // A zombie that cannot fly or is dead costs no charge. The count test also keeps the indicator
    // index below in range.
    if (!enemy->isAbleToFly || !Alive(*enemy) || workCount >= maxWorkCount) return;
    // Lights are switched off only when there is exactly one per charge: with three, the throws
    // darken 0, 1 and 2, and a fourth contact is turned away above.
    if (static_cast<int>(indicators.size()) == maxWorkCount)
        if (Entity* light = indicators[static_cast<size_t>(workCount)].Get()) light->SetActive(false);
    workCount += 1;
    isLaunching = true;
    StartRoutine(LaunchRoutine());
}

Routine SpringTrap::LaunchRoutine() {
    co_await WaitSeconds{kSpringDelay};
    if (AudioSource* source = audioSourse.Get(); source && springSound) source->PlayOneShot(springSound);
    if (AnimationPlayer* player = anim.Get()) player->Play();
    // Looked up again because the zombie may have died or vanished during the wait; the charge
    // stays spent, and the trap still becomes ready again.
    if (Enemy* enemy = GetEnemy.Get(); enemy && enemy->isAbleToFly && Alive(*enemy))
        enemy->LaunchBack(arcHeight, flightSpeed);
    isLaunching = false;
}

// ---- Barricade ----

bool BarricadeTrap::IsTarget(const JUHealth* part) {
    if (!part || part->IsDead || part->IsPendingRemoval() || !part->entity().activeInHierarchy()) return false;
    const PlacedObject* placed = part->GetComponentInParent<PlacedObject>(true);
    // A part with no placement record above it is accepted.
    return !placed || (placed->isPlaced && !placed->isRemoving());
}

void BarricadeTrap::OnFirstFrame() {
    if (std::none_of(healthParts.begin(), healthParts.end(), [](const Handle<JUHealth>& h) { return h.Get(); }))
        Log::Warning("BarricadeTrap \"{}\": no healthParts; it never falls", entity().name());
    for (const Handle<JUHealth>& h : healthParts) {
        JUHealth* part = h.Get();
        if (!part) continue;
        // `this` is the key for later removal; the callback holds raw pointers, so it must be gone
        // before the trap is.
        part->OnDeath.AddListener([this, part] { OnPartDestroyed(part); }, this);
        listenedParts_.push_back(h);
    }
}

void BarricadeTrap::OnPartDestroyed(JUHealth*) {
    // Further parts may die during `destroyDelay`; without this check each would spawn particles
    // again.
    if (isDestroyed) return;
    isDestroyed = true;
    if (destroyParticles) Instantiate(world(), *destroyParticles, transform().position(), Quat(1, 0, 0, 0));
    world().Destroy(entity(), destroyDelay);
}

void BarricadeTrap::RemoveListeners() {
    // Uses the list of parts actually subscribed to, whatever `healthParts` holds by now; parts
    // already gone are skipped.
    for (const Handle<JUHealth>& h : listenedParts_)
        if (JUHealth* part = h.Get()) part->OnDeath.RemoveListenerKey(this);
    listenedParts_.clear();
}

void BarricadeTrap::OnDestroyed() { RemoveListeners(); }

// ---- Slime puddle ----

void Puddle_Snot::OnCreate() {
    if (!audioSourse) audioSourse = GetComponent<AudioSource>();
}

void Puddle_Snot::OnTriggerEnter(Collider& other) {
    Enemy* enemy = EnemyOf(other);
    if (!enemy) return;
    // The duration is handed over at entry, and there is no exit handler, so walking out does not
    // end the effect from here.
    enemy->SlowDownForSec(slowTime, slowEffect);
    if (AudioSource* source = audioSourse.Get(); source && slowDownSound) source->PlayOneShot(slowDownSound);
    if (ParticleSystem* fx = effect.Get()) fx->Play();
}

// ---- Registration ----

BH_REGISTER_COMPONENT(SpikeTrap, "SpikeTrap") {
    r.Field("animator", &SpikeTrap::animator);
    r.Field("reloadTime", &SpikeTrap::reloadTime);
    r.Field("damage", &SpikeTrap::damage);
    r.Field("placedObject", &SpikeTrap::placedObject);
    r.Field("enemies", &SpikeTrap::enemies);
    r.Field("_zombieBlood", &SpikeTrap::_zombieBlood);
    r.Field("attackSound", &SpikeTrap::attackSound);
    r.Field("m_audioSource", &SpikeTrap::m_audioSource);
    r.Field("m_audioManager", &SpikeTrap::m_audioManager);
    r.Op("Attack", &SpikeTrap::Attack);
}

BH_REGISTER_COMPONENT(SpringTrap, "SpringTrap") {
    r.Field("maxWorkCount", &SpringTrap::maxWorkCount);
    r.Field("indicators", &SpringTrap::indicators);
    r.Field("workCount", &SpringTrap::workCount);
    r.Field("arcHeight", &SpringTrap::arcHeight);
    r.Field("flightSpeed", &SpringTrap::flightSpeed);
    r.Field("GetEnemy", &SpringTrap::GetEnemy);
    r.Field("springSound", &SpringTrap::springSound);
    r.Field("audioSourse", &SpringTrap::audioSourse);
    r.Field("anim", &SpringTrap::anim);
    r.Field("isLaunching", &SpringTrap::isLaunching);
    r.Op("OnWaveEnded", &SpringTrap::OnWaveEnded);
}

BH_REGISTER_COMPONENT(BarricadeTrap, "BarricadeTrap") {
    r.Field("healthParts", &BarricadeTrap::healthParts);
    r.Field("destroyParticles", &BarricadeTrap::destroyParticles);
    r.Field("destroyDelay", &BarricadeTrap::destroyDelay);
    r.Field("isDestroyed", &BarricadeTrap::isDestroyed);
}

BH_REGISTER_COMPONENT(Puddle_Snot, "Puddle_Snot") {
    r.Field("slowDownSound", &Puddle_Snot::slowDownSound);
    r.Field("slowTime", &Puddle_Snot::slowTime);
    r.Field("slowEffect", &Puddle_Snot::slowEffect);
    r.Field("effect", &Puddle_Snot::effect);
    r.Field("audioSourse", &Puddle_Snot::audioSourse);
}

}  // namespace barnhold
