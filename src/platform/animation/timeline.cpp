/*
 * Turns timeline JSON into a checked asset and plays it back on an entity. FromJson settles the
 * duration first and clamps signals and track keys against it, so an asset's times lie sorted in
 * [0, duration]. During playback AnimationStep hands a delta to Advance; Step moves the playhead
 * and calls Fire for the stretches it covers, then Pose writes the sampled tracks to the bound
 * entities. Signals may call back into the player while they run, so Play, Pause, StopNow and
 * SetTime bump generation_ when they take effect, and Fire ends as soon as it sees a change.
 */
#include "platform/animation/timeline.h"

#include "platform/assets/asset_database.h"
#include "platform/core/log.h"
#include "platform/math/format.h"
#include "platform/render/camera.h"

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
    // The one failure that yields no asset. Whatever is wrong further down costs a single value,
    // signal, key or track and leaves a warning, and the caller still gets a timeline.
    if (!data.is_object()) {
        say("a timeline must be an object");
        return nullptr;
    }
    auto t = std::make_shared<TimelineAsset>();
    for (auto it = data.begin(); it != data.end(); ++it)
        if (it.key() != "type" && it.key() != "name" && it.key() != "duration" && it.key() != "signals" &&
            it.key() != "tracks")
            say("unknown key \"" + it.key() + "\"; ignored");
    if (auto it = data.find("name"); it != data.end() && it->is_string()) t->name = it->get<std::string>();
    // Read before the signals and tracks, whatever the member order in the JSON, because both are
    // clamped against t->duration. With no usable duration it stays 0 and their times collapse to
    // 0.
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
                // The tests run from left to right and each needs the one before it: s["op"] on a
                // const object is valid only once contains has found the key, and get<std::string>
                // only on a string.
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
                // With a duration of 24, a signal at 30 moves to 24 and fires at the end, and one
                // at -1 moves to 0. Neither is dropped.
                if (def.time < 0 || def.time > t->duration) {
                    say(at + ": time outside the timeline; clamped");
                    def.time = std::clamp(def.time, 0.0, t->duration);
                }
                if (s.contains("arg")) {
                    // A JSON number written as 2.0 counts as floating point and is refused here.
                    // The signal itself is kept and calls its operation without an argument.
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
    // Stable, so signals that share a time keep their order in the file. Marks stores indices into
    // this sorted list, not into the JSON array.
    std::stable_sort(t->signals.begin(), t->signals.end(),
                     [](const TimelineSignalDef& a, const TimelineSignalDef& b) { return a.time < b.time; });
    if (auto it = data.find("tracks"); it != data.end()) {
        // ReadTrack takes the name for its messages and the duration for its clamping from *t, so
        // both must be set by now.
        if (it->is_array())
            for (size_t i = 0; i < it->size(); ++i) ReadTrack((*it)[i], i, *t, say);
        else
            say("timeline \"" + t->name + "\": tracks: expected an array; ignored");
    }
    return t;
}

namespace {
bool FiniteTime(const Json& j) { return j.is_number() && std::isfinite(j.get<double>()); }
}  // namespace

