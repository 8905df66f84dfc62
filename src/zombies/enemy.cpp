/*
 * Drives one pooled zombie through its lives: configure, walk to a target, react to blows, die,
 * sink and go back to the pool. The first frame and OnSpawned both apply the config before the
 * reset, because the reset refills health from the maximum the config has set. OnFrame then steers
 * the agent toward the target held by the EnemyAttacker, while timed actions (barricade search,
 * dance, throw-back, boss attacks, death) run as routines beside it. Flags such as isDancing,
 * isFlying and isJumping join the two: an action raises one, and OnFrame stands back until it is
 * lowered. Die cancels a flight, leaves the level's list and starts AfterDeath, which ends with
 * the reset and the release.
 */
#include "zombies/enemy.h"

#include "audio/emitters.h"
#include "building/traps.h"
#include "combat/health.h"
#include "economy/collectables.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "platform/render/material.h"
#include "platform/render/particles.h"
#include "platform/render/renderers.h"
#include "platform/tween/tween.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "zombies/abilities.h"
#include "zombies/enemy_attacker.h"
#include "zombies/enemy_burning.h"
#include "zombies/enemy_damage_wave.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace bh;

namespace barnhold {

namespace {

constexpr float kBarricadeSearchDelay = 3.0f;
constexpr float kBarricadeMeshReach = 0.2f;
// Divides walkers from runners in OnFrame: below it a walk is drawn once, above it RunID is used,
// and at exactly this speed moveState stays as it is.
constexpr float kRunSpeed = 3.1f;
constexpr float kReleaseAfter = 6.5f;
constexpr float kDeathStep = 0.02f;
// Steps are at least kDeathStep apart, so the body sinks by at most about 0.25 units a second
// (0.005 / 0.02).
constexpr float kSinkPerStep = 0.005f;
constexpr float kFlashTime = 0.1f;
constexpr float kSpawnWindUp = 2.0f;
constexpr float kJumpWindUp = 1.5f;
constexpr float kLandingStill = 0.5f;
constexpr float kMinionSquashTime = 0.2f;
const Color kFlashColor{1, 0, 0, 1};

// These are bit positions, not masks: WarnOnce shifts 1 by the value, so kNoLevelConfig (4)
// becomes mask 16. A new entry needs its own position below 32.
enum WarnBits : int { kNoConfig = 0, kNoHealth, kNoRegistry, kNoCollectables, kNoLevelConfig, kNoSlowBase, kNoAgent, kBadFlight, kNoMinionPool, kNoRingPool, kNoRingDamage };

}  // namespace

void Enemy::WarnOnce(int bit, const char* what) {
    if (warned_.First(1u << bit)) Log::Warning("Enemy \"{}\": {}", name(), what);
}

Animator* Enemy::animator() const { return selfAnimator.Get(); }

ZombieType Enemy::type() const { return config ? config->type : ZombieType::average; }

// Fills the handles that are still empty, so a part assigned beforehand is kept. The scale is
// measured here, before a blow can start a bounce, and later bounces and resets return to it.
void Enemy::OnCreate() {
    if (!selfAnimator) selfAnimator = GetComponent<Animator>();
    if (!agent) agent = GetComponent<NavAgent>();
    if (!enemySound) enemySound = GetComponent<EnemySounds>();
    if (!health) health = GetComponent<JUHealth>();
    if (!attacker) attacker = GetComponent<EnemyAttacker>();
    // Off until the first frame, so the pool's placement moves the entity.
    if (NavAgent* a = agent.Get()) a->SetEnabled(false);
    originalScale = BounceTransform().localScale();
}

// ApplyConfig has to come before Init: the reset inside Init copies MaxHealth into Health and
// would otherwise fill the zombie with the maximum from before the config.
void Enemy::OnFirstFrame() {
    if (NavAgent* a = agent.Get(); a && a->isOnMesh()) a->halted = false;
    enemySounds = GetComponent<EnemySounds>();
    ApplyConfig(config);
    Init();
}

void Enemy::OnDestroyed() {
    if (LevelController* level = LevelController::Current()) level->ForgetEnemy(this);
    // Unsubscribes from the component that was really subscribed to, since the public health
    // handle may have been pointed elsewhere since. The listeners capture this, so leaving them
    // behind would let a later blow call into a destroyed object.
    if (JUHealth* h = subscribedTo_.Get()) {
        h->onDamage.UnsubscribeKey(this);
        h->OnDeath.RemoveListenerKey(this);
    }
}

// Copies the kind's numbers into the health, agent and attacker but does not store the kind:
// slow-downs and RestoreSpeed go on reading the config member. With a null kind the earlier values
// stay.
void Enemy::ApplyConfig(const std::shared_ptr<EnemyConfig>& kind) {
    if (!kind) {
        WarnOnce(kNoConfig, "no config to apply");
        return;
    }
    Game* game = Game::Instance();
    // The level is written into the shared config, so other zombies holding the same config see it
    // too. It must be set before health() is read below, as that result depends on the level.
    if (game && game->Config)
        kind->level = game->Config->LevelID;
    else if (warned_.First(1u << kNoLevelConfig)) {
        Log::Warning("Enemy \"{}\": no level configuration; health kept for level {}", name(), kind->level);
    }
    if (JUHealth* h = health.Get()) {
        h->Health = kind->health();
        h->MaxHealth = kind->health();
    } else {
        WarnOnce(kNoHealth, "no health to configure");
    }
    if (NavAgent* a = agent.Get()) a->speed = kind->speed;
    if (EnemyAttacker* at = attacker.Get()) at->ApplyConfig(kind);
}

void Enemy::Init() {
    if (Collider* root = GetComponent<Collider>()) root->SetEnabled(true);
    if (NavAgent* a = agent.Get()) a->SetEnabled(true);
    if (LevelController* level = LevelController::Current())
        level->AddEnemy(this);
    else
        WarnOnce(kNoRegistry, "no level controller to register with");
    // Once per object: the subscriptions outlive every reuse from the pool.
    if (!initialized_) {
        initialized_ = true;
        if (JUHealth* h = health.Get()) {
            h->onDamage.Subscribe([this] { OnDamage(); }, this);
            h->OnDeath.AddListener([this] { Die(); }, this);
            subscribedTo_ = h;
        } else {
            WarnOnce(kNoHealth, "no health; it can never die");
        }
    }
    // Has to run before the reset, which paints normalColorMainMat onto the renderers; in the
    // other order the materials' real colour would be overwritten before it was read.
    ReadNormalColor();
    ResetStateBeforeReliase(false);
}

// Takes the colour of the first renderer to stand for the whole body. If that renderer or its
// material is missing, the flag is still set and normalColorMainMat keeps the value it had.
void Enemy::ReadNormalColor() {
    // Once: read again later it could catch a flash half-way and bake red in.
    if (normalColorRead_ || SelfSMR.empty()) return;
    normalColorRead_ = true;
    SkinnedMeshRenderer* smr = SelfSMR.front().Get();
    if (!smr) return;
    if (MaterialRef m = smr->material()) normalColorMainMat = m->color();
}

void Enemy::SwitchColliders(bool on) {
    if (Collider* root = GetComponent<Collider>()) root->SetEnabled(on);
    for (Collider* c : GetComponentsInChildren<Collider>(true)) c->SetEnabled(on);
}

// Brings the zombie back to a fresh state; onDeathReset decides just whether it also joins the
// level's list. OnSpawned passes true, Init passes false because it has registered already, and
// AfterDeath passes false because a zombie on its way to the pool must stay off the list.
void Enemy::ResetStateBeforeReliase(bool onDeathReset) {
    if (onDeathReset) {
        if (LevelController* level = LevelController::Current())
            level->AddEnemy(this);
        else
            WarnOnce(kNoRegistry, "no level controller to register with");
    }
    if (JUHealth* h = health.Get()) {
        h->IsDead = false;
        h->Health = h->MaxHealth;
    }
    if (EnemySounds* s = enemySound.Get()) s->SetEnabled(true);
    if (EnemyFartAndPoop* fart = GetComponent<EnemyFartAndPoop>()) fart->SetEnabled(true);
    if (NavAgent* a = agent.Get()) {
        a->SetEnabled(true);
        a->halted = false;
        // Its own position as destination replaces the path left from the previous life, so the
        // zombie stands still until Patroling sets a goal.
        a->SetDestination(transform().position());
    }
    if (EnemyAttacker* at = attacker.Get()) {
        at->SetEnabled(true);
        at->hasExploded = false;
        at->isAttacking = false;
    }
    isDancing = false;
    danceStop_.Stop();
    // No flash, bounce or burn outlives the life it began in.
    TweenService& tweens = Tweens(world());
    // The address of normalColorMainMat serves as this zombie's key for its colour tweens; the
    // member itself is not tweened. They are killed before the colour is put back, or a running
    // one would tint the material again on its next update.
    tweens.KillTarget(&normalColorMainMat);
    if (bounceSequence) bounceSequence.Kill();
    BounceTransform().SetLocalScale(originalScale);
    for (const Handle<SkinnedMeshRenderer>& h : SelfSMR)
        if (SkinnedMeshRenderer* smr = h.Get())
            if (MaterialRef m = smr->material()) m->SetColor(normalColorMainMat);
    if (EnemyBurning* burning = GetComponent<EnemyBurning>()) burning->StopBurning();
    if (Animator* anim = animator()) {
        // A dance trigger that was set but not yet used up would otherwise start or stop a dance
        // in the next life.
        anim->ResetTrigger("StartDance");
        anim->ResetTrigger("StopDance");
        anim->Rebind();
        anim->SetInt("MoveID", 0);
        anim->SetBool("Move", false);
        anim->SetBool("Run", false);
    }
    searchingBarricade = false;
    SwitchColliders(true);
    // True means free to walk, so the first Patroling call with a target sets off at once;
    // moveState 0 makes OnFrame choose a walk again.
    pointReached = true;
    moveState = 0;
}

// Begins a life, for new and reused zombies alike. The config goes first so that the reset refills
// health to the maximum for the current level, and the barricade list is gathered afresh because
// it may date from an earlier life.
void Enemy::OnSpawned() {
    if (NavAgent* a = agent.Get()) {
        a->SetEnabled(true);
        a->halted = false;
    }
    ApplyConfig(config);
    ResetStateBeforeReliase(true);
    FindBarricades();
    const bool dead = health && health->IsDead;
    // One cycle per life: a timer left from an earlier life must not wake a second one.
    spawnCycle_.Stop();
    jumpCycle_.Stop();
    if (isFatBoss && !dead) spawnCycle_ = StartRoutine(SpawnAfterDelay(delaySpawn));
    if (isJumpBoss && !dead) jumpCycle_ = StartRoutine(JumpAfterDelay(delayJump));
}

void Enemy::OnFrame() {
    NavAgent* a = agent.Get();
    if (!a || !a->isOnMesh()) return;
    const bool dead = health && health->IsDead;
    // While one of these actions runs, the walk, the walk animation and the position record all
    // pause, so Patroling cannot release an agent that the action has halted or give it a new
    // goal.
    if (dead || isDancing || (isAbleToFly && isFlying) || (isFatBoss && isSpawningMinions) ||
        (isJumpBoss && isJumping))
        return;

    Patroling();

    // Zero means no walk chosen yet, so the draw happens once per life and the walk does not
    // change from frame to frame. A runner that is slowed below the limit keeps its RunID,
    // provided that is not zero.
    if (moveState == 0 && a->speed < kRunSpeed) {
        if (type() == ZombieType::boss && RunID != 0)
            moveState = RunID;
        else
            moveState = Random::Range(1, 10);
    } else if (a->speed > kRunSpeed) {
        moveState = RunID;
    }

    // Recording happens only past the mesh check above, so the stored points are places where the
    // agent stood on the mesh, fit to land on. With the defaults (1 s, 10 entries) the front entry
    // is about 9 to 10 s old once the list is full.
    if (isAbleToFly && !isFlying) {
        posRecordTimer += Time::deltaTime();
        if (posRecordTimer >= posRecordInterval) {
            // A loop rather than a single pop, so the list also shrinks when maxPositions is
            // lowered during play. With maxPositions at zero or below it empties the list and
            // nothing is added.
            while (!previousPositions.empty() && static_cast<int>(previousPositions.size()) >= maxPositions)
                previousPositions.pop_front();
            if (maxPositions > 0) previousPositions.push_back(transform().position());
            posRecordTimer = 0;
        }
    }

    if (Animator* anim = animator()) {
        static const AnimatorParamKey kMoveID("MoveID"), kMove("Move");
        anim->SetInt(kMoveID, moveState);
        anim->SetBool(kMove, pointReached);
    }
}

// Sends the agent toward the attacker's current target, or keeps it where it stands when there is
// none. The goal is renewed on each call while walking, so a moving target is followed.
void Enemy::Patroling() {
    NavAgent* a = agent.Get();
    if (!a) return;
    EnemyAttacker* at = attacker.Get();
    JUHealth* target = at ? at->_target.Get() : nullptr;
    if (!target) {
        a->SetDestination(transform().position());
        return;
    }
    if (pointReached) {
        a->SetDestination(GoalOf(*target));
        a->halted = false;
    } else {
        a->halted = true;
    }
    // Read by the branch above on the next call, so an attack that begins now halts the agent one
    // frame later. A non-null target can only have come through the attacker, hence no second null
    // check.
    pointReached = !at->isAttacking;
    // The flag keeps a single search waiting at a time; without it, every frame with a pending
    // plan would start another. Setting it after the start works because the routine waits before
    // it clears it.
    if (a->planPending() && !searchingBarricade) {
        StartRoutine(TryFindCloseBarricade());
        searchingBarricade = true;
    }
}

Routine Enemy::TryFindCloseBarricade() {
    co_await WaitSeconds{kBarricadeSearchDelay};
    NavAgent* a = agent.Get();
    // Asked again after the wait, so a plan that was merely slow, or a way that has opened
    // meanwhile, leaves the target alone.
    if (a && a->planPending()) {
        FindBarricades();
        JUHealth* found = FindClosestReachableObstacle(transform().position());
        if (EnemyAttacker* at = attacker.Get()) {
            // The result may be null. The target is then cleared, and Patroling holds the zombie
            // in place until the attacker has a target again.
            at->barricade = found;
            at->_target = found;
        }
    }
    searchingBarricade = false;
}

Vec3 Enemy::GoalOf(const JUHealth& target) const {
    // A standing obstacle's own position lies inside its cut: go to the cut's edge on
    // this zombie's side, where the blow reaches the obstacle's centre.
    if (const NavObstacle* obstacle = target.GetComponent<NavObstacle>(); obstacle && obstacle->isCarving())
        return obstacle->ReferencePoint(transform().position());
    return target.transform().position();
}

void Enemy::FindBarricades() {
    Barricades.clear();
    for (Entity* e : world().FindAllWithTag("Barricade")) Barricades.emplace_back(e);
}

// Picks the valid barricade with the shortest straight line from position. Reachable here means
// that its goal point lies within kBarricadeMeshReach of the mesh areas this agent may use; no
// path is computed. On equal distances the earlier entry wins, and null comes back when none
// qualifies.
JUHealth* Enemy::FindClosestReachableObstacle(const Vec3& position) {
    const NavAgent* a = agent.Get();
    const int mask = a ? a->areaMask : kAllNavAreas;
    float best = std::numeric_limits<float>::max();
    JUHealth* result = nullptr;
    for (const Handle<Entity>& h : Barricades) {
        Entity* e = h.Get();
        if (!e) continue;
        JUHealth* hp = e->GetComponent<JUHealth>();
        // Something tagged a barricade that cannot be hurt, or a preview or sold one, is no target.
        if (!BarricadeTrap::IsTarget(hp)) continue;
        // Tests the same point that Patroling will walk to, so a barricade is not rejected because
        // its centre lies in the hole it cuts in the mesh.
        auto hit = NavQuery::NearestPoint(GoalOf(*hp), kBarricadeMeshReach, mask);
        if (!hit) continue;
        const float d = glm::distance(hit->position, position);
        if (d < best) {
            best = d;
            result = hp;
        }
    }
    return result;
}

void Enemy::OnDamage() {
    TweenService& tweens = Tweens(world());
    for (const Handle<SkinnedMeshRenderer>& h : SelfSMR) {
        SkinnedMeshRenderer* smr = h.Get();
        if (!smr) continue;
        MaterialRef m = smr->material();
        if (!m) continue;
        // The tween starts from the present colour, so a blow during a fade continues from that
        // tint. When it ends, SetNormalColor fades back over another 0.1 s, making a full flash
        // about 0.2 s.
        tweens.ColorTo([m] { return m->color(); }, [m](const Color& c) { m->SetColor(c); }, kFlashColor, kFlashTime)
            .WithTarget(&normalColorMainMat)
            .BindTo(smr->entity())
            .WhenDone([this] { SetNormalColor(); });
    }
    DoBounce();
}

void Enemy::SetNormalColor() {
    TweenService& tweens = Tweens(world());
    for (const Handle<SkinnedMeshRenderer>& h : SelfSMR) {
        SkinnedMeshRenderer* smr = h.Get();
        if (!smr) continue;
        MaterialRef m = smr->material();
        if (!m) continue;
        tweens.ColorTo([m] { return m->color(); }, [m](const Color& c) { m->SetColor(c); }, normalColorMainMat,
                       kFlashTime)
            .WithTarget(&normalColorMainMat)
            .BindTo(smr->entity());
    }
}

// Used together with originalScale, which OnCreate measured on this transform. Changing the first
// SelfSMR entry later would give the new transform the old one's scale.
Transform& Enemy::BounceTransform() {
    // The body's look bounces, not the root: a root scaled at every blow would remake its
    // colliders each frame, and the towers' range triggers would lose and find it again.
    if (!SelfSMR.empty())
        if (SkinnedMeshRenderer* smr = SelfSMR.front().Get()) return smr->transform();
    return transform();
}

void Enemy::DoBounce() {
    // The old sequence is ended before the scale is set back, as two sequences would write the
    // same transform. With an original scale of 1 and the defaults, the body grows to 1.15 in 0.1
    // s and returns in another 0.1 s.
    if (bounceSequence && bounceSequence.IsRunning()) bounceSequence.Kill();
    Transform& t = BounceTransform();
    t.SetLocalScale(originalScale);
    TweenService& tweens = Tweens(world());
    bounceSequence = tweens.NewSequence();
    bounceSequence.Then(tweens.ScaleTo(t, originalScale * bounceScale, bounceDuration).WithEase(Ease::OutQuad))
        .Then(tweens.ScaleTo(t, originalScale, bounceDuration).WithEase(Ease::InQuad))
        .BindTo(entity());
}

void Enemy::StartDance(float danceDuration) {
    if (isDancing) return;
    isDancing = true;
    if (EnemyAttacker* at = attacker.Get()) at->SetEnabled(false);
    if (NavAgent* a = agent.Get()) a->halted = true;
    if (Animator* anim = animator()) {
        anim->SetTrigger("StartDance");
        anim->SetInt("DanceID", Random::Range(1, 5));
    }
    // StopDance can be called directly and leaves the timer running. If a 5 s dance is stopped
    // after 2 s and another begins at 3 s, the old timer would end the new dance at 5 s.
    danceStop_.Stop();
    danceStop_ = StartRoutine(StopDanceAfterDelay(danceDuration));
}

Routine Enemy::StopDanceAfterDelay(float delay) {
    co_await WaitSeconds{delay};
    StopDance();
}

void Enemy::StopDance() {
    // Die has switched off the attacker and the agent; a dance timer that runs out afterwards must
    // not set the body going again.
    if (health && health->IsDead) return;
    isDancing = false;
    if (EnemyAttacker* at = attacker.Get()) at->SetEnabled(true);
    if (NavAgent* a = agent.Get()) a->halted = false;
    if (Animator* anim = animator()) anim->SetTrigger("StopDance");
}

// effect is a factor on the config's speed, not an amount taken off: 0.5 on a speed of 2 gives 1.
void Enemy::SlowDownForSec(float seconds, float effect) {
    if (!config) {
        WarnOnce(kNoSlowBase, "no config; no base speed to slow down from");
        return;
    }
    if (!agent) {
        WarnOnce(kNoAgent, "no navigation agent to slow down");
        return;
    }
    StartRoutine(SlowDownForSecondsRoutine(seconds, effect));
}

// Example: a 5 s slow-down to 0.5 starts at 0 s and another to 0.2 at 3 s. The factor is 0.2 from
// 3 s, and full speed returns at 5 s when the first ends, although the second would last until 8
// s.
Routine Enemy::SlowDownForSecondsRoutine(float seconds, float slowEffect) {
    // Not combined with a running slow-down: the latest start and the first end win.
    if (NavAgent* a = agent.Get(); a && config) a->speed = slowEffect * config->speed;
    co_await WaitSeconds{seconds};
    if (NavAgent* a = agent.Get(); a && config) a->speed = config->speed;
}

void Enemy::LaunchBack(float arcHeight, float flightSpeed) {
    if (flightSpeed <= 0) {
        Log::Warning("Enemy \"{}\": throw-back at speed {} ignored; the speed must be positive", name(), flightSpeed);
        return;
    }
    // A second throw-back would run two flights against each other.
    if (isFlying || previousPositions.empty()) return;
    landing_.Stop();
    flight_ = StartRoutine(BackflightRoutine(transform().position(), previousPositions.front(), arcHeight, flightSpeed));
}

// Moves the transform by hand from start to target, so the agent is switched off first or it would
// compete for the position. isFlying and the immortality outlast this routine: DelayGround lifts
// them after the landing pause.
Routine Enemy::BackflightRoutine(Vec3 start, Vec3 target, float arcHeight, float flightSpeed) {
    isFlying = true;
    JUHealth* h = health.Get();
    if (h) h->IsImmortal = true;
    if (NavAgent* a = agent.Get()) {
        a->SetEnabled(false);
        a->speed = 0;
    }
    if (h) h->SetEnabled(false);
    if (Animator* anim = animator()) anim->SetBool("Fly", true);

    // Ten units at speed 5 take 2 s; halfway, t is 0.5 and the sine is 1, so the lift equals
    // arcHeight. When start and target coincide the duration is 0 and the loop is skipped, which
    // also avoids dividing by zero.
    const float duration = glm::distance(start, target) / flightSpeed;
    float elapsed = 0;
    while (elapsed < duration) {
        elapsed += Time::deltaTime();
        const float t = std::clamp(elapsed / duration, 0.0f, 1.0f);
        const float lift = std::sin(glm::pi<float>() * t) * arcHeight;
        transform().SetPosition(start + (target - start) * t + Vec3(0, lift, 0));
        co_await NextFrame{};
    }
    if (Animator* anim = animator()) anim->SetBool("Fly", false);
    transform().SetPosition(target);
    landing_ = StartRoutine(DelayGround(kLandingStill));
}

// Ends the throw-back. The agent comes back on once the body rests at its landing point, the
// history is emptied so that the next throw needs newly recorded positions, and the speed zeroed
// for the flight is restored.
Routine Enemy::DelayGround(float delay) {
    co_await WaitSeconds{delay};
    if (NavAgent* a = agent.Get()) a->SetEnabled(true);
    JUHealth* h = health.Get();
    if (h) {
        h->IsImmortal = false;
        h->SetEnabled(true);
    }
    previousPositions.clear();
    isFlying = false;
    RestoreSpeed();
}

// Shared start of both boss attacks. Speed 0 holds the boss in place until SpawnMinions or
// JumpWaveAttack calls RestoreSpeed.
void Enemy::BeginWindUp(const char* trigger, const std::shared_ptr<AudioClip>& clip) {
    if (Animator* anim = animator()) anim->SetTrigger(trigger);
    if (NavAgent* a = agent.Get()) a->speed = 0;
    if (EnemySounds* s = enemySounds.Get(); s && clip) s->PlayOneShot(clip, 1);
}

void Enemy::RestoreSpeed() {
    if (NavAgent* a = agent.Get(); a && config) a->speed = config->speed;
}

// First half of the fat boss's round: wait, then wind up. With the default delay of 10 s and the 2
// s wind-up, minions appear every 12 s. A boss that died during the wait ends the cycle here, and
// OnSpawned starts a new one in its next life.
Routine Enemy::SpawnAfterDelay(float delay) {
    co_await WaitSeconds{delay};
    if (health && health->IsDead) co_return;
    isSpawningMinions = true;
    BeginWindUp("SpawnMinions", spawnMinionsClip);
    spawnCycle_ = StartRoutine(DelaySpawn(kSpawnWindUp));
}

Routine Enemy::DelaySpawn(float delay) {
    co_await WaitSeconds{delay};
    const bool alive = !(health && health->IsDead);
    // Die lowers isSpawningMinions, so a wind-up cut short by death produces nothing.
    if (isFatBoss && isSpawningMinions && alive) SpawnMinions();
}

void Enemy::SpawnMinions() {
    const bool alive = !(health && health->IsDead);
    ObjectPool* pool = minion ? minion.Get(world()) : nullptr;
    if (!pool) WarnOnce(kNoMinionPool, "fat boss without a minion pool; its cycle goes on without minions");
    if (pool && alive) {
        const Vec3 boss = transform().position();
        LevelController* level = LevelController::Current();
        TweenService& tweens = Tweens(world());
        for (int i = 0; i < countToSpawn; ++i) {
            const Vec3 r = Random::InsideUnitSphere();
            // The height of the random point is dropped, so minions stand level with the boss and
            // within spawnRadius of it. A draw of (0.5, 0.7, -0.5) with radius 2 puts one at an
            // offset of (1, 0, -1).
            const Vec3 at(boss.x + r.x * spawnRadius, boss.y, boss.z + r.z * spawnRadius);
            Entity* e = pool->Take(at);
            if (!e) continue;
            NavAgent* ma = e->GetComponent<NavAgent>();
            // An active agent is placed through the navigation mesh. When the agent is missing,
            // still off (as after OnCreate) or cannot be placed, the transform is moved directly.
            if (!ma || !ma->isActiveAndEnabled() || !ma->PlaceAt(at)) e->transform().SetPosition(at);
            // Minions skip the spawner: registered here, reused ones too, so the wave's
            // end, the towers and the bee all see them.
            if (Enemy* unit = e->GetComponent<Enemy>(); unit && level) level->AddEnemy(unit);
            Transform& mt = e->transform();
            const Vec3 s = mt.localScale();
            tweens.NewSequence()
                .Then(tweens.ScaleTo(mt, Vec3(s.x * 1.1f, s.y * 0.9f, s.z * 1.1f), kMinionSquashTime))
                .Then(tweens.ScaleTo(mt, s, kMinionSquashTime))
                .BindTo(*e);
        }
    }
    // Reached with or without a pool: the wind-up set the speed to 0, so it must be restored even
    // when no minion came. The next round is scheduled only for a living boss.
    RestoreSpeed();
    if (isFatBoss && alive) spawnCycle_ = StartRoutine(SpawnAfterDelay(delaySpawn));
    isSpawningMinions = false;
}

// Same two-stage cycle as the minion one, with jumpCycle_ holding the pending stage; 10 s of
// waiting and 1.5 s of wind-up give a ring every 11.5 s by default.
Routine Enemy::JumpAfterDelay(float delay) {
    co_await WaitSeconds{delay};
    if (health && health->IsDead) co_return;
    isJumping = true;
    BeginWindUp("WaveJump", jumpAttackClip);
    jumpCycle_ = StartRoutine(DelayJump(kJumpWindUp));
}

Routine Enemy::DelayJump(float delay) {
    co_await WaitSeconds{delay};
    const bool alive = !(health && health->IsDead);
    if (isJumpBoss && isJumping && alive) JumpWaveAttack();
}

void Enemy::JumpWaveAttack() {
    const bool alive = !(health && health->IsDead);
    ObjectPool* pool = waveObj ? waveObj.Get(world()) : nullptr;
    if (!pool) WarnOnce(kNoRingPool, "jump boss without a ring pool; its cycle goes on without rings");
    if (pool && alive) {
        if (EnemyDamageWave* ring = pool->Take<EnemyDamageWave>(transform().position())) {
            if (config)
                ring->Damage = config->playerAttack;
            else
                WarnOnce(kNoRingDamage, "jump boss without config; its ring keeps its own Damage");
            // Rings come from a pool and may carry values from an earlier use, so this boss's
            // numbers are written before the wave starts.
            ring->growSpeed = growSpeed;
            ring->maxScale = maxScale;
            ring->transform().SetPosition(transform().position());
            ring->StartWave();
        }
    }
    RestoreSpeed();
    if (isJumpBoss && alive) jumpCycle_ = StartRoutine(JumpAfterDelay(delayJump));
    isJumping = false;
}

// Runs when the health reports death. The order matters: drops use the place of death, the ground
// check needs the agent and isFlying as they were, and both are switched off only afterwards.
void Enemy::Die() {
    // The body stays where Die puts it, its agent off: no flight or landing carries on.
    flight_.Stop();
    landing_.Stop();
    if (LevelController* level = LevelController::Current())
        level->RemoveEnemy(this);
    else
        WarnOnce(kNoRegistry, "no level controller to leave");
    if (JUHealth* h = health.Get()) {
        // A throw-back disables the health and makes it immortal, and the landing that would undo
        // this has just been stopped.
        h->SetEnabled(true);
        h->IsImmortal = false;
    }
    if (isFatBoss) isSpawningMinions = false;
    if (isJumpBoss) isJumping = false;

    Animator* anim = animator();
    if (anim) {
        anim->SetTrigger("Death");
        anim->SetInt("DeathID", Random::Range(1, 5));
    }

    // Read before the body may be moved below, so coin and bonus appear where the zombie died.
    const Vec3 here = transform().position();
    if (coinSpawn) {
        if (ParticleSystem* blast = coinBlast.Get()) blast->Play();
        Game* game = Game::Instance();
        CollectablesSpawner* spawner = game ? game->collectableSpawner.Get() : nullptr;
        Transform* coin = spawner ? spawner->Spawn(coinPool, here) : nullptr;
        if (!spawner) WarnOnce(kNoCollectables, "no collectables spawner; no coin dropped");
        if (coin) {
            // NewObject is read straight after Spawn to reach the coin just made; another Spawn in
            // between could replace it.
            if (Entity* e = spawner->NewObject.Get())
                if (CoinValue* value = e->GetComponent<CoinValue>()) value->Value = config ? config->coinValue : 0;
            const int a = Random::Range(-1, 1);
            const int b = Random::Range(-1, 1);
            coin->SetLocalScale(Vec3(0.0f));
            TweenService& tweens = Tweens(world());
            tweens.ScaleTo(*coin, 1.0f, 0.2f).BindTo(coin->entity());
            tweens.JumpTo(*coin, Vec3(here.x + a, here.y, here.z + b), 1.0f, 1, 0.5f)
                .WithEase(Ease::OutQuad)
                .BindTo(coin->entity());
        }
    }

    const int chanceIn = config ? config->healerSpawnChanceIn : 0;
    // The upper bound has to be exclusive, as the index on the next line relies on it too; a
    // healerSpawnChanceIn of 4 therefore gives one chance in four.
    if (Random::Range(0, chanceIn) == 0 && !bonusPools.empty()) {
        const PoolRef& pool = bonusPools[Random::Range(0, static_cast<int>(bonusPools.size()))];
        Game* game = Game::Instance();
        if (CollectablesSpawner* spawner = game ? game->collectableSpawner.Get() : nullptr)
            spawner->Spawn(pool, 1, here);
        else
            WarnOnce(kNoCollectables, "no collectables spawner; no bonus dropped");
    }

    NavAgent* a = agent.Get();
    // Must be worked out before isFlying is cleared and the agent goes off. A body in the air or
    // off the mesh is set down at the oldest recorded position, if there is one, instead of
    // sinking from where it hangs.
    const bool grounded = a && a->isOnMesh() && !isFlying;
    if (!grounded && !previousPositions.empty()) transform().SetPosition(previousPositions.front());
    SwitchColliders(false);

    // A death during a throw-back ends the throw-back.
    if (isAbleToFly) {
        isFlying = false;
        if (anim) anim->SetBool("Fly", false);
        previousPositions.clear();
    }

    if (a && a->isActiveAndEnabled()) a->halted = true;
    // With the agent off, AfterDeath can lower the body below the mesh.
    if (a) a->SetEnabled(false);
    if (EnemyAttacker* at = attacker.Get()) at->SetEnabled(false);

    StartRoutine(AfterDeath());
}

// Lets the death animation finish, sinks the body step by step, then resets and releases it.
// Without an animator the body does not sink, but the release still comes.
Routine Enemy::AfterDeath() {
    afterDeathTime_ = 0;
    deathPos = transform().position();
    while (true) {
        afterDeathTime_ += Time::deltaTime();
        if (afterDeathTime_ >= kReleaseAfter) {
            // The reset comes before the release, so the pool receives a zombie with full health
            // and its parts switched on, ready to be handed out.
            ResetStateBeforeReliase(false);
            transform().SetPosition(Vec3(0.0f));
            afterDeathTime_ = 0;
            ReliaseToPool();
            // Ends the loop with the release; going on would drag a reused zombie back to
            // deathPos.
            co_return;
        }
        if (Animator* anim = animator()) {
            const AnimationStateInfo state = anim->CurrentState(0);
            // The tag check matters because normalizedTime belongs to the current state: a walk
            // that has played through once would also read 1 or more before the death animation
            // begins.
            if (state.HasTag("Death") && state.normalizedTime >= 1.0f) {
                deathPos.y -= kSinkPerStep;
                transform().SetPosition(deathPos);
            }
        }
        co_await WaitSeconds{kDeathStep};
    }
}

void Enemy::ReliaseToPool() { ReleaseToPool(); }

// Binds text names to members and operations. The strings are separate from the C++ identifiers,
// so renaming a member does not rename its entry. Working state such as previousPositions,
// originalScale and deathPos is not registered.
BH_REGISTER_COMPONENT(Enemy, "Enemy") {
    r.Base<Poolable>();
    r.Field("config", &Enemy::config);
    r.Field("health", &Enemy::health);
    r.Field("attacker", &Enemy::attacker);
    r.Field("agent", &Enemy::agent);
    r.Field("selfAnimator", &Enemy::selfAnimator);
    r.Field("pointReached", &Enemy::pointReached);
    r.Field("SelfSMR", &Enemy::SelfSMR);
    r.Field("normalColorMainMat", &Enemy::normalColorMainMat);
    r.Field("moveState", &Enemy::moveState);
    r.Field("isDancing", &Enemy::isDancing);
    r.Field("enemySound", &Enemy::enemySound);
    r.Field("RunID", &Enemy::RunID);
    r.Field("Barricades", &Enemy::Barricades);
    r.Field("searchingBarricade", &Enemy::searchingBarricade);
    r.Field("enemySounds", &Enemy::enemySounds);
    r.Field("isFatBoss", &Enemy::isFatBoss);
    r.Field("isSpawningMinions", &Enemy::isSpawningMinions);
    r.Field("minion", &Enemy::minion);
    r.Field("delaySpawn", &Enemy::delaySpawn);
    r.Field("countToSpawn", &Enemy::countToSpawn);
    r.Field("spawnRadius", &Enemy::spawnRadius);
    r.Field("spawnMinionsClip", &Enemy::spawnMinionsClip);
    r.Field("isJumpBoss", &Enemy::isJumpBoss);
    r.Field("isJumping", &Enemy::isJumping);
    r.Field("delayJump", &Enemy::delayJump);
    r.Field("waveObj", &Enemy::waveObj);
    r.Field("growSpeed", &Enemy::growSpeed);
    r.Field("maxScale", &Enemy::maxScale);
    r.Field("jumpAttackClip", &Enemy::jumpAttackClip);
    r.Field("isAbleToFly", &Enemy::isAbleToFly);
    r.Field("isFlying", &Enemy::isFlying);
    r.Field("posRecordInterval", &Enemy::posRecordInterval);
    r.Field("maxPositions", &Enemy::maxPositions);
    r.Field("posRecordTimer", &Enemy::posRecordTimer);
    r.Field("bounceScale", &Enemy::bounceScale);
    r.Field("bounceDuration", &Enemy::bounceDuration);
    r.Field("coinSpawn", &Enemy::coinSpawn);
    r.Field("coinPool", &Enemy::coinPool);
    r.Field("bonusPools", &Enemy::bonusPools);
    r.Field("coinBlast", &Enemy::coinBlast);
    r.Op("OnSpawned", &Enemy::OnSpawned);
    r.Op("Init", &Enemy::Init);
    r.Op("Patroling", &Enemy::Patroling);
    r.Op("Die", &Enemy::Die);
    r.Op("StopDance", &Enemy::StopDance);
    r.Op("DoBounce", &Enemy::DoBounce);
    r.Op("SetNormalColor", &Enemy::SetNormalColor);
    r.Op("SpawnMinions", &Enemy::SpawnMinions);
    r.Op("JumpWaveAttack", &Enemy::JumpWaveAttack);
    r.Op("ReliaseToPool", &Enemy::ReliaseToPool);
}

}  // namespace barnhold
