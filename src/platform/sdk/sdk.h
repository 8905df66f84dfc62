// The outside services the game reports to: an event analytics service (named events with a
// JSON parameter text, buffered until sent), a progression analytics service (level start,
// complete and fail) and a social network (app activation). The game talks to them only
// through the three interfaces here; which implementation answers is chosen once per run.
//
// Two implementations: LocalSdks appends every call as one JSON object a line to an outbox
// file per service in the data folder ("sdk/event-analytics.jsonl",
// "sdk/progression-analytics.jsonl", "sdk/social.jsonl"), for a later uploader or a person to
// read; RecordingSdks keeps the calls in memory for tests.
//
// Assumes: main thread only; the installed set outlives its use (SetCurrent(nullptr) before
// it dies).
// Guarantees:
//  - Every call is recorded, whether or not an API key is present or valid.
//  - The API key is never logged and never written to an outbox or a recorded call.
//  - Activation with a missing key, or one that is not a UUID text (8-4-4-4-12 hex digits),
//    logs one warning per activation.
//  - Social initialisation always ends in its callback (at once for LocalSdks; when the test
//    says so for RecordingSdks with holdSocialInit).
//  - Current() is never null: with nothing installed it is a silent in-memory recorder.
#pragma once

#include "platform/storage/files.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bh {

// The setting and file the event analytics API key is read from.
inline constexpr const char* kAnalyticsKeyVariable = "BARNHOLD_ANALYTICS_KEY";
inline constexpr const char* kAnalyticsKeyFile = "analytics-key";

// True for 36 characters: five groups of 8, 4, 4, 4 and 12 hex digits joined by hyphens.
bool IsUuidText(std::string_view text);

// The environment variable when set and non-empty, else the first line of the key file in
// `folder` with surrounding blanks removed, else empty.
std::string ReadAnalyticsKey(const DataFolder& folder);

struct EventAnalyticsConfig {
    std::string apiKey;
    // Treat the first activation as an update of an older install; unset leaves it to the SDK.
    std::optional<bool> firstActivationAsUpdate;
};

class EventAnalyticsSdk {
public:
    virtual ~EventAnalyticsSdk() = default;
    virtual void Activate(const EventAnalyticsConfig& config) = 0;
    virtual void ReportEvent(std::string_view name, std::string_view jsonParameters) = 0;
    // Sends the buffered events now instead of at the SDK's next batch.
    virtual void SendBufferedEvents() = 0;
};

enum class ProgressionStatus { Start, Complete, Fail };
const char* ToString(ProgressionStatus status);  // "start", "complete", "fail"

class ProgressionAnalyticsSdk {
public:
    virtual ~ProgressionAnalyticsSdk() = default;
    virtual void Initialize() = 0;
    // Whether Initialize has been called in this run.
    virtual bool InitializeCalled() const = 0;
    virtual void ReportProgression(ProgressionStatus status, std::string_view name) = 0;
};

class SocialSdk {
public:
    virtual ~SocialSdk() = default;
    virtual bool IsInitialized() const = 0;
    virtual void Initialize(std::function<void()> onComplete) = 0;
    virtual void ReportAppActivation() = 0;
};

// One recorded call. `service` is "event-analytics", "progression-analytics" or "social";
// `call` is "activate", "event", "send", "initialize", "progression" or "app_activation".
struct SdkCall {
    std::string service;
    std::string call;
    std::string name;        // event or progression name
    std::string parameters;  // event parameter text
    std::string status;      // progression status
    std::optional<bool> firstActivationAsUpdate;

    // The outbox line: a JSON object with `service` left out (it is the file) and empty
    // members left out.
    std::string ToJsonLine() const;
};

// The three services of one run plus where their API key comes from.
class SdkSet : public EventAnalyticsSdk, public ProgressionAnalyticsSdk, public SocialSdk {
public:
    static SdkSet& Current();
    // Null when nothing is installed.
    static SdkSet* Installed();
    static void SetCurrent(SdkSet* set);

    EventAnalyticsSdk& eventAnalytics() { return *this; }
    ProgressionAnalyticsSdk& progressionAnalytics() { return *this; }
    SocialSdk& social() { return *this; }

    // The key for EventAnalyticsConfig; empty when none is configured.
    virtual std::string ApiKey() const = 0;

    void Activate(const EventAnalyticsConfig& config) override;
    void ReportEvent(std::string_view name, std::string_view jsonParameters) override;
    void SendBufferedEvents() override;
    void Initialize() override;
    bool InitializeCalled() const override { return progressionInitialized_; }
    void ReportProgression(ProgressionStatus status, std::string_view name) override;
    bool IsInitialized() const override { return socialInitialized_; }
    void Initialize(std::function<void()> onComplete) override;
    void ReportAppActivation() override;

protected:
    virtual void Record(const SdkCall& call) = 0;
    // Social initialisation: the default completes at once with success.
    virtual void StartSocialInit(std::function<void()> onComplete);
    void FinishSocialInit(bool success, const std::function<void()>& onComplete);

private:
    bool progressionInitialized_ = false;
    bool socialInitialized_ = false;
};

class LocalSdks : public SdkSet {
public:
    static constexpr const char* kEventOutbox = "sdk/event-analytics.jsonl";
    static constexpr const char* kProgressionOutbox = "sdk/progression-analytics.jsonl";
    static constexpr const char* kSocialOutbox = "sdk/social.jsonl";

    explicit LocalSdks(DataFolder folder) : folder_(std::move(folder)) {}
    std::string ApiKey() const override { return ReadAnalyticsKey(folder_); }

protected:
    void Record(const SdkCall& call) override;

private:
    DataFolder folder_;
};

class RecordingSdks : public SdkSet {
public:
    std::string apiKey;
    std::vector<SdkCall> calls;
    // Keeps the social initialisation pending until CompleteSocialInit.
    bool holdSocialInit = false;

    std::string ApiKey() const override { return apiKey; }
    // Ends a held social initialisation; false when none is pending.
    bool CompleteSocialInit(bool success);
    // The calls of one service, in order.
    std::vector<SdkCall> CallsOf(std::string_view service) const;

protected:
    void Record(const SdkCall& call) override { calls.push_back(call); }
    void StartSocialInit(std::function<void()> onComplete) override;

private:
    std::function<void()> pendingSocialInit_;
};

// Installs a set as current for its own life (tests, the runner); puts back the earlier one.
class ScopedSdks {
public:
    explicit ScopedSdks(SdkSet& set) : previous_(SdkSet::Installed()) { SdkSet::SetCurrent(&set); }
    ~ScopedSdks() { SdkSet::SetCurrent(previous_); }
    ScopedSdks(const ScopedSdks&) = delete;
    ScopedSdks& operator=(const ScopedSdks&) = delete;

private:
    SdkSet* previous_;
};

}  // namespace bh
