/*
 * Throws the player off the pad and steers the body along an arc of points worked out beforehand.
 * OnFirstFrame finds the landing point and the player's body, fills flightPoints and builds the
 * hidden markers; without a landing point, a body or a positive duration ready_ stays false and
 * Bounce does nothing. A collision with the player calls Bounce, which sets isFlying and gives the
 * push. From then on OnFixedStep moves currentPointIndex through flightPoints and calls EndFlight
 * after the last point or at the time limit. The trigger callbacks only switch markers and start
 * no flight.
 */
#include "building/jump_pad.h"

#include "audio/audio_manager.h"
#include "platform/animation/animator.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/character.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"

#include <algorithm>
#include <cmath>

namespace Log = bh::Log;
using bh::Entity;
using bh::Vec3;

namespace barnhold {

namespace {

constexpr const char* kPlayerTag = "Player";

// The tag may sit on the collider itself or on the rigid body above it, so a hit on an untagged
// child collider of the player still counts. A null collider is not the player.
bool IsPlayer(const bh::Collider* c) {
    if (!c) return false;
    if (c->CompareTag(kPlayerTag)) return true;
    const bh::RigidBody* body = c->GetComponentInParent<bh::RigidBody>();
    return body && body->CompareTag(kPlayerTag);
}

}  // namespace

int Trampoline::PointCount(float maxHeight, float flightDuration) {
    // The defaults (height 5, duration 5) give ceil(10) + ceil(5) = 15 points. The sum stays in
    // double until it is clamped, because casting an infinite, NaN or huge value to int is
    // undefined; the first two return kMaxPoints.
    const double raw = std::ceil(2.0 * maxHeight) + std::ceil(static_cast<double>(flightDuration));
    if (!std::isfinite(raw)) return kMaxPoints;
    return static_cast<int>(std::clamp(raw, static_cast<double>(kMinPoints), static_cast<double>(kMaxPoints)));
}

std::vector<Vec3> Trampoline::ComputeArc(const Vec3& padPosition, const Vec3& landing, float maxHeight,
                                         float flightDuration) {
    const int n = PointCount(maxHeight, flightDuration);
    const Vec3 s = padPosition + Vec3(0, 1, 0);
    const Vec3 e = landing;
    std::vector<Vec3> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // PointCount gives at least kMinPoints, so n - 1 is never 0.
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        // A straight line plus a parabola that is 0 at both ends and peaks at t = 0.5, where 4 *
        // 0.5 * 0.5 = 1 adds the whole maxHeight. With 15 points that is index 7.
        points[static_cast<size_t>(i)] = s + t * (e - s) + Vec3(0, 4 * maxHeight * t * (1 - t), 0);
    }
    points.back() = e;  // exact, whatever the rounding of t = 1
    return points;
}

Vec3 Trampoline::LaunchImpulse(const Vec3& playerPosition, const Vec3& firstPoint, float maxHeight) {
    Vec3 d = firstPoint - playerPosition;
    const float length = glm::length(d);
    // A player already at the first point has no direction; zero avoids dividing by a length near
    // 0 and leaves a purely vertical push.
    d = length > 1e-6f ? d / length : Vec3(0, 0, 0);
    // Only the horizontal part depends on the direction; the lift is fixed. At maxHeight 5 the
    // impulse is (10 * d.x, 7.5, 10 * d.z), so a first point below the player still pushes up.
    return Vec3(2 * maxHeight * d.x, 1.5f * maxHeight, 2 * maxHeight * d.z);
}

void Trampoline::OnFirstFrame() {
    const bh::Transform* landing = _targetPosition.Get();
    if (Entity* player = world().FindWithTag(kPlayerTag)) {
        _player = player->GetComponent<bh::KitCharacter>();
        plugin = _player;
        // The kit's own body comes first; the component on the tagged entity is the fallback when
        // there is no kit or its body is unset.
        if (bh::KitCharacter* kit = _player.Get()) playerRb = kit->body;
        if (!playerRb) playerRb = player->GetComponent<bh::RigidBody>();
    }
    if (!landing) Log::Warning("Trampoline \"{}\": no _targetPosition; the pad flies no one", name());
    if (!playerRb) Log::Warning("Trampoline \"{}\": no player body (tag \"Player\"); the pad flies no one", name());
    // Written as a negation so that a NaN duration is refused along with 0 and negatives;
    // OnFixedStep divides by it.
    if (!(_flightDuration > 0))
        Log::Warning("Trampoline \"{}\": _flightDuration {} is not above 0; the pad flies no one", name(),
                     _flightDuration);
    // Bounce reads flightPoints.front(), so ready_ must be true only when the lines below go on to
    // fill the list.
    ready_ = landing && playerRb && _flightDuration > 0;
    if (!ready_) return;
    flightPoints = ComputeArc(transform().position(), landing->position(), _maxHeight, _flightDuration);
    if (!spriteTemplate)
        Log::Warning("Trampoline \"{}\": no spriteTemplate; the path shows no markers", name());
    CreateMarkers();
}

