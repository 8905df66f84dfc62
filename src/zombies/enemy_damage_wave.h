// The jump boss's shock-wave ring: a pooled trigger that grows flat from nothing to
// `maxScale` across over `growSpeed` seconds (a duration, whatever the name says) and
// goes back to its pool. Each entry of a collider tagged `CharacterTag` with a health
// into the growing ring hurts that health `Damage` once.
//
// Guarantees: switched off or released, the ring is back at zero width with no growth
// running; a paused game (time scale 0) freezes the growth.
#pragma once

#include "platform/core/entity.h"
#include "platform/pool/pool.h"
#include "platform/tween/tween.h"

#include <string>

namespace barnhold {

class EnemyDamageWave : public bh::Poolable {
public:
    float Damage = 5;
    std::string CharacterTag;
    float growSpeed = 2;
    float maxScale = 7;
    bh::Vec3 originalScale{1, 1, 1};
    bh::Tween waveTween;

    void StartWave();
    void ResetWave();

    void OnCreate() override;
    void OnDisabled() override;
    void OnTriggerEnter(bh::Collider& other) override;
};

}  // namespace barnhold
