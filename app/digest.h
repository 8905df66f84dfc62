// The state digest (--digest): one 64-bit number standing for the game state at the end of a
// run, so that two runs can be compared by a line of text ("Digest: 1f0c9a...", 16 lower-case
// hex digits). Two runs of the same build with the same flags, seed and script must print the
// same digest whatever the machine's speed or the pacing (--speed), since only game state
// goes in: no addresses, clocks, paths or names.
//
// What goes in, in this order:
//  1. For every live entity in creation order (World::Entities, inactive ones included): its
//     own active flag, then its local position (x, y, z), rotation (quaternion w, x, y, z,
//     as stored: q and -q are not merged) and scale (x, y, z).
//  2. For every JUHealth, by entity in creation order then component order: Health, MaxHealth.
//  3. The level session's wallets (its status bar's gold, then gems), or a marker when the
//     run ends without a session, a bar or a wallet.
//  4. The wave director (the first WaveManager, inactive included): currentWave, wavesBegan,
//     isTimerActive, isReady, activeWaveProcessCount and timer (the preparation's time
//     left), or a marker without one.
// Each part is preceded by its count (entities, healths), so state cannot shift from one part
// into the next.
//
// Numbers: every value is fed as a signed 64-bit integer, 8 bytes little-endian. A flag is 0
// or 1; an int is itself. A float or double v is quantised to q = round(v * 10000), computed
// in double (a float widens exactly) and rounded once, half away from zero (std::llround):
// one rounding step, so the only values that can flicker are those within double noise of a
// half-step of 1e-4, and -0 and +0 both give 0. NaN gives 0x7ff8000000000000, and a value whose
// q would not fit in 62 bits (infinities included) gives +-2^62, so neither can be mistaken
// for an ordinary value.
//
// Hash: FNV-1a 64 over those bytes (offset basis 0xcbf29ce484222325, prime 0x100000001b3),
// fixed here rather than std::hash, which may change between library versions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bh {
class World;
}

namespace barnhold {

// FNV-1a 64, fed piece by piece.
class Fnv1a64 {
public:
    static constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr uint64_t kPrime = 0x100000001b3ull;

    void Bytes(std::string_view bytes);
    void Int(int64_t v);
    // The quantised value (see above).
    void Real(double v);
    uint64_t Value() const { return hash_; }

    // v rounded to 1e-4 as an integer count of 1e-4 steps, with the NaN and range rules above.
    static int64_t Quantise(double v);

private:
    uint64_t hash_ = kOffsetBasis;
};

uint64_t StateDigest(const bh::World& world);
// What StateDigest feeds, as text: a line per part and per entity or health (its name, then
// its quantised values), to find what two runs that part differ in.
std::string StateDigestText(const bh::World& world);

// "Digest: " and the digest as 16 lower-case hex digits.
std::string DigestLine(uint64_t digest);

}  // namespace barnhold
