/*
 * Runs a zombie's attack on two clocks. DetectTarget works on the slow one and leaves its choice
 * in `_target`; OnFrame reads that handle every frame, measures the reach and advances the attack
 * cycle. For an ordinary zombie the cycle only triggers the animation, and Attack, called
 * separately, hurts whatever `_target` holds at that moment. A mini zombie deals its damage in
 * MiniZombieExplode instead. OnFirstFrame supplies the player and barn that the choices draw on.
 */
#include "zombies/enemy_attacker.h"

#include "audio/emitters.h"
#include "building/traps.h"
#include "combat/health.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "player/player.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"
#include "zombies/enemy_config.h"

#include <cmath>

using namespace bh;

namespace barnhold {

namespace {

constexpr float kPlayerMeshReach = 0.1f;
// Added to attackDistance when the blow lands, so a target that drifts a little during the swing
// is still hit: with a reach of 1.2 the swing starts below 1.2 and the blow lands up to 1.4.
constexpr float kBlowSlack = 0.2f;
constexpr float kBlastRadius = 2.0f;
constexpr float kSelfDestruct = 2000.0f;

bool Alive(const JUHealth* h) { return h && !h->IsDead; }

}  // namespace

void EnemyAttacker::OnCreate() {
    if (!unit) unit = GetComponent<Enemy>();
}

void EnemyAttacker::OnFirstFrame() {
    if (LevelController* level = LevelController::Current()) {
        player = level->Player;
        barn = level->GetDestination();
    } else {
        Log::Warning("EnemyAttacker \"{}\": no level controller; no player and no barn to go for", name());
    }
    enemySounds = GetComponent<EnemySounds>();
    // Gives the zombie something to go for until DetectTarget first runs.
    _target = barn;
    agent = GetComponent<NavAgent>();
}

void EnemyAttacker::ApplyConfig(const std::shared_ptr<EnemyConfig>& config) {
    if (!config) return;
    attackTime = config->attackPauseTime;
    attackDamagePlayer = config->playerAttack;
    attackDamageDestination = config->barnAttack;
}

// Null when either the player or its health is gone, so callers must test their own pointer before
// comparing it with this result: null would equal null.
JUHealth* EnemyAttacker::PlayerHealth() const {
    const Player* p = player.Get();
    return p ? p->health.Get() : nullptr;
}

void EnemyAttacker::DetectTarget() {
    const Vec3 here = transform().position();
    JUHealth* playerHealth = PlayerHealth();
    // `near` can be true only with a resolved player, which is what allows the unchecked
    // `player->` here and in the mesh query below.
    const bool near = playerHealth && !playerHealth->IsDead &&
                      glm::distance(player->transform().position(), here) < detectDistance;
    JUHealth* liveBarricade = BarricadeTrap::IsTarget(barricade.Get()) ? barricade.Get() : nullptr;
    JUHealth* liveBarn = Alive(barn.Get()) ? barn.Get() : nullptr;

    // Tested first, so this rule also governs a zombie that is both hunter and mini; the barricade
    // is not considered. With neither a near player nor a live barn `_target` keeps its earlier
    // value, whereas the ordinary rules clear it.
    if (isHunter) {
        if (near)
            _target = playerHealth;
        else if (liveBarn)
            _target = liveBarn;
        return;
    }
    if (miniZombie) {
        if (liveBarricade)
            _target = liveBarricade;
        else if (liveBarn)
            _target = liveBarn;
        return;
    }
    bool onMesh = false;
    if (near) {
        const NavAgent* a = agent.Get();
        // For an ordinary zombie a near player counts only if there is navigation mesh within 0.1
        // of them in the areas this agent may use; otherwise the choice falls through to the
        // barricade, then the barn.
        onMesh = NavQuery::NearestPoint(player->transform().position(), kPlayerMeshReach,
                                         a ? a->areaMask : kAllNavAreas)
                     .has_value();
    }
    if (near && onMesh)
        _target = playerHealth;
    else if (liveBarricade)
        _target = liveBarricade;
    else if (liveBarn)
        _target = liveBarn;
    else
        _target = nullptr;
}

void EnemyAttacker::OnFrame() {
    detectTimer -= Time::deltaTime();
    if (detectTimer <= 0) {
        detectTimer = detectInterval;
        DetectTarget();
    }

    JUHealth* target = _target.Get();
    const Vec3 here = transform().position();
    if (target && glm::distance(target->transform().position(), here) < attackDistance) {
        isAttacking = true;
        const Vec3 t = target->transform().position();
        // Height is dropped so that the zombie turns without tilting. A target straight above or
        // below leaves a vector with no usable direction, so the turn is skipped under 0.00001 of
        // horizontal distance.
        const Vec3 flat(t.x - here.x, 0.0f, t.z - here.z);
        if (glm::dot(flat, flat) > 1e-10f) transform().SetForward(flat);
        attackTimer += Time::deltaTime();
        if (!hasAttackedInCycle) {
            if (Enemy* u = unit.Get()) {
                if (Animator* anim = u->animator()) {
                    anim->SetInt("Attack_ID", 1);
                    anim->SetTrigger("Attack");
                }
            }
            hasAttackedInCycle = true;
        }
        // With attackTime 4 the animation is triggered in the first frame within reach, the timer
        // passes 4 about four seconds later, and the cleared flag lets the next frame trigger
        // again. Leaving reach resets both, so a return starts a new attack at once.
        if (attackTimer > attackTime) {
            attackTimer = 0;
            hasAttackedInCycle = false;
        }
        // A flying zombie is immortal: blown up mid-flight it would live on.
        const Enemy* self = unit.Get();
        if (miniZombie && !hasExploded && !(self && self->isFlying)) {
            MiniZombieExplode();
            hasExploded = true;
        }
    } else {
        isAttacking = false;
        attackTimer = 0;
        hasAttackedInCycle = false;
    }
}

void EnemyAttacker::Attack() {
    if (miniZombie) return;
    if (EnemySounds* s = enemySounds.Get()) s->PlayAttackSounds();
    JUHealth* target = _target.Get();
    if (!target) return;
    if (glm::distance(target->transform().position(), transform().position()) > attackDistance + kBlowSlack) return;
    const float damage = target == PlayerHealth() ? attackDamagePlayer : attackDamageDestination;
    target->DoDamage(damage, Vec3(0.0f));
}

void EnemyAttacker::MiniZombieExplode() {
    if (EnemySounds* s = enemySounds.Get()) s->PlayAttackSounds();
    const Vec3 here = transform().position();
    if (miniZombieExplosion) {
        if (ObjectPool* pool = miniZombieExplosion.Get(world())) pool->Take(here);
    }
    JUHealth* playerHealth = PlayerHealth();
    JUHealth* target = _target.Get();
    // Settled once for the whole blast: the damage amount follows what the zombie was going for,
    // not whose collider is hit.
    const bool atPlayer = target && target == playerHealth;
    for (Collider* c : Physics::CollidersInSphere(here, kBlastRadius)) {
        Entity& e = c->entity();
        if (e.CompareTag("Enemy")) continue;
        JUHealth* h = e.GetComponent<JUHealth>();
        if (!h) continue;
        // `h` is non-null here, so an absent player, barn or barricade matches nothing. The
        // zombie's own health fails this test too and is dealt with after the loop.
        if (h != playerHealth && h != barn.Get() && h != barricade.Get()) continue;
        float damage = attackDamageDestination;
        if (atPlayer) {
            if (isHunter)
                if (PlayerCollector* collector = target->GetComponent<PlayerCollector>()) collector->PoopSlowDown();
            damage = attackDamagePlayer;
        }
        h->DoDamage(damage, Vec3(0.0f));
    }
    if (JUHealth* own = GetComponent<JUHealth>()) own->DoDamage(kSelfDestruct, Vec3(0.0f));
}

BH_REGISTER_COMPONENT(EnemyAttacker, "EnemyAttacker") {
    r.Field("player", &EnemyAttacker::player);
    r.Field("_target", &EnemyAttacker::_target);
    r.Field("barn", &EnemyAttacker::barn);
    r.Field("barricade", &EnemyAttacker::barricade);
    r.Field("agent", &EnemyAttacker::agent);
    r.Field("unit", &EnemyAttacker::unit);
    r.Field("miniZombie", &EnemyAttacker::miniZombie);
    r.Field("miniZombieExplosion", &EnemyAttacker::miniZombieExplosion);
    r.Field("detectDistance", &EnemyAttacker::detectDistance);
    r.Field("attackDistance", &EnemyAttacker::attackDistance);
    r.Field("attackTime", &EnemyAttacker::attackTime);
    r.Field("isHunter", &EnemyAttacker::isHunter);
    r.Field("attackDamagePlayer", &EnemyAttacker::attackDamagePlayer);
    r.Field("attackDamageDestination", &EnemyAttacker::attackDamageDestination);
    r.Field("attackTimer", &EnemyAttacker::attackTimer);
    r.Field("enemySounds", &EnemyAttacker::enemySounds);
    r.Field("isAttacking", &EnemyAttacker::isAttacking);
    r.Field("detectTimer", &EnemyAttacker::detectTimer);
    r.Field("detectInterval", &EnemyAttacker::detectInterval);
    r.Field("hasExploded", &EnemyAttacker::hasExploded);
    r.Field("hasAttackedInCycle", &EnemyAttacker::hasAttackedInCycle);
    r.Op("Attack", &EnemyAttacker::Attack);
    r.Op("DetectTarget", &EnemyAttacker::DetectTarget);
    r.Op("MiniZombieExplode", &EnemyAttacker::MiniZombieExplode);
}

}  // namespace barnhold
