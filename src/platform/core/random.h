// Seeded random numbers for the whole run. One generator, seeded by --seed (or by a
// test), so a run with the same seed and frame time repeats exactly.
#pragma once

#include "platform/math/vector.h"

#include <cstdint>

namespace bh::Random {

void Seed(uint64_t seed);
// [min, max): max itself is never returned; min when max <= min.
int Range(int min, int max);
// The same draw from a second stream, seeded with the first, for choices that only show
// (a tip on a window, a character's chatter): they repeat with the seed but never shift
// what the rest of a seeded run draws.
int CosmeticRange(int min, int max);
// [min, max], both ends included.
float Range(float min, float max);
// [0, 1].
float Value();
Vec3 InsideUnitSphere();
Vec2 InsideUnitCircle();
Vec3 OnUnitSphere();
Quat Rotation();

}  // namespace bh::Random
