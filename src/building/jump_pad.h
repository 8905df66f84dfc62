// The jump pad (Trampoline): touching it flings the player to `_targetPosition` along an arc
// computed once on the pad's first frame, steering the player's body from point to point in
// the fixed step. Points: n = ceil(2 x `_maxHeight`) + ceil(`_flightDuration`) clamped to
// [5, 60], from 1 above the pad to the landing point, the middle `_maxHeight` above the
// straight line. Markers (copies of `spriteTemplate`, one per point but the last) show while
// the player stands in the pad's trigger and stay on until a flight ends.
//
// Assumes: the pad entity carries the trigger (markers) and a solid collider (the bounce);
// the player is the active entity tagged "Player" with its KitCharacter and body. The kit
// takes velocity control back by its own rules; the pad only switches it off.
// Guarantees:
//  - A flight that has not reached its last point after 2 x `_flightDuration` ends as if
//    it had (markers off, velocity zero): a player blocked on the way is never held.
//  - No landing point, no player, or `_flightDuration` <= 0: a warning naming the pad, and
//    the pad never flies anyone (its points are not computed). No marker template: a
//    warning, and flights without markers.
//  - A bounce during a flight restarts it from point 0.
//  - The kit's velocity control is switched off at the bounce, not only from the third
//    point on: while the kit controls the body it writes its horizontal velocity every
//    fixed step, so the steering toward the first points never moved the player (the
//    player's 70 mass makes the launch impulse itself a nudge).
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"

#include <string>
#include <vector>

namespace bh {
class Animator;
class KitCharacter;
class RigidBody;
}  // namespace bh

namespace barnhold {

class Trampoline : public bh::Component {
public:
    static constexpr int kMinPoints = 5;
    static constexpr int kMaxPoints = 60;
    static constexpr float kFirstPointReach = 5;
    static constexpr float kPointReach = 1;
    static constexpr float kSteerRate = 10;     // per second, of the velocity's gap closed
    static constexpr float kFlightTimeLimit = 2;  // x _flightDuration

    bh::Handle<bh::Animator> SelfAnimator;
    bh::Handle<bh::Transform> _targetPosition;
    float _flightDuration = 5;
    float _maxHeight = 5;
    bh::TemplateRef spriteTemplate;
    bh::Handle<bh::KitCharacter> _player;
    std::string animName = "An_Trampoline_1";
    std::vector<bh::Vec3> flightPoints;
    std::vector<bh::Handle<bh::Entity>> flightSprites;
    int currentPointIndex = 0;
    bool isFlying = false;
    bh::Handle<bh::RigidBody> playerRb;
    bh::Handle<bh::KitCharacter> plugin;
    std::vector<std::string> trampolineSound{"SND_Trampoline_1"};

    static int PointCount(float maxHeight, float flightDuration);
    static std::vector<bh::Vec3> ComputeArc(const bh::Vec3& padPosition, const bh::Vec3& landing, float maxHeight,
                                            float flightDuration);
    // The launch impulse toward `firstPoint` from `playerPosition`.
    static bh::Vec3 LaunchImpulse(const bh::Vec3& playerPosition, const bh::Vec3& firstPoint, float maxHeight);

    void OnFirstFrame() override;
    void OnFixedStep() override;
    void OnTriggerEnter(bh::Collider& other) override;
    void OnTriggerExit(bh::Collider& other) override;
    void OnCollisionEnter(const bh::Collision& collision) override;

private:
    void CreateMarkers();
    void ShowMarkers(bool shown);
    void Bounce();
    void EndFlight();
    bool ready_ = false;
    double flightStartedAt_ = 0;
};

}  // namespace barnhold
