/*
 * Simulates particle systems as counts rather than single particles: those born at the same moment
 * form a batch that expires as a whole. The model runs on its own clock, and each frame Advance
 * moves the clock, emits bursts and steady particles, then expires old batches. Model calls return
 * a Change instead of raising events, and ParticleSystem turns that into the stopped signal once
 * the model's state is settled. ParticleSystem also ties the model to enabling, disabling and
 * frame time, and the end of the file gives whole effects a limited lifetime.
 */
#include "platform/render/particles.h"

#include "platform/core/world.h"
#include "platform/render/renderers.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {
// Batches are compared against a time sum; this keeps a particle of exact lifetime from
// living one frame longer through rounding.
constexpr double kTimeEpsilon = 1e-9;
// Looping divides by the duration, so it must not reach zero.
constexpr float kMinDuration = 1e-3f;
// A frame longer than this many cycles (a long stall on real time) still emits only
// this many bursts: the cap on living particles would drop the rest anyway.
constexpr long long kMaxBurstsPerFrame = 16;

double SafeDuration(float d) { return std::isfinite(d) && d > kMinDuration ? d : kMinDuration; }
double Rate(const ParticleSettings& s) { return std::isfinite(s.emissionRate) ? std::max(0.0f, s.emissionRate) : 0.0; }
double SafeDelay(float d) { return std::isfinite(d) && d > 0 ? d : 0.0; }
}  // namespace

// Does nothing while already emitting. After a Stop that kept its particles it starts a new run,
// and the old ones go on ageing on the same clock.
void ParticleModel::Play(const ParticleSettings& s) {
    if (emitting_) return;
    playing_ = true;
    emitting_ = true;
    playStart_ = clock_;
    emitted_ = 0;
    // No cycle has had its burst yet. With no start delay, the zero-length Advance below fires the
    // first one at once rather than a frame later.
    cycle_ = -1;
    Advance(s, 0);
}

// Without clear, living particles stay and Advance ages them out, so the Stopped change comes from
// a later Advance.
ParticleModel::Change ParticleModel::Stop(bool clear) {
    bool wasAlive = IsAlive();
    emitting_ = false;
    playing_ = false;
    if (clear) {
        batches_.clear();
        head_ = 0;
        alive_ = 0;
    }
    return wasAlive && !IsAlive() ? Change::Stopped : Change::None;
}

ParticleModel::Change ParticleModel::ClearParticles() {
    bool wasAlive = IsAlive();
    batches_.clear();
    head_ = 0;
    alive_ = 0;
    // While emission goes on, clearing only removes the particles and the run continues.
    if (!emitting_) playing_ = false;
    return wasAlive && !IsAlive() ? Change::Stopped : Change::None;
}

// Unlike Stop, this reports no change. The clock keeps its value, which does no harm because Play
// measures from a fresh playStart_.
void ParticleModel::Reset() {
    batches_.clear();
    head_ = 0;
    alive_ = 0;
    emitting_ = false;
    playing_ = false;
    emitted_ = 0;
}

void ParticleModel::Emit(const ParticleSettings& s, int count) {
    // Trims the request to the room left: with a maximum of 100 and 95 alive, asking for 10 adds
    // 5. Lowering the maximum below the living count blocks new particles but removes none.
    count = std::min(count, std::max(0, s.maxParticles) - alive_);
    if (count <= 0) return;
    // Exact comparison works because born is a copy of clock_. A burst and the steady particles of
    // one frame therefore share a batch.
    if (head_ < batches_.size() && batches_.back().born == clock_) batches_.back().count += count;
    else batches_.push_back({clock_, count});
    alive_ += count;
}