// Appends one track to `into`, or nothing. The track is built in a local and moved in only at the
// end, so each early return leaves the asset as it was, and a track that was left out does not
// reserve its name for a later one.
void TimelineAsset::ReadTrack(const Json& j, size_t index, TimelineAsset& into,
                              const std::function<void(const std::string&)>& say) {
    std::string at = "timeline \"" + into.name + "\", tracks[" + std::to_string(index) + "]";
    if (!j.is_object()) {
        say(at + ": a track is {\"name\": text, \"keys\": [...]}; left out");
        return;
    }
    TimelineTrack track;
    if (auto n = j.find("name"); n != j.end() && n->is_string() && !n->get<std::string>().empty()) {
        track.name = n->get<std::string>();
        at += " \"" + track.name + "\"";
    } else {
        say(at + ": a track needs a name; left out");
        return;
    }
    for (auto k = j.begin(); k != j.end(); ++k)
        if (k.key() != "name" && k.key() != "keys") say(at + ": unknown key \"" + k.key() + "\"; ignored");
    // The first track of a name wins, because bindings find their track by name alone and could
    // not tell two apart.
    if (into.FindTrack(track.name)) {
        say(at + ": a second track of that name; left out");
        return;
    }
    const Json* keys = j.contains("keys") ? &j["keys"] : nullptr;
    if (!keys || !keys->is_array()) {
        say(at + ": keys: expected an array of keys; track left out");
        return;
    }
    for (size_t i = 0; i < keys->size(); ++i) {
        const Json& k = (*keys)[i];
        const std::string key = at + " keys[" + std::to_string(i) + "]";
        if (!k.is_object()) {
            say(key + ": a key is {\"time\", \"position\", \"rotation\"(, \"fov\")}; left out");
            continue;
        }
        // One key is checked in a fixed order: time, position, rotation, fov. The first failure
        // fills `problem` and skips the rest, so a bad key gives one warning and is dropped whole;
        // a half-read pose would pull the track towards default values.
        TimelineTransformKey out;
        std::string problem;
        if (!k.contains("time") || !FiniteTime(k["time"])) {
            problem = "time: expected a finite number of seconds";
        } else {
            out.time = k["time"].get<double>();
            std::string error;
            if (!k.contains("position")) problem = "no position";
            else if (!Vec3FromJson(k["position"], out.position, error)) problem = "position: " + error;
            else if (!k.contains("rotation")) problem = "no rotation";
            else if (!QuatFromJson(k["rotation"], out.rotation, error)) problem = "rotation: " + error;
            else if (k.contains("fov")) {
                const Json& f = k["fov"];
                // Both ends are excluded: 0 and 180 degrees are refused, and the whole key goes
                // with them. A key that simply has no fov is fine and leaves out.fov empty.
                if (f.is_number() && std::isfinite(f.get<double>()) && f.get<double>() > 0 && f.get<double>() < 180)
                    out.fov = f.get<float>();
                else
                    problem = "fov: expected degrees between 0 and 180";
            }
        }
        if (!problem.empty()) {
            say(key + ": " + problem + "; key left out");
            continue;
        }
        for (auto m = k.begin(); m != k.end(); ++m)
            if (m.key() != "time" && m.key() != "position" && m.key() != "rotation" && m.key() != "fov")
                say(key + ": unknown key \"" + m.key() + "\"; ignored");
        if (out.time < 0 || out.time > into.duration) {
            say(key + ": time " + FormatGeneral(out.time) + " outside the timeline; clamped");
            out.time = std::clamp(out.time, 0.0, into.duration);
        }
        // Compares with the key kept just before, after clamping, so only the step backwards is
        // reported. Times 0, 5, 3, 4 warn once, at 3, and are sorted to 0, 3, 4, 5 below. Equal
        // times pass without a warning, since they make a cut.
        if (!track.keys.empty() && out.time < track.keys.back().time)
            say(key + ": time " + FormatGeneral(out.time) + " comes before the key ahead of it; keys sorted by time");
        track.keys.push_back(out);
    }
    if (track.keys.empty()) {
        say(at + ": no usable key; track left out");
        return;
    }
    // Sample searches by bisection and needs this order. Stability matters too: of two keys at one
    // time, the one written later must stay later for a cut to jump the right way.
    std::stable_sort(track.keys.begin(), track.keys.end(),
                     [](const TimelineTransformKey& a, const TimelineTransformKey& b) { return a.time < b.time; });
    into.tracks.push_back(std::move(track));
}

// A linear search that returns a pointer into `tracks`; adding or removing tracks may invalidate
// it.
const TimelineTrack* TimelineAsset::FindTrack(std::string_view trackName) const {
    for (const TimelineTrack& t : tracks)
        if (t.name == trackName) return &t;
    return nullptr;
}

// ---- Tracks ----

