#include "platform/animation/timeline.h"

#include "platform/assets/asset_database.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {
// A frame far longer than a tiny looping timeline must not spin.
constexpr int kMaxLoopsPerAdvance = 8;
}  // namespace

// ---- Asset ----

std::shared_ptr<TimelineAsset> TimelineAsset::FromJson(const Json& data,
                                                       const std::function<void(std::string_view)>& warn) {
    auto say = [&](const std::string& s) {
        if (warn) warn(s);
    };
    if (!data.is_object()) {
        say("a timeline must be an object");
        return nullptr;
    }
    auto t = std::make_shared<TimelineAsset>();
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it.key() != "type" && it.key() != "name" && it.key() != "duration" && it.key() != "signals")
            say("unknown key \"" + it.key() + "\"; ignored");
    if (auto it = data.find("name"); it != data.end() && it->is_string()) t->name = it->get<std::string>();
    if (auto it = data.find("duration"); it != data.end()) {
        if (it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() >= 0) t->duration = it->get<double>();
        else say("duration: expected a number of seconds >= 0; 0 used");
    } else {
        say("no duration; 0 used");
    }
    if (auto it = data.find("signals"); it != data.end()) {
        if (!it->is_array()) {
            say("signals: expected an array; ignored");
        } else {
            for (size_t i = 0; i < it->size(); ++i) {
                const Json& s = (*it)[i];
                const std::string at = "signals[" + std::to_string(i) + "]";
                if (!s.is_object() || !s.contains("op") || !s["op"].is_string() || s["op"].get<std::string>().empty()) {
                    say(at + ": a signal needs an operation name (\"op\"); left out");
                    continue;
                }
                TimelineSignalDef def;
                def.op = s["op"].get<std::string>();
                if (s.contains("time") && s["time"].is_number() && std::isfinite(s["time"].get<double>())) {
                    def.time = s["time"].get<double>();
                } else {
                    say(at + ": expected a time in seconds; 0 used");
                }
                if (def.time < 0 || def.time > t->duration) {
                    say(at + ": time outside the timeline; clamped");
                    def.time = std::clamp(def.time, 0.0, t->duration);
                }
                if (s.contains("arg")) {
                    if (s["arg"].is_number_integer()) def.arg = s["arg"].get<int>();
                    else say(at + ".arg: expected a whole number; ignored");
                }
                for (auto k = s.begin(); k != s.end(); ++k)
                    if (k.key() != "time" && k.key() != "op" && k.key() != "arg")
                        say(at + ": unknown key \"" + k.key() + "\"; ignored");
                t->signals.push_back(std::move(def));
            }
        }
    }
    std::stable_sort(t->signals.begin(), t->signals.end(),
                     [](const TimelineSignalDef& a, const TimelineSignalDef& b) { return a.time < b.time; });
    return t;
}

namespace {
const bool g_timelineKind = [] {
    AssetDatabase::RegisterKind("Timeline", typeid(TimelineAsset),
                                [](const Json& data, FieldLoadContext& ctx) -> std::shared_ptr<void> {
                                    return TimelineAsset::FromJson(data, [&](std::string_view p) { ctx.Warn(p); });
                                });
    return true;
}();
}  // namespace

// ---- Field codecs ----

bool FieldCodec<TimelineSignal>::Read(const Json& j, TimelineSignal& out, FieldLoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Warn("a signal is {\"time\": seconds, \"event\": [bindings]}");
        return false;
    }
    TimelineSignal s;
    if (auto it = j.find("time"); it != j.end() && it->is_number() && std::isfinite(it->get<double>()) &&
                                  it->get<double>() >= 0) {
        s.time = it->get<double>();
    } else {
        ctx.Warn("a signal needs a time in seconds >= 0; 0 used");
    }
    if (auto it = j.find("event"); it != j.end()) FieldCodec<WiredEvent>::Read(*it, s.event, ctx);
    else ctx.Warn("a signal without \"event\" does nothing");
    out = std::move(s);
    return true;
}

Json FieldCodec<TimelineSignal>::Write(const TimelineSignal& v) {
    return Json{{"time", v.time}, {"event", FieldCodec<WiredEvent>::Write(v.event)}};
}

void FieldCodec<TimelineSignal>::Copy(const TimelineSignal& s, TimelineSignal& d, const CloneMap& m) {
    d.time = s.time;
    FieldCodec<WiredEvent>::Copy(s.event, d.event, m);
}

bool FieldCodec<TimelineEndMode>::Read(const Json& j, TimelineEndMode& out, FieldLoadContext& ctx) {
    if (j.is_string()) {
        const auto s = j.get<std::string>();
        if (s == "hold") out = TimelineEndMode::Hold;
        else if (s == "loop") out = TimelineEndMode::Loop;
        else if (s == "none") out = TimelineEndMode::None;
        else {
            ctx.Warn("expected \"hold\", \"loop\" or \"none\"");
            return false;
        }
        return true;
    }
    if (j.is_number_integer() && j.get<int>() >= 0 && j.get<int>() <= 2) {
        out = static_cast<TimelineEndMode>(j.get<int>());
        return true;
    }
    ctx.Warn("expected \"hold\", \"loop\" or \"none\"");
    return false;
}

Json FieldCodec<TimelineEndMode>::Write(const TimelineEndMode& v) {
    switch (v) {
        case TimelineEndMode::Hold: return "hold";
        case TimelineEndMode::Loop: return "loop";
        case TimelineEndMode::None: break;
    }
    return "none";
}