void Trampoline::CreateMarkers() {
    for (const bh::Handle<Entity>& old : flightSprites)
        if (Entity* e = old.Get()) world().Destroy(*e);
    // One slot per point, so a marker has the same index as its point. Slots without a marker stay
    // empty handles, which ShowMarkers skips.
    flightSprites.assign(flightPoints.size(), bh::Handle<Entity>());
    if (!spriteTemplate || flightPoints.empty()) return;
    const Vec3 last = flightPoints.back();
    for (size_t i = 0; i + 1 < flightPoints.size(); ++i) {
        // A point that already coincides with the landing ends the row early.
        if (flightPoints[i] == last) break;
        // Children of the pad, so they go with it.
        Entity* marker = bh::Instantiate(world(), *spriteTemplate, &transform());
        if (!marker) continue;
        marker->transform().SetPosition(flightPoints[i]);
        marker->transform().SetRotation(bh::Quat(1, 0, 0, 0));
        marker->transform().LookAt(flightPoints[i + 1]);
        // Must follow LookAt: the quarter turn is about the marker's own x axis, which leaves its
        // local y axis, not its forward, on the line to the next point.
        marker->transform().Rotate(Vec3(90, 0, 0), bh::Space::Self);
        marker->SetActive(false);
        flightSprites[i] = marker;
    }
}

void Trampoline::ShowMarkers(bool shown) {
    for (const bh::Handle<Entity>& marker : flightSprites)
        if (Entity* e = marker.Get()) e->SetActive(shown);
}

void Trampoline::OnTriggerEnter(bh::Collider& other) {
    if (IsPlayer(&other)) ShowMarkers(true);
}

void Trampoline::OnTriggerExit(bh::Collider& other) {
    // The launch itself carries the player out of the trigger, so during a flight the markers are
    // left for EndFlight to hide.
    if (IsPlayer(&other) && !isFlying) ShowMarkers(false);
}

void Trampoline::OnCollisionEnter(const bh::Collision& collision) {
    if (!IsPlayer(collision.collider)) return;
    Bounce();
}

void Trampoline::Bounce() {
    bh::RigidBody* body = playerRb.Get();
    if (!ready_ || !body) return;
    if (AudioManager* audio = AudioManager::Instance(); audio && audio->soundsOn)
        audio->PlayClipAtPlayerSourse(trampolineSound);
    currentPointIndex = 0;
    isFlying = true;
    // The kit writes the body's horizontal velocity while it controls it, which would hold
    // the player on the pad until the second point (never reached).
    if (bh::KitCharacter* kit = plugin.Get()) kit->SetControlsVelocity(false);
    // Fixed time, since OnFixedStep measures the elapsed time on the same clock.
    flightStartedAt_ = world().time().fixedTime;
    body->ApplyForce(LaunchImpulse(body->transform().position(), flightPoints.front(), _maxHeight),
                     bh::ForceKind::Impulse);
    if (bh::Animator* anim = SelfAnimator.Get()) anim->Play(animName);
}

void Trampoline::EndFlight() {
    ShowMarkers(false);
    if (bh::KitCharacter* kit = plugin.Get()) kit->SetControlsVelocity(false);
    isFlying = false;
    if (bh::RigidBody* body = playerRb.Get()) body->SetVelocity(Vec3(0, 0, 0));
}

void Trampoline::OnFixedStep() {
    if (!isFlying) return;
    bh::RigidBody* body = playerRb.Get();
    const int n = static_cast<int>(flightPoints.size());
    // With a duration of 5 the limit is 10 s. The small tolerance lets a sum of fixed steps that
    // lands a hair under the limit still count as reaching it.
    const bool overdue = world().time().fixedTime - flightStartedAt_ >= kFlightTimeLimit * _flightDuration - 1e-6;
    if (!body || currentPointIndex >= n || overdue) {
        EndFlight();
        return;
    }
    // Repeated on each step from the third point on, because the kit may have taken control back
    // since the bounce.
    if (currentPointIndex >= 2)
        if (bh::KitCharacter* kit = plugin.Get()) kit->SetControlsVelocity(false);
    const Vec3 at = body->transform().position();
    const Vec3 point = flightPoints[static_cast<size_t>(currentPointIndex)];
    const Vec3 offset = point - at;
    const float distance = glm::length(offset);
    const Vec3 dir = distance > 1e-6f ? offset / distance : Vec3(0, 0, 0);
    // Straight-line distance over duration: 20 units in 5 s gives a speed of 4. The arc is longer
    // than the line, so the real flight can outlast _flightDuration.
    const float speed = glm::distance(flightPoints.front(), flightPoints.back()) / _flightDuration;
    // At a step of 0.02 s, 10 * 0.02 closes a fifth of the gap to the wanted velocity. The cap at
    // 1 keeps steps longer than 0.1 s from overshooting it.
    const float k = std::min(1.f, kSteerRate * world().time().fixedDeltaTime);
    const Vec3 velocity = body->velocity();
    body->SetVelocity(velocity + (dir * speed - velocity) * k);
    const float reach = currentPointIndex == 0 ? kFirstPointReach : kPointReach;
    // At most one point is passed per step. Reaching the last of 15 points (index 14) makes the
    // index 15, and the next step ends the flight.
    if (distance < reach) currentPointIndex += 1;
}

BH_REGISTER_COMPONENT(Trampoline, "Trampoline") {
    r.Field("SelfAnimator", &Trampoline::SelfAnimator);
    r.Field("_targetPosition", &Trampoline::_targetPosition);
    r.Field("_flightDuration", &Trampoline::_flightDuration);
    r.Field("_maxHeight", &Trampoline::_maxHeight);
    r.Field("spriteTemplate", &Trampoline::spriteTemplate);
    r.Field("_player", &Trampoline::_player);
    r.Field("animName", &Trampoline::animName);
    r.Field("flightPoints", &Trampoline::flightPoints);
    r.Field("flightSprites", &Trampoline::flightSprites);
    r.Field("currentPointIndex", &Trampoline::currentPointIndex);
    r.Field("isFlying", &Trampoline::isFlying);
    r.Field("playerRb", &Trampoline::playerRb);
    r.Field("plugin", &Trampoline::plugin);
    r.Field("trampolineSound", &Trampoline::trampolineSound);
}

}  // namespace barnhold
