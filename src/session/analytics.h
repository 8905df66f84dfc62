// Start-up of the outside services: the event analytics service is activated once per run
// before the first scene, the progression analytics service is initialised shortly after a
// scene object is created, and the social network is initialised shortly after a scene
// object's first frame and told that the app was activated.
//
// Assumes: the SDK set of the run (bh::SdkSet::Current()) and the settings store are in
// place before EventAnalyticsActivator::Activate runs as the scene manager's start-up hook.
// Guarantees:
//  - Activation's first-activation-as-update flag is the negation of IsFirstLaunch(), so it
//    is false unless "FirstLaunch" was set from outside; the game never writes that key.
//  - Nothing here blocks or delays a scene; a failed social initialisation is only logged.
//  - A social answer that arrives after its SocialSdkManager was destroyed (the scene
//    changed during the wait) still reports the app's activation, with a warning.
//  - Each load of a scene holding the components starts them again; the SDKs decide what
//    a repeat means.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/routine.h"

namespace barnhold {

class EventAnalyticsActivator {
public:
    static constexpr const char* kFirstLaunchKey = "FirstLaunch";

    // Builds the configuration (API key, first-activation flag) and activates the SDK.
    static void Activate();
    // True when "FirstLaunch" reads 0; a missing key counts as 0.
    static bool IsFirstLaunch();
};

class ProgressionAnalyticsInit : public bh::Component {
public:
    static constexpr float kInitDelay = 0.2f;

    void InvokeProgressionInit();

    void OnCreate() override;
    void OnDisabled() override;
    void OnDestroyed() override;
};

class SocialSdkManager : public bh::Component {
public:
    float delayBeforeInit = 0.5f;

    // Completion of the social SDK's initialisation.
    void InitCallback();

    void OnFirstFrame() override;

private:
    bh::Routine InitRoutine();
    // Reports the activation when the SDK is initialised; needs no manager.
    static void FinishInit();
};

}  // namespace barnhold
