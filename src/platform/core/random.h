// Seeded random numbers for the whole run. One generator, seeded by --seed (or by a
// test), so a run with the same seed and frame time repeats exactly.
#pragma once

#include "platform/math/vector.h"

#include <cstdint>

namespace bh::Random {

void Seed(uint64_t seed);
// [min, max): max itself is never returned; min when max <= min.
int Range(int min, int max);
// The same draws from a second stream, seeded with the first, for choices that only show
// or sound (a tip on a window, a clip, a pitch, when a pig grunts, where a damage number
// floats): they repeat with the seed but never shift what the rest of a seeded run draws.
// Sound choices must come from here: whether a source is still playing depends on what
// played before, across scenes, so drawing them from the game's stream would make one
// level play differently after another.
int CosmeticRange(int min, int max);
float CosmeticRange(float min, float max);
// [min, max], both ends included.
float Range(float min, float max);
// [0, 1].
float Value();
Vec3 InsideUnitSphere();
Vec2 InsideUnitCircle();
Vec3 OnUnitSphere();
Quat Rotation();

}  // namespace bh::Random
