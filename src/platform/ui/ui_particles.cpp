/*
 * Drives a particle model from the component's enable, disable and frame callbacks, and raises
 * `stopped` when Stop or a frame's advance reports that the model has stopped.
 */
#include "platform/ui/ui_particles.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"

namespace bh {

void UiParticles::Stop(bool clear) {
    if (model_.Stop(clear) == ParticleModel::Change::Stopped) stopped.Raise();
}

void UiParticles::OnEnabled() {
    if (playOnEnable) model_.Play(*this);
}

void UiParticles::OnDisabled() { model_.Reset(); }

void UiParticles::OnFrame() {
    const TimeState& t = world().time();
    // The model may also run out while advancing, so the report is checked here as well as in
    // Stop.
    if (model_.Advance(*this, useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime) == ParticleModel::Change::Stopped)
        stopped.Raise();
}

BH_REGISTER_COMPONENT(UiParticles, "UiParticles") {
    RegisterParticleSettings(r);
    r.Field("sprite", &UiParticles::sprite);
    r.Field("color", &UiParticles::color);
    r.Field("playOnEnable", &UiParticles::playOnEnable);
    r.Op("Play", &UiParticles::Play);
    r.Op("Stop", &UiParticles::StopOp);
}

}  // namespace bh
