/*
 * Builds an AnimatorController from JSON and answers name lookups in it. Loading runs in one fixed
 * order, parameters, clips, then layers, because states and transitions refer by name to what was
 * read before them and keep array indices or copied values instead of names. Bad data does not
 * stop a load: it is reported through the warn callback with the path of the element, and then a
 * default is used or the element is left out; only a top level that is not an object gives null. A
 * static initialiser at the end registers the loader with AssetDatabase, which is how controllers
 * are reached as assets.
 */
#include "platform/animation/animator_controller.h"

#include "platform/assets/asset_database.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <unordered_map>
#include <utility>

namespace bh {

// Linear search; the first match wins. The index is what a transition keeps as its destination and
// a layer as its default state, so states must not be reordered or removed once those are
// resolved.
int AnimatorLayerDef::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

// The index returned here is stored in conditions and in a state's speedParam, so the parameter
// list must keep its order after loading. ReadParameters also uses it to refuse a second parameter
// of the same name.
int AnimatorController::FindParameter(std::string_view paramName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == paramName) return static_cast<int>(i);
    return -1;
}

// Gives each distinct name a small number, shared by all controllers in the process. ids.size() is
// evaluated before the insertion, so the first name gets 0 and the next new one 1; for a name
// already present emplace inserts nothing and returns the old entry with its number. The map is
// local to the constructor so that keys built as globals in other files find it initialised.
AnimatorParamKey::AnimatorParamKey(std::string name) : name_(std::move(name)) {
    static std::unordered_map<std::string, size_t> ids;
    // Uses name_, since the parameter `name` has been moved from by now.
    id_ = ids.emplace(name_, ids.size()).first->second;
}

// Finds a key's parameter by name and notes the index in byKey_ under the key's id. The table
// belongs to this controller while ids are process-wide, so it may have gaps: a key with id 5 on a
// table of 2 entries grows it to 6, the new ones -1. The noted indices hold only while the
// parameter list is unchanged.
int AnimatorController::LookUp(const AnimatorParamKey& key) const {
    if (key.id() >= byKey_.size()) byKey_.resize(key.id() + 1, -1);
    // A missing name is searched again on every use: it warns once, and costs no more.
    const int i = FindParameter(std::string_view(key.name()));
    byKey_[key.id()] = i;
    return i;
}

// Names of layers are not checked for duplicates on loading, so with two of the same name this
// gives the lower index.
int AnimatorController::FindLayer(std::string_view layerName) const {
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].name == layerName) return static_cast<int>(i);
    return -1;
}

// The pointer leads into the clips vector: adding a clip may move the storage and leave it
// dangling. ReadState appends clips while layers are being read, so do not hold a result across
// that.
const AnimationClipInfo* AnimatorController::FindClip(std::string_view clipName) const {
    for (const AnimationClipInfo& c : clips)
        if (c.name == clipName) return &c;
    return nullptr;
}

// True just once for each key: emplace reports whether the key was new, and the set remembers it
// for the life of the controller. Used to give a warning once instead of every frame.
bool AnimatorController::FirstTime(std::string_view key) const { return reported_.emplace(key).second; }

namespace {

constexpr float kDefaultLength = 1.0f;

// Typed access to JSON members with one shared contract: the result is true only when the member
// is present and valid, and `out` is written only then. So a caller puts the default in `out`
// first and may ignore the result. An absent member is silent; a present but unusable one warns. A
// caller that needs the member adds its own warning, so a wrong type there gives two.
class Reader {
public:
    // Keeps a reference, not a copy: the function passed in must outlive the reader. FromJson
    // meets this by making the reader a local.
    explicit Reader(const std::function<void(std::string_view)>& warn) : warn_(warn) {}

    void Warn(const std::string& where, std::string_view problem) const {
        if (!warn_) return;
        warn_(where.empty() ? std::string(problem) : where + ": " + std::string(problem));
    }

