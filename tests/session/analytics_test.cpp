/*
 * Checks when and how often the analytics and social services are started. The real SDKs are
 * replaced by a recorder that keeps each call in a list, and the tests compare that list with the
 * time stepped so far. Event analytics is activated from a start-up hook with a flag read from the
 * settings store; the other two are started by components after a delay.
 */
#include "session/analytics.h"

#include "platform/core/scene.h"
#include "platform/sdk/sdk.h"
#include "platform/storage/settings_store.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace barnhold::test {
namespace {

using namespace bh;

// The member order matters: sdks must exist before scoped takes it, and it is destroyed after
// scoped.
class AnalyticsStartTest : public bh::test::TestWorld, public ::testing::Test {
protected:
    AnalyticsStartTest() : scoped(sdks) { SettingsStore::SetCurrent(&store); }
    ~AnalyticsStartTest() override { SettingsStore::SetCurrent(nullptr); }

    int CountOf(const char* service, const char* call) const {
        int n = 0;
        // Filters by service first, because "initialize" is a call of more than one service.
        for (const SdkCall& c : sdks.CallsOf(service)) n += c.call == call;
        return n;
    }

    RecordingSdks sdks;
    ScopedSdks scoped;
    SettingsStore store;
};

TEST_F(AnalyticsStartTest, TheStartUpHookActivatesWithTheFlagFromFirstLaunch) {
    struct Case {
        std::optional<int> firstLaunch;
        bool asUpdate;
    };
    // A missing key and 0 both count as a first launch. The nonzero values 1 and 7 count as an
    // update, so the stored number works as a yes or no.
    const Case cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {7, true}};
    for (const Case& c : cases) {
        sdks.calls.clear();
        store.DeleteAll();
        if (c.firstLaunch) store.SetInt("FirstLaunch", *c.firstLaunch);
        // A world of its own for each case gives the hook a fresh start-up to run in. The scene
        // source only reports success, so no scene content takes part.
        World w;
        w.scenes().SetBuildList({"Boot"});
        w.scenes().SetSource([](World&, const std::string&) { return true; });
        w.scenes().AddStartupHook([] { EventAnalyticsActivator::Activate(); });
        ASSERT_TRUE(w.scenes().Start(0));
        const auto calls = sdks.CallsOf("event-analytics");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].call, "activate");
        EXPECT_EQ(calls[0].firstActivationAsUpdate, std::optional<bool>(c.asUpdate));
        EXPECT_EQ(EventAnalyticsActivator::IsFirstLaunch(), !c.asUpdate);
        // Read only: the game never writes the key.
        EXPECT_EQ(store.HasKey("FirstLaunch"), c.firstLaunch.has_value());
    }
    // The cases ran in worlds of their own, so the fixture's world is made current again.
    world().MakeCurrent();
}

TEST_F(AnalyticsStartTest, TheKeyReachesTheSdkButNeverTheLog) {
    // A key in UUID form passes silently. Another form gives one warning, which must not quote the
    // key.
    sdks.apiKey = "9b1deb4d-3b7d-4bad-9bdd-2b0d7b3dcb6d";
    EventAnalyticsActivator::Activate();
    EXPECT_EQ(log().Count(LogLevel::Warning), 0);
    sdks.apiKey = "secret-but-not-a-uuid";
    EventAnalyticsActivator::Activate();
    EXPECT_EQ(log().Count(LogLevel::Warning), 1);
    EXPECT_FALSE(log().Contains("secret-but-not-a-uuid"));
    for (const SdkCall& c : sdks.calls) EXPECT_EQ(c.ToJsonLine().find("secret"), std::string::npos);
}

TEST_F(AnalyticsStartTest, ProgressionInitRunsOnceFifthOfASecondAfterEachCreation) {
    Entity& holder = Create("Analytics");
    holder.AddComponent<ProgressionAnalyticsInit>();
    // The two waits bracket the 0.2 s delay: nothing at 0.19 s, the call by 0.22 s.
    StepSeconds(0.19);
    EXPECT_FALSE(sdks.InitializeCalled());
    StepSeconds(0.03);
    EXPECT_TRUE(sdks.InitializeCalled());
    EXPECT_EQ(CountOf("progression-analytics", "initialize"), 1);
    world().Destroy(holder);
    Step();
    EXPECT_EQ(CountOf("progression-analytics", "initialize"), 1);  // stays initialised, no more calls

    // A scene loaded again initialises again.
    Create("Analytics").AddComponent<ProgressionAnalyticsInit>();
    StepSeconds(0.25);
    EXPECT_EQ(CountOf("progression-analytics", "initialize"), 2);
}

TEST_F(AnalyticsStartTest, SocialStartsHalfASecondAfterTheFirstFrameAndReportsActivation) {
    Create("Social").AddComponent<SocialSdkManager>();
    // The same bracket around half a second: 0.45 s, then 0.55 s in all.
    StepSeconds(0.45);
    EXPECT_TRUE(sdks.calls.empty());
    StepSeconds(0.1);
    EXPECT_EQ(CountOf("social", "initialize"), 1);
    EXPECT_EQ(CountOf("social", "app_activation"), 1);
    EXPECT_TRUE(sdks.IsInitialized());

    // Already initialised: activation again without a second initialisation.
    Create("Social").AddComponent<SocialSdkManager>();
    StepSeconds(0.6);
    EXPECT_EQ(CountOf("social", "initialize"), 1);
    EXPECT_EQ(CountOf("social", "app_activation"), 2);
}

TEST_F(AnalyticsStartTest, ASocialAnswerThatComesLaterOrFailsIsHandled) {
    // Holds the answer back until CompleteSocialInit, so the request and its result can be checked
    // apart.
    sdks.holdSocialInit = true;
    Entity& holder = Create("Social");
    holder.AddComponent<SocialSdkManager>().delayBeforeInit = 0.1f;
    StepSeconds(0.2);
    EXPECT_EQ(CountOf("social", "initialize"), 1);
    EXPECT_EQ(CountOf("social", "app_activation"), 0);
    // A failed answer logs an error and reports no activation. The next manager then asks for
    // initialisation again, which makes the second call below.
    ASSERT_TRUE(sdks.CompleteSocialInit(false));
    EXPECT_EQ(log().Count(LogLevel::Error), 1);
    EXPECT_EQ(CountOf("social", "app_activation"), 0);

    // An answer after the manager's scene is gone still counts: the activation is reported.
    Entity& second = Create("Social2");
    second.AddComponent<SocialSdkManager>().delayBeforeInit = 0.1f;
    StepSeconds(0.2);
    EXPECT_EQ(CountOf("social", "initialize"), 2);
    // Both managers are gone before the answer arrives, so handling it can't rely on the component
    // still existing.
    world().Destroy(second);
    world().Destroy(holder);
    Step();
    // Cleared so that only what the late answer logs is counted.
    log().Clear();
    ASSERT_TRUE(sdks.CompleteSocialInit(true));
    EXPECT_EQ(CountOf("social", "app_activation"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning), 1);
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "\"Social2\""));
}

}  // namespace
}  // namespace barnhold::test
