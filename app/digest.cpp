/*
 * Walks a World in one fixed order (entities, healths, wallets, wave director) and folds its state
 * into a 64-bit hash. StateDigest and StateDigestText share that walk: each value goes to a Feed,
 * which hashes it and, when it holds a string, also writes the number there. A value added to the
 * walk therefore shows up in both, and adding or reordering values makes new digests incomparable
 * with old ones.
 */
#include "digest.h"

#include "combat/health.h"
#include "economy/currency.h"
#include "platform/core/entity.h"
#include "platform/core/world.h"
#include "session/game.h"
#include "session/waves.h"

#include <fmt/format.h>

#include <cmath>

namespace barnhold {

namespace {

constexpr int64_t kNaN = 0x7ff8000000000000ll;
constexpr int64_t kLimit = int64_t{1} << 62;
// Stands in for a part the run ended without (no session, no wallet, no director).
constexpr int64_t kAbsent = -kLimit - 1;

}  // namespace

void Fnv1a64::Bytes(std::string_view bytes) {
    for (const char c : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would sign-extend and
        // disturb the hash's upper bits.
        hash_ ^= static_cast<unsigned char>(c);
        hash_ *= kPrime;
    }
}

// Shifting, rather than reading memory, keeps the byte order the same on any machine: 258 feeds 2,
// 1, then six zeros.
void Fnv1a64::Int(int64_t v) {
    auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) {
        hash_ ^= u & 0xffu;
        hash_ *= kPrime;
        u >>= 8;
    }
}

int64_t Fnv1a64::Quantise(double v) {
    // Must come first: a NaN fails the comparison below and would come out as -kLimit.
    if (std::isnan(v)) return kNaN;
    const double steps = v * 10000.0;
    // Tested before rounding, since std::llround has no defined result for a value outside its
    // range.
    if (!(std::abs(steps) < static_cast<double>(kLimit))) return steps > 0 ? kLimit : -kLimit;
    return static_cast<int64_t>(std::llround(steps));
}

void Fnv1a64::Real(double v) { Int(Quantise(v)); }

namespace {

// The digest's walk, feeding a hash and, when asked, the same values as text.
class Feed {
public:
    explicit Feed(std::string* text) : text_(text) {}
    void Label(std::string_view what) {
        // Labels reach the text only, so renaming an entity leaves the digest alone.
        if (text_) *text_ += fmt::format("{}{}", text_->empty() ? "" : "\n", what);
    }
    void Int(int64_t v) {
        hash_.Int(v);
        if (text_) *text_ += fmt::format(" {}", v);
    }
    void Real(double v) {
        hash_.Real(v);
        if (text_) *text_ += fmt::format(" {}", Fnv1a64::Quantise(v));
    }
    uint64_t Value() const { return hash_.Value(); }

private:
    Fnv1a64 hash_;
    std::string* text_;
};

uint64_t Walk(const bh::World& world, std::string* text) {
    Feed h(text);
    const std::vector<bh::Entity*> entities = world.Entities();
    h.Label("entities");
    h.Int(static_cast<int64_t>(entities.size()));
    for (const bh::Entity* e : entities) {
        const bh::Transform& t = e->transform();
        h.Label(e->name());
        h.Int(e->activeSelf() ? 1 : 0);
        const bh::Vec3& p = t.localPosition();
        const bh::Quat& q = t.localRotation();
        const bh::Vec3& s = t.localScale();
        for (const float v : {p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z}) h.Real(v);
    }

    // Collected before feeding because the count has to go in ahead of the values.
    std::vector<const JUHealth*> healths;
    for (const bh::Entity* e : entities)
        for (const JUHealth* health : e->GetComponents<JUHealth>()) healths.push_back(health);
    h.Label("healths");
    h.Int(static_cast<int64_t>(healths.size()));
    for (const JUHealth* health : healths) {
        h.Label(health->name());
        h.Real(health->Health);
        h.Real(health->MaxHealth);
    }

    const Game* game = Game::Instance();
    // Without a session or bar both wallets are null, so two markers are fed and the part keeps
    // its length.
    const StatusBar* bar = game ? game->StatusBar.Get() : nullptr;
    h.Label("wallets");
    for (const CurrencyController* wallet : {bar ? bar->Money() : nullptr, bar ? bar->Gems() : nullptr}) {
        if (wallet)
            h.Real(wallet->CurrentMoney());
        else
            h.Int(kAbsent);
    }

    h.Label("waves");
    if (const WaveManager* director = world.FindFirst<WaveManager>(true)) {
        h.Int(director->currentWave);
        h.Int(director->wavesBegan ? 1 : 0);
        h.Int(director->isTimerActive ? 1 : 0);
        h.Int(director->isReady ? 1 : 0);
        h.Int(director->activeWaveProcessCount);
        h.Real(director->timer);
    } else {
        h.Int(kAbsent);
    }
    return h.Value();
}

}  // namespace

uint64_t StateDigest(const bh::World& world) { return Walk(world, nullptr); }

std::string StateDigestText(const bh::World& world) {
    std::string text;
    Walk(world, &text);
    return text;
}

std::string DigestLine(uint64_t digest) { return fmt::format("Digest: {:016x}", digest); }

}  // namespace barnhold