    // Warns of keys an object of this kind does not have.
    void CheckKeys(const Json& obj, const std::string& where, std::initializer_list<std::string_view> known) const {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            if (std::find(known.begin(), known.end(), it.key()) != known.end()) continue;
            Warn(where, "unknown key \"" + it.key() + "\"; ignored");
        }
    }

    const Json* Member(const Json& obj, const char* key) const {
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }

    bool Number(const Json& obj, const char* key, float& out, const std::string& where) const {
        const Json* v = Member(obj, key);
        if (!v) return false;
        // Written as a negated <= so that NaN, for which every comparison is false, is refused
        // along with infinities. The test is made in double, before the narrowing: 1e39 is a fine
        // double but has no float value, and converting it would be undefined.
        if (!v->is_number() || !(std::fabs(v->get<double>()) <= std::numeric_limits<float>::max())) {
            Warn(where + "." + key, "expected a number in the float range; default kept");
            return false;
        }
        out = v->get<float>();
        return true;
    }

    // Takes a whole number however the JSON holds it. The library's is_number_integer is true for
    // unsigned values too, so the first branch excludes them and the second compares them as
    // unsigned. A float passes when it has no fraction: 3.0 gives 3, while 3.5 and 4294967296 are
    // refused.
    bool Integer(const Json& obj, const char* key, int& out, const std::string& where) const {
        const Json* v = Member(obj, key);
        if (!v) return false;
        // Whole numbers past the int range are refused, not wrapped or cast (undefined).
        if (v->is_number_integer() && !v->is_number_unsigned() && std::in_range<int>(v->get<long long>())) {
            out = static_cast<int>(v->get<long long>());
            return true;
        }
        if (v->is_number_unsigned() && v->get<unsigned long long>() <= static_cast<unsigned long long>(INT_MAX)) {
            out = static_cast<int>(v->get<unsigned long long>());
            return true;
        }
        // The range is tested before the cast in the body, because converting a double outside the
        // int range is undefined.
        if (v->is_number_float() && std::isfinite(v->get<double>()) && v->get<double>() == std::floor(v->get<double>()) &&
            v->get<double>() >= INT_MIN && v->get<double>() <= INT_MAX) {
            out = static_cast<int>(v->get<double>());
            return true;
        }
        Warn(where + "." + key, "expected a whole number in the int range; default kept");
        return false;
    }

    bool Boolean(const Json& obj, const char* key, bool& out, const std::string& where) const {
        const Json* v = Member(obj, key);
        if (!v) return false;
        if (!v->is_boolean()) {
            Warn(where + "." + key, "expected true or false; default kept");
            return false;
        }
        out = v->get<bool>();
        return true;
    }

    bool Text(const Json& obj, const char* key, std::string& out, const std::string& where) const {
        const Json* v = Member(obj, key);
        if (!v) return false;
        if (!v->is_string()) {
            Warn(where + "." + key, "expected a text; default kept");
            return false;
        }
        out = v->get<std::string>();
        return true;
    }

    // An array member, or null (with a warning when present and not an array).
    const Json* Array(const Json& obj, const char* key, const std::string& where) const {
        const Json* v = Member(obj, key);
        // An explicit null counts as absent and is not warned about.
        if (!v || v->is_null()) return nullptr;
        if (!v->is_array()) {
            Warn(where + "." + key, "expected an array; ignored");
            return nullptr;
        }
        return v;
    }

private:
    const std::function<void(std::string_view)>& warn_;
};

// Builds the element's path for warnings: At("layers[0]", "states", 2) gives
// "layers[0].states[2]", and an empty base gives "clips[1]" without a leading dot.
std::string At(const std::string& base, const char* key, size_t i) {
    return base + (base.empty() ? "" : ".") + key + "[" + std::to_string(i) + "]";
}