TimelineTrack::Pose TimelineTrack::Sample(double t) const {
    Pose pose{Vec3(0, 0, 0), QuatIdentity(), std::nullopt};
    if (keys.empty()) return pose;
    // The pair of keys around t; held at the ends. Two keys at one time are a cut: the
    // later one wins from that time on.
    auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                  [](double v, const TimelineTransformKey& k) { return v < k.time; });
    if (after == keys.begin()) {
        pose.position = keys.front().position;
        pose.rotation = keys.front().rotation;
    } else if (after == keys.end()) {
        pose.position = keys.back().position;
        pose.rotation = keys.back().rotation;
    } else {
        // Here a.time <= t < b.time, so the divisor cannot be zero, even at a cut. With keys at 0
        // and 6 and t = 1.5, u is 0.25, and a z going from -10 to 20 comes out at -2.5.
        const TimelineTransformKey& a = *(after - 1);
        const TimelineTransformKey& b = *after;
        const float u = static_cast<float>((t - a.time) / (b.time - a.time));
        pose.position = Lerp(a.position, b.position, u);
        pose.rotation = Slerp(a.rotation, b.rotation, u);
    }
    // The fov keys are a channel of their own: a key without one does not hold it.
    const TimelineTransformKey* before = nullptr;
    // Walks the sorted keys, remembering the last fov at or before t, until one lies after t. With
    // fov 50 at 0, none at 3 and 80 at 6, t = 3 gives u = 0.5 and a fov of 65.
    for (const TimelineTransformKey& k : keys) {
        if (!k.fov) continue;
        if (k.time > t) {
            // No fov key lies at or before t, so the first one to come is held backwards.
            if (!before || k.time <= before->time) {
                pose.fov = k.fov;
            } else {
                const float u = static_cast<float>((t - before->time) / (k.time - before->time));
                pose.fov = Lerp(*before->fov, *k.fov, u);
            }
            return pose;
        }
        before = &k;
    }
    // Past the last fov key its value is held. When no key has one, pose.fov stays empty and Pose
    // leaves the camera alone.
    if (before) pose.fov = before->fov;
    return pose;
}

namespace {
// Registers the kind while globals are initialised, before a load can ask for it. The typeid given
// here is what references are compared with, so it must name the type that FromJson really makes.
// A null from FromJson passes through and the database leaves the asset out.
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
    // Only a value that is not an object fails. A bad time or a missing event still gives a
    // signal, and `out` is written once, at the end, so a failed read leaves it untouched.
    if (!j.is_object()) {
        ctx.Warn("a signal is {\"time\": seconds, \"event\": [bindings]}");
        return false;
    }
    TimelineSignal s;
    // There is no upper check, because the duration is not known to this codec. A signal later
    // than the player's duration stays in the list but is never reached by Fire, which gets no
    // span past the end.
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
    // The clone map goes along so that the event's targets can be remapped to the copied entities.
    FieldCodec<WiredEvent>::Copy(s.event, d.event, m);
}

bool FieldCodec<TimelineBindings>::Read(const Json& j, TimelineBindings& out, FieldLoadContext& ctx) {
    if (!j.is_object()) {
        ctx.Warn("bindings: expected {\"track name\": \"#path/of/entity\", ...}");
        return false;
    }
    // Collected aside and moved over at the end, so the new bindings replace the old set instead
    // of merging with it.
    TimelineBindings read;
    for (auto it = j.begin(); it != j.end(); ++it) {
        Handle<Entity> e;
        // An unresolved reference has warned already; its track then warns as unbound.
        if (FieldCodec<Handle<Entity>>::Read(it.value(), e, ctx) && e) read[it.key()] = e;
    }
    out = std::move(read);
    return true;
}

Json FieldCodec<TimelineBindings>::Write(const TimelineBindings& v) {
    Json o = Json::object();
    for (const auto& [track, e] : v) o[track] = FieldCodec<Handle<Entity>>::Write(e);
    return o;
}

