/*
 * Starts three outside services along separate paths that share no state. Event analytics is
 * activated by a static call with a freshly built configuration; progression analytics goes
 * through a delayed call made on creation; the social SDK goes through a routine that waits,
 * starts it and handles the answer in a callback. Each step fetches its SDK from SdkSet::Current()
 * when it runs, so the set must be in place by then.
 */
#include "session/analytics.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/sdk/sdk.h"
#include "platform/storage/settings_store.h"

using namespace bh;

namespace barnhold {

namespace {
const char* TrueFalse(bool b) { return b ? "True" : "False"; }
}  // namespace

// ---- Event analytics ----

bool EventAnalyticsActivator::IsFirstLaunch() { return SettingsStore::Current().GetInt(kFirstLaunchKey, 0) == 0; }

void EventAnalyticsActivator::Activate() {
    SdkSet& sdks = SdkSet::Current();
    EventAnalyticsConfig config;
    config.apiKey = sdks.ApiKey();
    // With no stored key GetInt returns its default 0, IsFirstLaunch() is true and the flag is
    // false. A stored 1 would make it true.
    config.firstActivationAsUpdate = !IsFirstLaunch();
    sdks.eventAnalytics().Activate(config);
}

// ---- Progression analytics ----

void ProgressionAnalyticsInit::OnCreate() {
    Log::Info("Progression analytics: initialise called {}",
              TrueFalse(SdkSet::Current().progressionAnalytics().InitializeCalled()));
    // The string matches the op name registered at the end of the file, so rename both together.
    CallLater("InvokeProgressionInit", kInitDelay);
}

void ProgressionAnalyticsInit::InvokeProgressionInit() {
    ProgressionAnalyticsSdk& sdk = SdkSet::Current().progressionAnalytics();
    Log::Info("Progression analytics: initialising");
    sdk.Initialize();
    Log::Info("Progression analytics: initialise called {}", TrueFalse(sdk.InitializeCalled()));
}

void ProgressionAnalyticsInit::OnDisabled() {
    Log::Info("Progression analytics: disabled; initialise called {}",
              TrueFalse(SdkSet::Current().progressionAnalytics().InitializeCalled()));
}

void ProgressionAnalyticsInit::OnDestroyed() {
    Log::Info("Progression analytics: destroyed; initialise called {}",
              TrueFalse(SdkSet::Current().progressionAnalytics().InitializeCalled()));
}

// ---- Social ----

void SocialSdkManager::OnFirstFrame() { StartRoutine(InitRoutine()); }

Routine SocialSdkManager::InitRoutine() {
    co_await WaitSeconds{delayBeforeInit};
    SocialSdk& sdk = SdkSet::Current().social();
    // An SDK that is already up, for example from an earlier scene, gets only the activation
    // report and no second Initialize().
    if (sdk.IsInitialized()) {
        sdk.ReportAppActivation();
        co_return;
    }
    // The SDK may answer after a scene change has destroyed this manager; the answer still
    // counts, so it is handled without the manager (whose name is kept for the log).
    sdk.Initialize([self = Handle<SocialSdkManager>(this), owner = entity().name()] {
        if (SocialSdkManager* m = self.Get()) {
            m->InitCallback();
            return;
        }
        Log::Warning("SocialSdkManager on \"{}\": the social SDK answered after the manager was destroyed; "
                     "handling the answer anyway",
                     owner);
        FinishInit();
    });
}

void SocialSdkManager::InitCallback() { FinishInit(); }

void SocialSdkManager::FinishInit() {
    SocialSdk& sdk = SdkSet::Current().social();
    // The callback carries no result, so success or failure is read back from the SDK here.
    if (sdk.IsInitialized()) {
        sdk.ReportAppActivation();
        Log::Info("Social SDK: initialised; app activation reported");
    } else {
        Log::Error("Social SDK: initialisation failed; the game goes on without it");
    }
}

BH_REGISTER_COMPONENT(ProgressionAnalyticsInit, "ProgressionAnalyticsInit") {
    r.Op("InvokeProgressionInit", &ProgressionAnalyticsInit::InvokeProgressionInit);
}

BH_REGISTER_COMPONENT(SocialSdkManager, "SocialSdkManager") {
    r.Field("delayBeforeInit", &SocialSdkManager::delayBeforeInit);
    r.Op("InitCallback", &SocialSdkManager::InitCallback);
}

}  // namespace barnhold