// Appends the valid parameters in data order. An entry left out takes no index: if entry 0 is bad,
// entry 1 of the data becomes parameter 0. Warnings still use the position in the data.
void ReadParameters(const Reader& r, const Json& data, AnimatorController& ctrl) {
    const Json* list = r.Array(data, "parameters", "");
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& p = (*list)[i];
        const std::string where = At("", "parameters", i);
        if (!p.is_object()) {
            r.Warn(where, "expected an object; left out");
            continue;
        }
        r.CheckKeys(p, where, {"name", "type", "default"});
        AnimatorParamDef def;
        std::string type;
        if (!r.Text(p, "name", def.name, where) || def.name.empty()) {
            r.Warn(where, "a parameter needs a name; left out");
            continue;
        }
        if (ctrl.FindParameter(def.name) >= 0) {
            r.Warn(where, "parameter \"" + def.name + "\" defined twice; the first is kept");
            continue;
        }
        // A missing or non-text type leaves `type` empty, which matches none of the names below,
        // so the parameter is left out.
        r.Text(p, "type", type, where);
        if (type == "trigger") def.type = AnimatorParamType::Trigger;
        else if (type == "bool") def.type = AnimatorParamType::Bool;
        else if (type == "int") def.type = AnimatorParamType::Int;
        else if (type == "float") def.type = AnimatorParamType::Float;
        else {
            r.Warn(where, "type must be trigger, bool, int or float; left out");
            continue;
        }
        switch (def.type) {
            case AnimatorParamType::Trigger:
                if (r.Member(p, "default")) r.Warn(where, "a trigger has no default; ignored");
                break;
            case AnimatorParamType::Bool: r.Boolean(p, "default", def.defaultBool, where); break;
            case AnimatorParamType::Int: r.Integer(p, "default", def.defaultInt, where); break;
            case AnimatorParamType::Float: r.Number(p, "default", def.defaultFloat, where); break;
        }
        ctrl.parameters.push_back(std::move(def));
    }
}

// Events of a clip `length` seconds long, appended to `out`.
void ReadEvents(const Reader& r, const Json& obj, const std::string& where, float length,
                std::vector<AnimationEventDef>& out) {
    const Json* list = r.Array(obj, "events", where);
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& e = (*list)[i];
        const std::string at = At(where, "events", i);
        if (!e.is_object()) {
            r.Warn(at, "expected an object; left out");
            continue;
        }
        r.CheckKeys(e, at, {"time", "op", "int", "float", "string"});
        AnimationEventDef ev;
        if (!r.Text(e, "op", ev.op, at) || ev.op.empty()) {
            r.Warn(at, "an event needs an operation name (\"op\"); left out");
            continue;
        }
        if (!r.Number(e, "time", ev.time, at)) r.Warn(at, "an event needs a time; 0 used");
        if (ev.time < 0 || ev.time > length) {
            r.Warn(at, "time outside the clip; moved to its nearest end");
            ev.time = std::clamp(ev.time, 0.0f, length);
        }
        ev.position = ev.time / length;
        // Read into locals first, so an argument that is absent or refused leaves the event's own
        // field untouched.
        int iv = 0;
        float fv = 0;
        std::string sv;
        if (r.Integer(e, "int", iv, at)) ev.intArg = iv;
        if (r.Number(e, "float", fv, at)) ev.floatArg = fv;
        if (r.Text(e, "string", sv, at)) ev.stringArg = std::move(sv);
        out.push_back(std::move(ev));
    }
}

void ReadClips(const Reader& r, const Json& data, AnimatorController& ctrl) {
    const Json* list = r.Array(data, "clips", "");
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& c = (*list)[i];
        const std::string where = At("", "clips", i);
        if (!c.is_object()) {
            r.Warn(where, "expected an object; left out");
            continue;
        }
        r.CheckKeys(c, where, {"name", "length", "loop", "events"});
        AnimationClipInfo clip;
        if (!r.Text(c, "name", clip.name, where) || clip.name.empty()) {
            r.Warn(where, "a clip needs a name; left out");
            continue;
        }
        if (ctrl.FindClip(clip.name)) {
            r.Warn(where, "clip \"" + clip.name + "\" defined twice; the first is kept");
            continue;
        }
        if (!r.Number(c, "length", clip.length, where)) r.Warn(where, "a clip needs a length; 1 s used");
        // Runs for a missing length as well as for a bad one, so whatever the source, ReadEvents
        // below divides by a length above 0.
        if (!(clip.length > 0)) {
            r.Warn(where, "length must be above 0; 1 s used");
            clip.length = kDefaultLength;
        }
        r.Boolean(c, "loop", clip.loop, where);
        ReadEvents(r, c, where, clip.length, clip.events);
        ctrl.clips.push_back(std::move(clip));
    }
}

