#include "platform/sdk/sdk.h"

#include "platform/core/log.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace bh {
namespace {

namespace fs = std::filesystem;

// Has the accepted form: 32 hex digits and 4 hyphens, 36 characters in all.
constexpr const char* kValidKey = "3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6f";

// A fresh data folder and a clean key variable for each test; both are put back afterwards.
class SdkFolder : public ::testing::Test {
protected:
    SdkFolder() {
        // The value is copied before the variable is cleared, because the pointer from getenv may
        // not survive that. The optional keeps "unset" apart from "set but empty", so the
        // destructor can restore either.
        if (const char* v = std::getenv(kAnalyticsKeyVariable)) savedEnv_ = v;
        ::unsetenv(kAnalyticsKeyVariable);
    }
    ~SdkFolder() override {
        if (savedEnv_)
            ::setenv(kAnalyticsKeyVariable, savedEnv_->c_str(), 1);
        else
            ::unsetenv(kAnalyticsKeyVariable);
    }

    DataFolder folder() const { return DataFolder(root_); }
    // ASSERT needs a void function, and on failure it leaves only this helper, not the calling
    // test.
    void WriteKeyFile(const std::string& text) { ASSERT_TRUE(folder().WriteAllAtomic(kAnalyticsKeyFile, text)); }
    // A missing file gives an empty list, and a line that is not valid JSON throws and fails the
    // test.
    std::vector<nlohmann::json> Outbox(const char* name) const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(root_ / name);
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    std::string AllOutboxText() const {
        std::string all;
        for (const char* name : {LocalSdks::kEventOutbox, LocalSdks::kProgressionOutbox, LocalSdks::kSocialOutbox})
            if (auto text = folder().ReadAll(name)) all += *text;
        return all;
    }

    LogCapture log_;
    test::TempFolder tmp_;
    // Initialised from tmp_, so it must stay declared after it: members are built in declaration
    // order.
    const fs::path root_ = tmp_.Path();
    std::optional<std::string> savedEnv_;
};

// Upper case is accepted. The last three bad texts keep the right length of 36, so the length
// alone cannot reject them; in the braced one even the hyphens are in place and only the braces
// fail as hex digits.
TEST(SdkKey, UuidTextIsFiveHexGroupsOf8_4_4_4_12) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {kValidKey, true},
        {"3F2A9C1E-7B4D-4E8A-9C0F-1A2B3C4D5E6F", true},
        {"", false},
        {"3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6", false},    // 35 characters
        {"3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6f0", false},  // 37
        {"3f2a9c1e7-b4d-4e8a-9c0f-1a2b3c4d5e6f", false},   // hyphen out of place
        {"3f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6g", false},   // not hex
        {"{f2a9c1e-7b4d-4e8a-9c0f-1a2b3c4d5e6}", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUuidText(c.text), c.ok) << c.text;
}

TEST_F(SdkFolder, KeyComesFromTheVariableBeforeTheFile) {
    EXPECT_EQ(ReadAnalyticsKey(folder()), "");
    // Only the first line counts, and the spaces around it are trimmed.
    WriteKeyFile(std::string("  ") + kValidKey + "  \nsecond line\n");
    EXPECT_EQ(ReadAnalyticsKey(folder()), kValidKey);
    ::setenv(kAnalyticsKeyVariable, "from-env", 1);
    // Reading does not check the form: any text in the variable that is not empty wins over a
    // valid file.
    EXPECT_EQ(ReadAnalyticsKey(folder()), "from-env");
    ::setenv(kAnalyticsKeyVariable, "", 1);  // empty counts as unset
    EXPECT_EQ(ReadAnalyticsKey(folder()), kValidKey);
}