// ---- Player ----

double TimelinePlayer::Duration() const {
    if (timeline) return timeline->duration;
    return std::isfinite(duration) && duration > 0 ? duration : 0.0;
}

const std::vector<TimelinePlayer::Mark>& TimelinePlayer::Marks() {
    if (marksFor_ == timeline.get() && marksOwn_ == signals.size()) return marks_;
    marks_.clear();
    if (timeline)
        for (size_t i = 0; i < timeline->signals.size(); ++i) marks_.push_back({timeline->signals[i].time, false, i});
    for (size_t i = 0; i < signals.size(); ++i) marks_.push_back({signals[i].time, true, i});
    std::stable_sort(marks_.begin(), marks_.end(), [](const Mark& a, const Mark& b) { return a.time < b.time; });
    marksFor_ = timeline.get();
    marksOwn_ = signals.size();
    return marks_;
}

void TimelinePlayer::OnEnabled() {
    AnimationStepper::OnEnabled();
    if (playOnEnable && state_ == TimelineState::Stopped) Play();
}

void TimelinePlayer::Play() {
    if (state_ == TimelineState::Playing) return;
    if (state_ == TimelineState::Stopped) {
        // Data may have been edited while stopped.
        marksFor_ = nullptr;
        marksOwn_ = static_cast<size_t>(-1);
        fromStart_ = time_ <= 0;
    }
    state_ = TimelineState::Playing;
    ++generation_;
}

void TimelinePlayer::Pause() {
    if (state_ != TimelineState::Playing) return;
    state_ = TimelineState::Paused;
    ++generation_;
}

void TimelinePlayer::Stop() {
    if (state_ == TimelineState::Stopped) {
        time_ = 0;
        return;
    }
    StopNow();
}

void TimelinePlayer::StopNow() {
    state_ = TimelineState::Stopped;
    time_ = 0;
    fromStart_ = false;
    ++generation_;
    onStopped.Raise();
}

void TimelinePlayer::SetTime(double t) {
    const double d = Duration();
    if (!std::isfinite(t) || t < 0 || t > d) {
        Log::Warning("Timeline on \"{}\": time {} outside [0, {}]; clamped", name(), t, d);
        t = std::isfinite(t) ? std::clamp(t, 0.0, d) : 0.0;
    }
    time_ = t;
    fromStart_ = false;
    ++generation_;
}

void TimelinePlayer::AnimationStep(float scaled, float unscaled) {
    Advance(timeMode == AnimatorTimeMode::Unscaled ? unscaled : scaled);
}

bool TimelinePlayer::Fire(double from, double to, bool fromStart) {
    const uint64_t gen = generation_;
    const std::vector<Mark>& marks = Marks();
    // The marks stay as they are until the next advance, whatever a signal edits.
    for (size_t i = 0; i < marks.size(); ++i) {
        const Mark m = marks[i];
        if (m.time > to) break;
        if (fromStart ? m.time < from : m.time <= from) continue;
        if (m.own) {
            // A copy: a binding may edit this player's signals while it runs.
            if (m.index < signals.size()) WiredEvent(signals[m.index].event).Invoke();
        } else if (timeline && m.index < timeline->signals.size()) {
            const TimelineSignalDef& def = timeline->signals[m.index];
            Entity* target = receiver ? receiver.Get() : &entity();
            if (receiver.IsDestroyed()) target = nullptr;
            int called = target ? AnimationService::CallOnEntity(*target, def.op, def.arg) : 0;
            if (called == 0 && warned_.insert(def.op).second)
                Log::Warning("Timeline signal \"{}\" on \"{}\" has no receiver", def.op, name());
        }
        if (generation_ != gen) return false;
    }
    return true;
}

void TimelinePlayer::Advance(double delta) {
    if (state_ != TimelineState::Playing) return;
    if (!std::isfinite(delta) || delta < 0) delta = 0;
    const double d = Duration();
    double from = time_;
    double to = time_ + delta;
    bool fromStart = fromStart_;
    fromStart_ = false;
    for (int pass = 0; pass < kMaxLoopsPerAdvance; ++pass) {
        const double end = std::min(to, d);
        if (!Fire(from, end, fromStart)) return;
        if (to < d) {
            time_ = to;
            return;
        }
        switch (endMode) {
            case TimelineEndMode::Hold:
                time_ = d;
                return;
            case TimelineEndMode::None:
                time_ = d;
                StopNow();
                return;
            case TimelineEndMode::Loop:
                if (d <= 0) {
                    time_ = 0;
                    return;
                }
                to -= d;
                from = 0;
                fromStart = true;
                time_ = 0;
                break;
        }
    }
    time_ = std::clamp(to, 0.0, d);
}

BH_REGISTER_COMPONENT(TimelinePlayer, "TimelinePlayer") {
    r.Field("timeline", &TimelinePlayer::timeline);
    r.Field("signals", &TimelinePlayer::signals);
    r.Field("receiver", &TimelinePlayer::receiver);
    r.Field("duration", &TimelinePlayer::duration);
    r.Field("endMode", &TimelinePlayer::endMode);
    r.Field("timeMode", &TimelinePlayer::timeMode);
    r.Field("playOnEnable", &TimelinePlayer::playOnEnable);
    r.Op("Play", &TimelinePlayer::Play);
    r.Op("Stop", &TimelinePlayer::Stop);
    r.Op("Pause", &TimelinePlayer::Pause);
    r.Op("Resume", &TimelinePlayer::Resume);
}

}  // namespace bh