std::optional<ConditionOp> ParseOp(std::string_view s) {
    if (s == "set") return ConditionOp::Set;
    if (s == "true") return ConditionOp::True;
    if (s == "false") return ConditionOp::False;
    if (s == "equals") return ConditionOp::Equals;
    if (s == "notEqual") return ConditionOp::NotEqual;
    if (s == "greater") return ConditionOp::Greater;
    if (s == "less") return ConditionOp::Less;
    return std::nullopt;
}

// False (after a warning) when the condition cannot be checked.
bool ReadCondition(const Reader& r, const Json& c, const std::string& where, const AnimatorController& ctrl,
                   AnimatorCondition& out) {
    if (!c.is_object()) {
        r.Warn(where, "expected an object");
        return false;
    }
    r.CheckKeys(c, where, {"param", "op", "value"});
    std::string name;
    if (!r.Text(c, "param", name, where)) {
        r.Warn(where, "a condition needs a parameter (\"param\")");
        return false;
    }
    out.param = ctrl.FindParameter(name);
    if (out.param < 0) {
        r.Warn(where, "unknown parameter \"" + name + "\"");
        return false;
    }
    std::string opText;
    std::optional<ConditionOp> op;
    if (r.Text(c, "op", opText, where)) {
        op = ParseOp(opText);
        if (!op) {
            r.Warn(where, "unknown op \"" + opText + "\"");
            return false;
        }
    }
    // Kept as a pointer to tell an absent value from a refused one: the bool case may do without a
    // value, while int and float conditions need it.
    const Json* value = r.Member(c, "value");
    switch (ctrl.parameters[out.param].type) {
        case AnimatorParamType::Trigger:
            if (op && *op != ConditionOp::Set) {
                r.Warn(where, "a trigger condition only tests that it is set");
                return false;
            }
            out.op = ConditionOp::Set;
            return true;
        // Reduces every accepted form to True or False, so no value has to be stored. With neither
        // op nor value the test is for true. Example: "notEqual" with value false has want = false
        // and becomes True; "equals" with value false becomes False.
        case AnimatorParamType::Bool: {
            bool want = true;
            if (value && !r.Boolean(c, "value", want, where)) return false;
            if (!op || *op == ConditionOp::Equals || *op == ConditionOp::Set) out.op = want ? ConditionOp::True : ConditionOp::False;
            else if (*op == ConditionOp::NotEqual) out.op = want ? ConditionOp::False : ConditionOp::True;
            else if (*op == ConditionOp::True || *op == ConditionOp::False) {
                // Refused because the two could contradict each other, as in op "true" with value
                // false.
                if (value) {
                    r.Warn(where, "a bool condition takes an op \"true\"/\"false\" or a value, not both");
                    return false;
                }
                out.op = *op;
            } else {
                r.Warn(where, "a bool condition tests true or false");
                return false;
            }
            return true;
        }
        case AnimatorParamType::Int:
            // Without an op an int condition tests equality. A float one has no such default and
            // must name greater or less.
            out.op = op.value_or(ConditionOp::Equals);
            if (out.op != ConditionOp::Equals && out.op != ConditionOp::NotEqual && out.op != ConditionOp::Greater &&
                out.op != ConditionOp::Less) {
                r.Warn(where, "an int condition is equals, notEqual, greater or less");
                return false;
            }
            if (!value || !r.Integer(c, "value", out.intValue, where)) {
                r.Warn(where, "an int condition needs a whole number \"value\"");
                return false;
            }
            return true;
        case AnimatorParamType::Float:
            if (!op || (*op != ConditionOp::Greater && *op != ConditionOp::Less)) {
                r.Warn(where, "a float condition is greater or less");
                return false;
            }
            out.op = *op;
            if (!value || !r.Number(c, "value", out.floatValue, where)) {
                r.Warn(where, "a float condition needs a number \"value\"");
                return false;
            }
            return true;
    }
    // Each case above returns; this is reached only for a type value outside the enum.
    return false;
}