TEST_F(SdkFolder, OutboxesHoldExactlyTheCallsMadeAndNeverTheKey) {
    WriteKeyFile(kValidKey);
    LocalSdks sdks(folder());
    sdks.Activate({sdks.ApiKey(), false});
    sdks.ReportEvent("level_complete", R"({"level":3})");
    sdks.SendBufferedEvents();
    // The analytics calls above must not count as initialising the progression SDK, which has its
    // own call.
    EXPECT_FALSE(sdks.InitializeCalled());
    sdks.Initialize();
    EXPECT_TRUE(sdks.InitializeCalled());
    sdks.ReportProgression(ProgressionStatus::Complete, "level_ 3");
    int callbacks = 0;
    // This overload belongs to the social SDK and is written to a different outbox than the one
    // without arguments. The callback has already run when the call returns.
    sdks.Initialize([&] { ++callbacks; });
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(sdks.IsInitialized());
    sdks.ReportAppActivation();

    using nlohmann::json;
    // The parameters stay a string holding JSON text; they are not parsed into a nested object.
    EXPECT_EQ(Outbox(LocalSdks::kEventOutbox),
              (std::vector<json>{json{{"call", "activate"}, {"firstActivationAsUpdate", false}},
                                 json{{"call", "event"}, {"name", "level_complete"}, {"parameters", R"({"level":3})"}},
                                 json{{"call", "send"}}}));
    EXPECT_EQ(Outbox(LocalSdks::kProgressionOutbox),
              (std::vector<json>{json{{"call", "initialize"}},
                                 json{{"call", "progression"}, {"status", "complete"}, {"name", "level_ 3"}}}));
    EXPECT_EQ(Outbox(LocalSdks::kSocialOutbox),
              (std::vector<json>{json{{"call", "initialize"}}, json{{"call", "app_activation"}}}));
    EXPECT_EQ(AllOutboxText().find(kValidKey), std::string::npos);
    EXPECT_EQ(log_.Count(LogLevel::Warning), 0);
    EXPECT_FALSE(log_.Contains(kValidKey));
}

TEST_F(SdkFolder, AMissingOrMalformedKeyWarnsOnceAndStillRecords) {
    const char* malformed = "not-a-key-but-a-secret-all-the-same";
    for (const char* key : {"", malformed}) {
        // Each round needs empty outboxes and an empty log, or the counts below would include the
        // round before. The calls must also cope with the folder being gone.
        fs::remove_all(root_);
        log_.Clear();
        // The empty case leaves the variable unset, as the fixture made it, and so stands for no
        // key at all.
        if (*key) ::setenv(kAnalyticsKeyVariable, key, 1);
        LocalSdks sdks(folder());
        sdks.Activate({sdks.ApiKey(), true});
        sdks.ReportEvent("level_fail", R"({"level":4})");
        // Two calls are made but only one warning may appear. Both calls are still recorded, so a
        // bad key loses no data.
        EXPECT_EQ(log_.Count(LogLevel::Warning), 1) << key;
        EXPECT_EQ(Outbox(LocalSdks::kEventOutbox).size(), 2u) << key;
        EXPECT_EQ(Outbox(LocalSdks::kEventOutbox)[0]["firstActivationAsUpdate"], true);
        if (*key) {
            // A malformed key may still be a real secret mistyped, so the warning must not quote
            // it.
            EXPECT_FALSE(log_.Contains(key));
            EXPECT_EQ(AllOutboxText().find(key), std::string::npos);
        }
    }
}

// While held, Initialize() only stores its callback, and CompleteSocialInit() runs it with the
// chosen result, or returns false if none is waiting. Failure also runs the callback, so callers
// must ask IsInitialized() instead of taking the callback as success. A second attempt is allowed,
// and both attempts are recorded.
TEST(SdkRecording, HeldSocialInitEndsWhenTheTestSaysAndFailureLeavesItUninitialised) {
    RecordingSdks sdks;
    sdks.holdSocialInit = true;
    int callbacks = 0;
    EXPECT_FALSE(sdks.CompleteSocialInit(true));  // nothing pending
    sdks.Initialize([&] { ++callbacks; });
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(sdks.CompleteSocialInit(false));
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(sdks.IsInitialized());
    sdks.Initialize([&] { ++callbacks; });
    EXPECT_TRUE(sdks.CompleteSocialInit(true));
    EXPECT_TRUE(sdks.IsInitialized());
    EXPECT_EQ(sdks.CallsOf("social").size(), 2u);
}

TEST(SdkRecording, ScopedInstallPutsBackTheEarlierSetAndCurrentIsNeverNull) {
    EXPECT_EQ(SdkSet::Installed(), nullptr);
    SdkSet::Current().ReportEvent("dropped", "{}");  // the silent fallback takes it
    // Declared outside the scopes so that both sets outlive the objects that install them.
    RecordingSdks outer, inner;
    {
        ScopedSdks a(outer);
        {
            ScopedSdks b(inner);
            EXPECT_EQ(&SdkSet::Current(), &inner);
        }
        EXPECT_EQ(&SdkSet::Current(), &outer);
    }
    // Leaving the outermost scope restores even the state of having nothing installed.
    EXPECT_EQ(SdkSet::Installed(), nullptr);
}

}  // namespace
}  // namespace bh