void FieldCodec<TimelineBindings>::Copy(const TimelineBindings& s, TimelineBindings& d, const CloneMap& m) {
    // Cleared first, or tracks bound only in the destination would survive the copy.
    d.clear();
    for (const auto& [track, e] : s) d[track] = m.Remap(e);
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
    // The number form relies on the enumerator values in the header: 0 hold, 1 loop, 2 none. Write
    // turns it into the name, so a 1 that was read goes out as "loop".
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

// Merges the asset's signals and the player's own into one list by time. The cache is keyed only
// by the asset's address and the number of own signals, so a changed time or an edit inside the
// asset goes unnoticed until Play from the stopped state discards it.
const std::vector<TimelinePlayer::Mark>& TimelinePlayer::Marks() {
    if (marksFor_ == timeline.get() && marksOwn_ == signals.size()) return marks_;
    marks_.clear();
    if (timeline)
        for (size_t i = 0; i < timeline->signals.size(); ++i) marks_.push_back({timeline->signals[i].time, false, i});
    for (size_t i = 0; i < signals.size(); ++i) marks_.push_back({signals[i].time, true, i});
    // The asset's signals were pushed first and the sort is stable, so at equal times they fire
    // before the player's own.
    std::stable_sort(marks_.begin(), marks_.end(), [](const Mark& a, const Mark& b) { return a.time < b.time; });
    marksFor_ = timeline.get();
    marksOwn_ = signals.size();
    return marks_;
}

void TimelinePlayer::OnEnabled() {
    AnimationStepper::OnEnabled();
    // A player disabled while playing or paused still has that state and simply goes on; only a
    // stopped one is started.
    if (playOnEnable && state_ == TimelineState::Stopped) Play();
}

void TimelinePlayer::Play() {
    if (state_ == TimelineState::Playing) return;
    if (state_ == TimelineState::Stopped) {
        // Data may have been edited while stopped.
        marksFor_ = nullptr;
        // Clearing marksFor_ is not enough, since a player without an asset has a null timeline
        // that would match it. No real list has this size, so the next Marks call rebuilds.
        marksOwn_ = static_cast<size_t>(-1);
        // Starting at 0 makes the first span include 0 itself. Starting after SetTime(5) does not,
        // so a signal at exactly 5 is passed over. A resume skips this block and keeps the flag,
        // so pausing before the first advance does not lose the signals at 0.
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
    // Already stopped, so only a time set in the meantime is rewound, and onStopped is not raised
    // again.
    if (state_ == TimelineState::Stopped) {
        time_ = 0;
        return;
    }
    StopNow();
}

// The state is complete before onStopped is raised, so a handler may call Play at once. Were it
// raised first, Play would still see Playing and return without doing anything.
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
        // Clamping cannot repair NaN, and an infinite time has no sensible place either, so both
        // become 0. A finite 30 on a timeline of 24 becomes 24.
        t = std::isfinite(t) ? std::clamp(t, 0.0, d) : 0.0;
    }
    time_ = t;
    fromStart_ = false;
    ++generation_;
    Pose();
}

