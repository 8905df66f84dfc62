/*
 * Turns analytics and social requests into SdkCall records and passes each one to the virtual
 * Record, which decides where it goes. LocalSdks appends it as a JSON line to an outbox file per
 * service, and the silent fallback drops it. Callers reach the installed set through Current.
 * Social start-up takes a second path, from Initialize through the virtual StartSocialInit to
 * FinishSocialInit, so that RecordingSdks can hold back its completion.
 */
#include "platform/sdk/sdk.h"

#include "platform/core/log.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>

namespace bh {

namespace {
constexpr const char* kEventService = "event-analytics";
constexpr const char* kProgressionService = "progression-analytics";
constexpr const char* kSocialService = "social";

// The result is a view into the argument and must not outlive it. The casts matter because isspace
// is undefined for negative char values.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The fallback when nothing is installed: it must record nothing visible and never fail.
class SilentSdks : public RecordingSdks {
protected:
    void Record(const SdkCall&) override {}
};

// Not owned: whoever installs a set must keep it alive until another set or null is installed.
SdkSet* g_current = nullptr;
}  // namespace

bool IsUuidText(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The hyphens split the text into groups of 8, 4, 4, 4 and 12 digits, which with four
        // hyphens makes 36. Only this layout is checked, in either letter case, not the version
        // digits.
        const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenSlot ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::string ReadAnalyticsKey(const DataFolder& folder) {
    if (const char* env = std::getenv(kAnalyticsKeyVariable)) {
        std::string_view v = Trim(env);
        // A variable that is set but blank counts as absent, so the file is still tried.
        if (!v.empty()) return std::string(v);
    }
    std::optional<std::string> file = folder.ReadAll(kAnalyticsKeyFile);
    if (!file) return {};
    std::string_view text = *file;
    // Only the first line counts. Without a newline, find gives npos and substr keeps the whole
    // text; Trim also removes the carriage return of a Windows line ending.
    text = text.substr(0, text.find('\n'));
    return std::string(Trim(text));
}

const char* ToString(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start: return "start";
        case ProgressionStatus::Complete: return "complete";
        case ProgressionStatus::Fail: return "fail";
    }
    // Reached only by a value cast from outside the enum; the switch has no default, so compilers
    // can warn about a missing case.
    return "unknown";
}

std::string SdkCall::ToJsonLine() const {
    // The ordered type writes the keys in the order they are set here. Empty texts are left out,
    // and the service is not written.
    nlohmann::ordered_json j;
    j["call"] = call;
    if (!name.empty()) j["name"] = name;
    if (!status.empty()) j["status"] = status;
    // Stored as text, not as nested JSON: {"level":3} is written as a string with its quotes
    // escaped, so malformed parameters cannot break the line.
    if (!parameters.empty()) j["parameters"] = parameters;
    // Tests whether a value is present, so an explicit false is still written.
    if (firstActivationAsUpdate) j["firstActivationAsUpdate"] = *firstActivationAsUpdate;
    // Replacement keeps a stray byte in an event name from dropping the whole line.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- SdkSet ----

SdkSet& SdkSet::Current() {
    static SilentSdks silent;
    // Callers need no null check; Installed is the way to learn whether a real set is there.
    return g_current ? *g_current : silent;
}

SdkSet* SdkSet::Installed() { return g_current; }

void SdkSet::SetCurrent(SdkSet* set) { g_current = set; }

void SdkSet::Activate(const EventAnalyticsConfig& config) {
    // Only the key's state is reported: the key itself is a secret of the build.
    if (config.apiKey.empty())
        Log::Warning("Event analytics: no API key is configured; events are kept in the local outbox only");
    else if (!IsUuidText(config.apiKey))
        Log::Warning("Event analytics: the configured API key is not a 36-character UUID; events are kept in the "
                     "local outbox only");
    // A missing or malformed key only causes a warning, and the activation is recorded either way.
    // The key is not put into the call, so it does not reach the outbox.
    SdkCall c{kEventService, "activate"};
    c.firstActivationAsUpdate = config.firstActivationAsUpdate;
    Record(c);
}

void SdkSet::ReportEvent(std::string_view name, std::string_view jsonParameters) {
    SdkCall c{kEventService, "event"};
    c.name = name;
    c.parameters = jsonParameters;
    Record(c);
}

void SdkSet::SendBufferedEvents() { Record(SdkCall{kEventService, "send"}); }

void SdkSet::Initialize() {
    progressionInitialized_ = true;
    Record(SdkCall{kProgressionService, "initialize"});
}

void SdkSet::ReportProgression(ProgressionStatus status, std::string_view name) {
    SdkCall c{kProgressionService, "progression"};
    c.status = ToString(status);
    c.name = name;
    Record(c);
}

void SdkSet::Initialize(std::function<void()> onComplete) {
    // Recorded before start-up begins, so the attempt is on record even if completion is held back
    // or fails.
    Record(SdkCall{kSocialService, "initialize"});
    StartSocialInit(std::move(onComplete));
}

void SdkSet::ReportAppActivation() { Record(SdkCall{kSocialService, "app_activation"}); }

// Completes at once, so by default the callback runs before Initialize returns.
void SdkSet::StartSocialInit(std::function<void()> onComplete) { FinishSocialInit(true, onComplete); }

void SdkSet::FinishSocialInit(bool success, const std::function<void()>& onComplete) {
    // Set before the callback, which may therefore rely on it. A failure leaves the flag as it was
    // and still runs the callback, so a waiting caller is not stuck.
    if (success) socialInitialized_ = true;
    if (onComplete) onComplete();
}

// ---- LocalSdks ----

void LocalSdks::Record(const SdkCall& call) {
    // Any service other than the two analytics ones lands in the social outbox.
    const char* outbox = call.service == kEventService         ? kEventOutbox
                         : call.service == kProgressionService ? kProgressionOutbox
                                                               : kSocialOutbox;
    // A failed write is logged and the call is dropped; the caller is not told.
    if (!folder_.AppendLine(outbox, call.ToJsonLine()))
        Log::Error("SDK outbox: could not append a \"{}\" call to {}", call.call, outbox);
}

// ---- RecordingSdks ----

void RecordingSdks::StartSocialInit(std::function<void()> onComplete) {
    if (!holdSocialInit) {
        SdkSet::StartSocialInit(std::move(onComplete));
        return;
    }
    pendingSocialInit_ = std::move(onComplete);
    // A non-empty function doubles as the mark of a pending start-up, so a missing callback
    // becomes one that does nothing. Otherwise CompleteSocialInit would report nothing to
    // complete.
    if (!pendingSocialInit_) pendingSocialInit_ = [] {};
}

bool RecordingSdks::CompleteSocialInit(bool success) {
    if (!pendingSocialInit_) return false;
    std::function<void()> done = std::move(pendingSocialInit_);
    // Cleared explicitly because a moved-from function has no specified state, and before the
    // callback runs, so that a new Initialize made inside it can be held in turn.
    pendingSocialInit_ = nullptr;
    FinishSocialInit(success, done);
    return true;
}

std::vector<SdkCall> RecordingSdks::CallsOf(std::string_view service) const {
    // Returns copies in call order, which stay valid while further calls are recorded.
    std::vector<SdkCall> out;
    for (const SdkCall& c : calls)
        if (c.service == service) out.push_back(c);
    return out;
}

}  // namespace bh
