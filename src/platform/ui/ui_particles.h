// UI particle images: particle effects drawn in the UI (the "zombies are coming" warning,
// the level-complete burst), with the same counting model as world particle systems
// (render/particles.h): play, stop, alive, and a stop notification.
//
// Unlike world systems they do not play on enable by default (the game plays them when
// their moment comes) and always report their stop. Sprite and colour are for front ends.
// Guarantees: Play is ignored while the element is switched off, and switching it off
// clears it without a report.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/render/particles.h"

#include <string>

namespace bh {

class UiParticles : public Component, public ParticleSettings {
public:
    std::string sprite;
    Color color{1, 1, 1, 1};
    bool playOnEnable = false;

    Event<> stopped;

    // Ignored while switched off (it would never advance).
    void Play() {
        if (isActiveAndEnabled()) model_.Play(*this);
    }
    void Stop(bool clear = false);
    bool IsAlive() const { return model_.IsAlive(); }
    bool isPlaying() const { return model_.isPlaying(); }
    bool isStopped() const { return model_.isStopped(); }
    int particleCount() const { return model_.particleCount(); }

    void StopOp() { Stop(); }

    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;

private:
    ParticleModel model_;
};

}  // namespace bh