// Batches are in birth order and share one lifetime, so the scan can stop at the first survivor.
// The lifetime is read anew on each call, so changing it also affects particles already born.
void ParticleModel::Expire(const ParticleSettings& s) {
    double life = std::isfinite(s.startLifetime) ? std::max(0.0f, s.startLifetime) : 0.0;
    while (head_ < batches_.size() && batches_[head_].born + life <= clock_ + kTimeEpsilon) {
        alive_ -= batches_[head_].count;
        ++head_;
    }
    if (head_ == batches_.size()) {
        batches_.clear();
        head_ = 0;
    } else if (head_ > 32 && head_ * 2 > batches_.size()) {
        batches_.erase(batches_.begin(), batches_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

ParticleModel::Change ParticleModel::Advance(const ParticleSettings& s, float dt) {
    if (!playing_ && !emitting_ && alive_ == 0) return Change::None;
    bool wasAlive = IsAlive();
    double delay = SafeDelay(s.startDelay);
    // Times are relative to the end of the start delay, so they are negative while the delay runs.
    double before = clock_ - playStart_ - delay;
    if (dt > 0 && std::isfinite(dt)) clock_ += dt;
    double now = clock_ - playStart_ - delay;

    if (emitting_ && now >= 0) {
        double duration = SafeDuration(s.duration);
        // Leaves out the part of the frame spent in the delay: from -0.25 to 0.5 only 0.5 seconds
        // emit.
        double from = std::max(before, 0.0);
        if (!s.looping) {
            if (cycle_ < 0) {
                cycle_ = 0;
                Emit(s, s.burstCount);
            }
            // Emission ends at the duration even in mid-frame: with duration 2, a frame from 1.5
            // to 2.5 emits for 0.5 seconds.
            double to = std::min(now, duration);
            emitted_ += std::max(0.0, to - from) * Rate(s);
            if (now >= duration) emitting_ = false;
        } else {
            // The limit keeps the quotient within what long long can hold, since converting a
            // larger double is undefined.
            long long cycle = static_cast<long long>(std::min(std::floor(now / duration), 1e15));
            // Gives every cycle begun since the last call its burst: with duration 2, going from
            // cycle 0 to time 5 fires cycles 1 and 2. After a stall from cycle 0 to 100 the loop
            // starts at 85, which makes 16 bursts.
            for (long long c = std::max(cycle_ + 1, cycle - kMaxBurstsPerFrame + 1); c <= cycle; ++c)
                Emit(s, s.burstCount);
            cycle_ = std::max(cycle_, cycle);
            emitted_ += (now - from) * Rate(s);
        }
        // Carries the fraction over: 0.16 particles a frame gives one on the seventh frame (1.12)
        // and leaves 0.12. The whole part is deducted before Emit applies the maximum, so refused
        // particles are not owed later.
        int whole = static_cast<int>(std::min(emitted_, 1e9));
        emitted_ -= whole;
        Emit(s, whole);
    }
    // Runs after emission, so particles with lifetime 0 vanish in the call that created them.
    Expire(s);
    if (!emitting_ && alive_ == 0) playing_ = false;
    return wasAlive && !IsAlive() ? Change::Stopped : Change::None;
}

// ---- ParticleSystem ----

template <class F>
void ParticleSystem::ForEachSystem(bool withChildren, F&& f) {
    if (!withChildren) {
        f(*this);
        return;
    }
    // Inactive children are cleared and cannot play, so they are left out.
    entity().VisitSubtree(false, [&](const Entity& e) {
        for (auto& c : e.components())
            if (auto* ps = dynamic_cast<ParticleSystem*>(c.get())) f(*ps);
        return true;
    });
}

void ParticleSystem::Report(ParticleModel::Change change) {
    if (change == ParticleModel::Change::Stopped && notifyOnStop) stopped.Raise();
}

void ParticleSystem::Play(bool withChildren) {
    ForEachSystem(withChildren, [](ParticleSystem& ps) {
        // A system that does not advance would stay alive for ever.
        if (ps.isActiveAndEnabled()) ps.model_.Play(ps);
    });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    ForEachSystem(withChildren, [clear](ParticleSystem& ps) { ps.Report(ps.model_.Stop(clear)); });
}

void ParticleSystem::Clear(bool withChildren) {
    ForEachSystem(withChildren, [](ParticleSystem& ps) { ps.Report(ps.model_.ClearParticles()); });
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    if (!withChildren) return model_.IsAlive();
    bool alive = false;
    entity().VisitSubtree(false, [&](const Entity& e) {
        for (auto& c : e.components())
            if (auto* ps = dynamic_cast<const ParticleSystem*>(c.get()); ps && ps->model_.IsAlive()) alive = true;
        return !alive;
    });
    return alive;
}

// Starts only this system's model; child systems follow their own playOnEnable.
void ParticleSystem::OnEnabled() {
    world().Service<RenderList>().Add(*this);
    if (playOnEnable) model_.Play(*this);
}

// Disabling discards the particles without raising stopped, whatever notifyOnStop says.
void ParticleSystem::OnDisabled() {
    model_.Reset();
    if (auto* list = world().FindService<RenderList>()) list->Remove(*this);
}

// The system itself is passed as the settings, so edited fields take effect on the next frame.
void ParticleSystem::OnFrame() {
    const TimeState& t = world().time();
    Report(model_.Advance(*this, useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime));
}

BH_REGISTER_COMPONENT(ParticleSystem, "ParticleSystem") {
    RegisterParticleSettings(r);
    r.Field("playOnEnable", &ParticleSystem::playOnEnable);
    r.Field("notifyOnStop", &ParticleSystem::notifyOnStop);
    r.Op("Play", &ParticleSystem::PlayOp);
    r.Op("Stop", &ParticleSystem::StopOp);
}

// ---- Effects with a lifetime ----

void DestroyAfter::OnCreate() {
    if (seconds >= 0) world().Destroy(entity(), seconds);
}

BH_REGISTER_COMPONENT(DestroyAfter, "DestroyAfter") { r.Field("seconds", &DestroyAfter::seconds); }

// A negative destroyAfter leaves the copy's lifetime to the caller. The result is null when
// Instantiate gives none.
Entity* SpawnEffect(World& world, const Entity& original, const Vec3& position, const Quat& rotation,
                    float destroyAfter) {
    Entity* copy = world.Instantiate(original, position, rotation);
    if (copy && destroyAfter >= 0) world.Destroy(*copy, destroyAfter);
    return copy;
}

}  // namespace bh
