/*
 * Draws numbers from two generators that Seed restarts together: one for the game, one for
 * cosmetic choices. Sphere and circle points come from repeated game draws, so they take a varying
 * number of them from that stream.
 */
#include "platform/core/random.h"

#include <cmath>
#include <random>

namespace bh::Random {
namespace {
constexpr uint64_t kCosmeticSalt = 0x9E3779B97F4A7C15u;
std::mt19937_64& Engine() {
    static std::mt19937_64 engine(20261227u);
    return engine;
}
std::mt19937_64& CosmeticEngine() {
    static std::mt19937_64 engine(20261227u ^ kCosmeticSalt);
    return engine;
}
int Draw(std::mt19937_64& engine, int min, int max) {
    // An empty range returns before drawing, so the stream does not advance.
    if (max <= min) return min;
    // Widened first: from -2000000000 to 2000000000 the span is 4000000000, too big for an int.
    // For Range(3, 7) the span is 4, and an engine value of 10 gives 3 + 10 % 4 = 5.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(engine() % span));
}
// 24 random bits give every float in [0,1] on a grid that includes both ends.
float Unit(std::mt19937_64& engine) { return static_cast<float>(engine() >> 40) / static_cast<float>((1u << 24) - 1); }
float Unit() { return Unit(Engine()); }
}  // namespace

void Seed(uint64_t seed) {
    Engine().seed(seed);
    CosmeticEngine().seed(seed ^ kCosmeticSalt);
}

int Range(int min, int max) { return Draw(Engine(), min, max); }
int CosmeticRange(int min, int max) { return Draw(CosmeticEngine(), min, max); }

float Range(float min, float max) { return min + (max - min) * Unit(); }
float CosmeticRange(float min, float max) { return min + (max - min) * Unit(CosmeticEngine()); }
float Value() { return Unit(); }

Vec3 InsideUnitSphere() {
    for (;;) {
        Vec3 p(Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f));
        // Points in the cube's corners are thrown away, which keeps the rest evenly spread.
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.f) return p;
    }
}

Vec2 InsideUnitCircle() {
    for (;;) {
        Vec2 p(Range(-1.f, 1.f), Range(-1.f, 1.f));
        if (p.x * p.x + p.y * p.y <= 1.f) return p;
    }
}

Vec3 OnUnitSphere() {
    for (;;) {
        Vec3 p = InsideUnitSphere();
        float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // A point almost at the centre is drawn again, since dividing by a length near 0 gives no
        // usable direction.
        if (len > 1e-3f) return p / len;
    }
}

Quat Rotation() {
    // Uniform on the sphere of unit quaternions.
    float u1 = Unit(), u2 = Unit() * 6.2831853f, u3 = Unit() * 6.2831853f;
    // The squares of a and b add up to 1, so the result has unit length.
    float a = std::sqrt(1 - u1), b = std::sqrt(u1);
    return Quat(a * std::cos(u2), a * std::sin(u2), b * std::sin(u3), b * std::cos(u3));
}

}  // namespace bh::Random
