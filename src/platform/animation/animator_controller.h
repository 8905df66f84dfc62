// Animator controllers: the state machines of animated characters, read from JSON assets
// of kind "AnimatorController" (files under assets/animators/).
//
//   {"type": "AnimatorController", "name": "Zombie",
//    "parameters": [{"name": "Move", "type": "bool"}, {"name": "Attack", "type": "trigger"},
//                   {"name": "MoveID", "type": "int", "default": 0},
//                   {"name": "ReloadSpeed", "type": "float", "default": 1}],
//    "clips": [{"name": "Attack_1", "length": 1.2, "loop": false,
//               "events": [{"time": 0.55, "op": "Attack"}]}],
//    "layers": [{"name": "Base", "weight": 1, "defaultState": "Idle", "ikPass": false,
//      "states": [
//        {"name": "Idle", "clip": "Idle", "length": 2, "loop": true, "speed": 1, "tag": "",
//         "speedParameter": "", "events": [{"time": 0.3, "op": "PlayStepSounds"}],
//         "transitions": [{"to": "Attack", "conditions": [{"param": "Attack"}],
//                          "exitTime": 0.5, "duration": 0.1, "offset": 0}]},
//        {"name": "Attack", "clip": "Attack_1", "tag": "Attack",
//         "transitions": [{"to": "Idle", "exitTime": 1}]}],
//      "anyState": [{"to": "Death", "conditions": [{"param": "Death"}], "canTransitionToSelf": false}]}]}
//
// Conditions: a trigger is {"param": P} (op "set"); a bool {"param": P, "op": "true"|"false"}
// or {"param": P, "value": true|false}; an int {"param": P, "op": "equals"|"notEqual"|
// "greater"|"less", "value": N} (op defaults to "equals"); a float {"param": P, "op":
// "greater"|"less", "value": X}.
// A state's clip, length and loop flag: "clip" names an entry of "clips" or a clip of its
// own; "length" and "loop" given on the state win over the clip's. A clip named by a
// state only is added to the clip list with the state's length and loop flag. A state
// without any length is 1 s long. Events are in clip seconds: the events of a state are
// its clip's events followed by its own.
//
// Assumes: nothing of the world; a controller is shared, read-only data once parsed.
// Guarantees: parsing never throws. Unknown keys, wrong types and bad values (a number
// beyond the float range, a whole number beyond the int range) are warnings and keep a
// default; a transition that names an unknown state or parameter, a condition
// that cannot be checked, or a transition with neither conditions nor exit time is left
// out with a warning (never loosened into one that always fires). Lengths are > 0, event
// times lie within their clip, offsets within [0, 1].
#pragma once

#include "platform/core/registry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace bh {

enum class AnimatorParamType { Trigger, Bool, Int, Float };

struct AnimatorParamDef {
    std::string name;
    AnimatorParamType type = AnimatorParamType::Float;
    bool defaultBool = false;  // bools; triggers always start unset
    int defaultInt = 0;
    float defaultFloat = 0;
};

enum class ConditionOp { Set, True, False, Equals, NotEqual, Greater, Less };

struct AnimatorCondition {
    int param = -1;
    ConditionOp op = ConditionOp::Set;
    int intValue = 0;
    float floatValue = 0;
};

struct AnimatorTransition {
    int to = -1;
    std::vector<AnimatorCondition> conditions;
    // Normalised time of the source state at which the transition may go. Below 1 on a
    // looping state it is tested once per loop, when playback passes it; otherwise it
    // holds from the moment the normalised time reaches it.
    std::optional<float> exitTime;
    // Kept for tools and a future blend; the switch itself is instant (no blending).
    float duration = 0;
    // Normalised time at which the destination starts.
    float offset = 0;
    // Any-state transitions only: whether one may re-enter the state already playing.
    bool canTransitionToSelf = false;
};

struct AnimationEventDef {
    float time = 0;      // seconds into the clip
    float position = 0;  // the same as a fraction of the clip, in [0, 1]
    std::string op;
    std::optional<int> intArg;
    std::optional<float> floatArg;
    std::optional<std::string> stringArg;
};

struct AnimationClipInfo {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<AnimationEventDef> events;
};

struct AnimatorStateDef {
    std::string name;
    std::string tag;
    std::string clip;
    float length = 1;
    bool loop = false;
    float speed = 1;
    int speedParam = -1;  // a float parameter multiplying the speed
    std::vector<AnimationEventDef> events;  // sorted by position
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayerDef {
    std::string name;
    float weight = 1;
    int defaultState = -1;
    bool ikPass = false;
    std::vector<AnimatorStateDef> states;
    std::vector<AnimatorTransition> anyState;

    int FindState(std::string_view stateName) const;
};

// A parameter name made once (a function-level static) for code that sets the same
// parameter every frame: a controller finds its index once instead of searching the names
// on each call. Keys of one name share an id; a controller keeps the index found per id,
// so its parameters must not change once keys have been used on it (parsed controllers
// never change).
class AnimatorParamKey {
public:
    explicit AnimatorParamKey(std::string name);
    const std::string& name() const { return name_; }
    size_t id() const { return id_; }

private:
    std::string name_;
    size_t id_;
};

class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorParamDef> parameters;
    std::vector<AnimatorLayerDef> layers;
    std::vector<AnimationClipInfo> clips;  // stored order: "clips" first, then those named by states

    int FindParameter(std::string_view paramName) const;
    int FindParameter(const AnimatorParamKey& key) const {
        const int i = key.id() < byKey_.size() ? byKey_[key.id()] : -1;
        return i >= 0 ? i : LookUp(key);
    }
    int FindLayer(std::string_view layerName) const;
    const AnimationClipInfo* FindClip(std::string_view clipName) const;

    // Never null for an object; every problem goes to `warn`.
    static std::shared_ptr<AnimatorController> FromJson(const Json& data,
                                                        const std::function<void(std::string_view)>& warn);

    // True the first time a key is seen: problems met while playing (an unknown parameter
    // asked for by hundreds of zombies) are logged once per controller.
    bool FirstTime(std::string_view key) const;

private:
    int LookUp(const AnimatorParamKey& key) const;

    mutable std::unordered_set<std::string> reported_;
    mutable std::vector<int> byKey_;  // by key id: the index found, -1 before any look-up
};

}  // namespace bh