// Reads a state's transitions or, with anyState set, those of the layer. All states of the layer
// must already be in `layer`, or a valid destination would be reported as unknown. Data order is
// kept, because the animator takes the first transition that holds.
void ReadTransitions(const Reader& r, const Json& obj, const char* key, const std::string& where,
                     const AnimatorController& ctrl, const AnimatorLayerDef& layer, bool anyState,
                     std::vector<AnimatorTransition>& out) {
    const Json* list = r.Array(obj, key, where);
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& t = (*list)[i];
        const std::string at = At(where, key, i);
        if (!t.is_object()) {
            r.Warn(at, "expected an object; left out");
            continue;
        }
        r.CheckKeys(t, at, {"to", "conditions", "exitTime", "duration", "offset", "canTransitionToSelf"});
        AnimatorTransition tr;
        std::string to;
        if (!r.Text(t, "to", to, at)) {
            r.Warn(at, "a transition needs a destination (\"to\"); left out");
            continue;
        }
        tr.to = layer.FindState(to);
        if (tr.to < 0) {
            r.Warn(at, "unknown state \"" + to + "\"; transition left out");
            continue;
        }
        bool ok = true;
        if (const Json* conds = r.Array(t, "conditions", at)) {
            // Stops at the first bad condition and drops the whole transition: kept without that
            // condition, it would be taken in situations the data rules out.
            for (size_t k = 0; k < conds->size() && ok; ++k) {
                AnimatorCondition c;
                ok = ReadCondition(r, (*conds)[k], At(at, "conditions", k), ctrl, c);
                if (ok) tr.conditions.push_back(c);
            }
        }
        if (!ok) {
            r.Warn(at, "transition left out");
            continue;
        }
        float exit = 0;
        // Null means no exit time, the same as leaving it out. That differs from 0, which is a
        // real exit time and is enough on its own to keep a transition without conditions.
        if (const Json* e = r.Member(t, "exitTime"); e && !e->is_null()) {
            if (r.Number(t, "exitTime", exit, at)) {
                if (exit < 0) {
                    r.Warn(at + ".exitTime", "below 0; 0 used");
                    exit = 0;
                }
                tr.exitTime = exit;
            }
        }
        // Such a transition would have nothing to wait for. An exit time refused above for its
        // type counts as missing here.
        if (tr.conditions.empty() && !tr.exitTime) {
            r.Warn(at, "a transition needs conditions or an exit time; left out");
            continue;
        }
        if (r.Number(t, "duration", tr.duration, at) && tr.duration < 0) {
            r.Warn(at + ".duration", "below 0; 0 used");
            tr.duration = 0;
        }
        if (r.Number(t, "offset", tr.offset, at) && (tr.offset < 0 || tr.offset > 1)) {
            r.Warn(at + ".offset", "outside [0, 1]; clamped");
            tr.offset = std::clamp(tr.offset, 0.0f, 1.0f);
        }
        if (r.Boolean(t, "canTransitionToSelf", tr.canTransitionToSelf, at) && !anyState)
            r.Warn(at, "canTransitionToSelf only applies to any-state transitions");
        out.push_back(std::move(tr));
    }
}