void TimelinePlayer::Pose() {
    const TimelineAsset* asset = timeline.get();
    if (!asset) return;
    if (!bindingsChecked_) {
        // Set only once there is an asset, so a player that receives its timeline later still gets
        // its bindings checked.
        bindingsChecked_ = true;
        for (const auto& [track, e] : bindings)
            if (!asset->FindTrack(track))
                Log::Warning("Timeline \"{}\" on \"{}\": binding \"{}\" names no track of the timeline", asset->name,
                             name(), track);
    }
    for (const TimelineTrack& track : asset->tracks) {
        auto found = bindings.find(track.name);
        Entity* target = found != bindings.end() ? found->second.Get() : nullptr;
        // A missing binding, a dead handle and an entity about to be destroyed are treated alike:
        // one warning per track name, then the track is skipped while the others still pose.
        if (!target || target->IsPendingDestroy()) {
            if (warnedTracks_.insert(track.name).second)
                Log::Warning("Timeline \"{}\" on \"{}\": track \"{}\" has no bound entity; skipped", asset->name,
                             name(), track.name);
            continue;
        }
        const TimelineTrack::Pose pose = track.Sample(time_);
        target->transform().SetPositionAndRotation(pose.position, pose.rotation);
        if (!pose.fov) continue;
        // A missing camera affects only the fov; the transform is already set. The newline added
        // to the name keeps this warning apart from the unbound one, as both share warnedTracks_.
        if (Camera* cam = target->GetComponent<Camera>())
            cam->fieldOfView = *pose.fov;
        else if (warnedTracks_.insert(track.name + "\n").second)
            Log::Warning("Timeline \"{}\" on \"{}\": track \"{}\" has fov keys but \"{}\" has no camera",
                         asset->name, name(), track.name, target->name());
    }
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
        // The marks are sorted by time, so nothing after this one can be due.
        if (m.time > to) break;
        // The lower end is open so that neighbouring spans do not share a signal: (1, 2.5] and
        // (2.5, 4] fire one at 2.5 once. With fromStart the lower end is closed, which is how a
        // signal at 0 gets its turn.
        if (fromStart ? m.time < from : m.time <= from) continue;
        if (m.own) {
            // A copy: a binding may edit this player's signals while it runs.
            if (m.index < signals.size()) WiredEvent(signals[m.index].event).Invoke();
        } else if (timeline && m.index < timeline->signals.size()) {
            const TimelineSignalDef& def = timeline->signals[m.index];
            Entity* target = receiver ? receiver.Get() : &entity();
            // An unset receiver means the player's own entity, but one that was set and then
            // destroyed must not fall back to it.
            if (receiver.IsDestroyed()) target = nullptr;
            int called = target ? AnimationService::CallOnEntity(*target, def.op, def.arg) : 0;
            if (called == 0 && warned_.insert(def.op).second)
                Log::Warning("Timeline signal \"{}\" on \"{}\" has no receiver", def.op, name());
        }
        // The signal just run has played, paused, stopped or moved this player, so the remaining
        // marks belong to a span that no longer holds.
        if (generation_ != gen) return false;
    }
    return true;
}

void TimelinePlayer::Advance(double delta) {
    if (state_ != TimelineState::Playing) return;
    Step(delta);
    // A signal that stopped the timeline left the entities where they were.
    if (state_ != TimelineState::Stopped) Pose();
}

void TimelinePlayer::Step(double delta) {
    // A bad delta counts as no time passed. The step still runs, so signals at 0 fire even on a
    // first advance of zero seconds.
    if (!std::isfinite(delta) || delta < 0) delta = 0;
    const double d = Duration();
    double from = time_;
    double to = time_ + delta;
    bool fromStart = fromStart_;
    // Consumed before firing, so a signal that stops and replays the timeline can set it again for
    // the next advance.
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
                // Pose needs the playhead at the end, and StopNow puts it back to 0, so the last
                // pose has to be written between the two.
                time_ = d;
                Pose();
                StopNow();
                return;
            case TimelineEndMode::Loop:
                // Without length, `to` would never shrink and each pass would fire the same
                // signals again.
                if (d <= 0) {
                    time_ = 0;
                    return;
                }
                // With a duration of 4, a playhead at 3 and a delta of 2, the first pass fires (3,
                // 4], `to` drops from 5 to 1, and the second fires [0, 1]. time_ goes to 0 before
                // that pass, so code called by its signals reads the new round.
                to -= d;
                from = 0;
                fromStart = true;
                time_ = 0;
                break;
        }
    }
    // Reached only when the pass limit runs out. The time left over is clamped and fires nothing.
    time_ = std::clamp(to, 0.0, d);
}

// These names are the contract with scene data and signals: fields are read by them and operations
// called by them, so renaming one breaks the data that uses it.
BH_REGISTER_COMPONENT(TimelinePlayer, "TimelinePlayer") {
    r.Field("timeline", &TimelinePlayer::timeline);
    r.Field("signals", &TimelinePlayer::signals);
    r.Field("receiver", &TimelinePlayer::receiver);
    r.Field("bindings", &TimelinePlayer::bindings);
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