// Fills in a state whose name is already set. The clip gives length, loop and events; the state's
// own length and loop then override them. Example: a 2 s clip and a state length of 3 give a 3 s
// state, while a state length of 0 warns and leaves 2.
void ReadState(const Reader& r, const Json& s, const std::string& where, AnimatorController& ctrl,
               AnimatorStateDef& st) {
    r.Text(s, "tag", st.tag, where);
    r.Text(s, "clip", st.clip, where);
    // Stays valid for the whole function: the one push_back to ctrl.clips is at the end and
    // happens only when this is null.
    const AnimationClipInfo* clip = st.clip.empty() ? nullptr : ctrl.FindClip(st.clip);
    if (clip) {
        st.length = clip->length;
        st.loop = clip->loop;
    }
    float length = 0;
    if (r.Number(s, "length", length, where)) {
        if (length > 0) st.length = length;
        else r.Warn(where + ".length", "must be above 0; " + std::string(clip ? "the clip's" : "1 s") + " used");
    } else if (!clip && !st.clip.empty()) {
        r.Warn(where, "clip \"" + st.clip + "\" has no length here or in \"clips\"; 1 s used");
    }
    r.Boolean(s, "loop", st.loop, where);
    if (r.Number(s, "speed", st.speed, where) && st.speed < 0)
        r.Warn(where + ".speed", "below 0: the state plays backwards and fires no events");
    std::string speedParam;
    if (r.Text(s, "speedParameter", speedParam, where) && !speedParam.empty()) {
        st.speedParam = ctrl.FindParameter(speedParam);
        if (st.speedParam < 0 || ctrl.parameters[st.speedParam].type != AnimatorParamType::Float) {
            r.Warn(where + ".speedParameter", "\"" + speedParam + "\" is no float parameter; ignored");
            // Needed because the name may exist with another type, in which case speedParam holds
            // a valid index of a parameter that is no float.
            st.speedParam = -1;
        }
    }
    if (clip) {
        // Copies each event on purpose, since states sharing a clip may have different lengths. An
        // event at 1.5 s of a 2 s clip has position 0.75 there, 0.5 in a 3 s state, and in a 1 s
        // state is pulled to 1 s, position 1.
        for (AnimationEventDef ev : clip->events) {
            // The clip's events keep their seconds; a state length of its own rescales them.
            ev.time = std::min(ev.time, st.length);
            ev.position = ev.time / st.length;
            st.events.push_back(std::move(ev));
        }
    }
    ReadEvents(r, s, where, st.length, st.events);
    // Orders the merged list by position. The sort is stable, so at equal positions clip events
    // come before the state's own and each group keeps its data order.
    std::stable_sort(st.events.begin(), st.events.end(),
                     [](const AnimationEventDef& a, const AnimationEventDef& b) { return a.position < b.position; });
    // Records a clip known only by its name here, with this state's length and loop and no events.
    // Later states naming it then find it: if the first gives "Run" a length of 2, a second one
    // without a length gets 2 and no warning. So the order of states matters for such clips.
    if (!st.clip.empty() && !clip) ctrl.clips.push_back({st.clip, st.length, st.loop, {}});
}

void ReadLayers(const Reader& r, const Json& data, AnimatorController& ctrl) {
    const Json* list = r.Array(data, "layers", "");
    if (!list) return;
    for (size_t li = 0; li < list->size(); ++li) {
        const Json& l = (*list)[li];
        const std::string where = At("", "layers", li);
        if (!l.is_object()) {
            r.Warn(where, "expected an object; left out");
            continue;
        }
        r.CheckKeys(l, where, {"name", "weight", "defaultState", "ikPass", "states", "anyState"});
        AnimatorLayerDef layer;
        // The default name counts the layers kept so far, so it matches the layer's index even
        // when earlier entries were left out.
        layer.name = "Layer " + std::to_string(ctrl.layers.size());
        r.Text(l, "name", layer.name, where);
        if (r.Number(l, "weight", layer.weight, where) && (layer.weight < 0 || layer.weight > 1)) {
            r.Warn(where + ".weight", "outside [0, 1]; clamped");
            layer.weight = std::clamp(layer.weight, 0.0f, 1.0f);
        }
        r.Boolean(l, "ikPass", layer.ikPass, where);

        // Names first, so transitions may point at states defined later.
        const Json* states = r.Array(l, "states", where);
        // Runs parallel to layer.states: sources[i] is the JSON of state i. Both are pushed
        // together, after every check, because the index in the data no longer fits once an entry
        // is skipped. The pointers lead into `data`, which outlives the function.
        std::vector<const Json*> sources;
        if (states) {
            for (size_t si = 0; si < states->size(); ++si) {
                const Json& s = (*states)[si];
                const std::string at = At(where, "states", si);
                if (!s.is_object()) {
                    r.Warn(at, "expected an object; left out");
                    continue;
                }
                r.CheckKeys(s, at, {"name", "tag", "clip", "length", "loop", "speed", "speedParameter", "events",
                                    "transitions"});
                AnimatorStateDef st;
                if (!r.Text(s, "name", st.name, at) || st.name.empty()) {
                    r.Warn(at, "a state needs a name; left out");
                    continue;
                }
                if (layer.FindState(st.name) >= 0) {
                    r.Warn(at, "state \"" + st.name + "\" defined twice in the layer; the first is kept");
                    continue;
                }
                layer.states.push_back(std::move(st));
                sources.push_back(&s);
            }
        }
        // From here warnings name a state by its name instead of its position, since `si` counts
        // kept states and may differ from the place in the data.
        for (size_t si = 0; si < layer.states.size(); ++si) {
            const std::string at = where + ".states[\"" + layer.states[si].name + "\"]";
            ReadState(r, *sources[si], at, ctrl, layer.states[si]);
        }
        for (size_t si = 0; si < layer.states.size(); ++si) {
            const std::string at = where + ".states[\"" + layer.states[si].name + "\"]";
            std::vector<AnimatorTransition> out;
            ReadTransitions(r, *sources[si], "transitions", at, ctrl, layer, false, out);
            layer.states[si].transitions = std::move(out);
        }
        // Comes after the states for the same reason as their own transitions: destinations are
        // looked up in the finished list.
        ReadTransitions(r, l, "anyState", where, ctrl, layer, true, layer.anyState);

        std::string def;
        if (r.Text(l, "defaultState", def, where)) {
            layer.defaultState = layer.FindState(def);
            if (layer.defaultState < 0) r.Warn(where + ".defaultState", "unknown state \"" + def + "\"; the first is used");
        }
        // Covers an unknown name. The test for states keeps index 0 from being given to a layer
        // that has none.
        if (layer.defaultState < 0 && !layer.states.empty()) layer.defaultState = 0;
        if (layer.states.empty()) r.Warn(where, "a layer without states plays nothing");
        ctrl.layers.push_back(std::move(layer));
    }
}

}  // namespace

// The result is complete even when it is poor: an object without layers still gives a controller,
// with a warning. "type" is accepted as a key but not read here.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& data,
                                                                 const std::function<void(std::string_view)>& warn) {
    Reader r(warn);
    if (!data.is_object()) {
        r.Warn("", "an animator controller must be an object");
        return nullptr;
    }
    auto ctrl = std::make_shared<AnimatorController>();
    r.CheckKeys(data, "", {"type", "name", "parameters", "clips", "layers"});
    r.Text(data, "name", ctrl->name, "");
    ReadParameters(r, data, *ctrl);
    ReadClips(r, data, *ctrl);
    ReadLayers(r, data, *ctrl);
    if (ctrl->layers.empty()) r.Warn("", "no layers: the controller plays nothing");
    return ctrl;
}

namespace {
// The bool exists only so that its initialiser runs the registration during static initialisation,
// before any asset is asked for from main. The warning lambda may capture ctx by reference because
// FromJson uses it only during the call. A null result passes on as a null pointer.
const bool g_controllerKind = [] {
    AssetDatabase::RegisterKind("AnimatorController", typeid(AnimatorController),
                                [](const Json& data, FieldLoadContext& ctx) -> std::shared_ptr<void> {
                                    return AnimatorController::FromJson(data,
                                                                        [&](std::string_view p) { ctx.Warn(p); });
                                });
    return true;
}();
}  // namespace

}  // namespace bh
