// The animator: runs an AnimatorController's state machine for one entity.
// Scene data: {"type": "Animator", "controller": "@AnimatorController/Zombie",
//              "speed": 1, "timeMode": "scaled" | "unscaled"}.
//
// Once a frame, in the animation phase, each layer in order:
//  1. a state asked for by Play since the last update is entered;
//  2. the current state advances by the frame time x animator speed x state speed (x its
//     speed parameter); its normalised time is elapsed clip time / clip length and is
//     never capped: a looping state counts its loops (2.5 = halfway through the third
//     pass), a non-looping one keeps growing past 1;
//  3. events of the state whose clip time playback passed fire (collected here, called
//     after every layer has advanced). An event fires once per loop pass; one at clip
//     time 0 fires when the state starts from 0 but not when a transition's offset
//     enters the state past it; a layer of weight 0 fires none; playing backwards fires
//     none;
//  4. the first transition that holds is taken - any-state transitions first, then the
//     current state's, in data order - and its triggers are consumed. At most one
//     transition per layer per update; the switch is instant (a transition's duration is
//     kept as data, not blended) and the new state starts at the transition's offset, to
//     advance from the next update. Transitions are tested even when the frame time is 0.
// Then the inverse-kinematics pass of every layer marked "ikPass" (see IKPassReceiver).
// So the state reported right after SetTrigger or Play is still the old one until the
// animator's next update.
//
// Assumes: one thread; the controller is shared read-only data.
// Guarantees: bad names (parameters, states, layers) never crash: a warning once per
// controller and name, and a neutral result (false, 0, an empty state). Parameters of
// the wrong type are refused likewise. Disabling the animator freezes it; it keeps its
// state and parameters, and goes on from there when enabled again.
#pragma once

#include "platform/animation/animation_service.h"
#include "platform/animation/animator_controller.h"
#include "platform/animation/bone_map.h"
#include "platform/math/vector.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace bh {

// What a layer is playing. The views point into the controller: valid while it is bound.
struct AnimationStateInfo {
    std::string_view name;
    std::string_view tag;
    std::string_view clip;
    float normalizedTime = 0;  // not capped at 1
    float length = 0;          // seconds of one pass at the state's own speed
    float clipLength = 0;      // seconds of the clip at speed 1
    float speed = 1;           // state speed x speed parameter
    bool loop = false;
    int layer = -1;
    bool valid = false;        // false for a bad layer or a layer without states

    bool HasName(std::string_view n) const { return valid && name == n; }
    bool HasTag(std::string_view t) const { return valid && tag == t; }
};

enum class IKGoal { LeftFoot, RightFoot, LeftHand, RightHand };
enum class IKHint { LeftKnee, RightKnee, LeftElbow, RightElbow };

struct IKGoalTarget {
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    float positionWeight = 0;
    float rotationWeight = 0;
};
struct IKHintTarget {
    Vec3 position{0, 0, 0};
    float weight = 0;
};
struct IKLookAt {
    Vec3 position{0, 0, 0};
    float weight = 0;
    float bodyWeight = 0;
    float headWeight = 1;
    float eyesWeight = 0;
    float clampWeight = 0.5f;
};
// One turn of the chest about an axis, as a pose asked for it.
struct IKSpineIncline {
    Vec3 axis{0, 0, 0};
    float intensity = 0;
    float weight = 0;
    float degrees = 0;  // intensity x weight x 10
};
// The goals set during one layer's pass; cleared (weights 0) at the start of each pass.
struct IKPose {
    static constexpr int kMaxSpineInclines = 4;  // later ones in the same pass are dropped
    uint64_t frame = 0;  // world frame of the pass that wrote it; 0 before the first
    std::array<IKGoalTarget, 4> goals;
    std::array<IKHintTarget, 4> hints;
    IKLookAt lookAt;
    std::array<IKSpineIncline, kMaxSpineInclines> spineInclines;
    int spineInclineCount = 0;

    const IKGoalTarget& goal(IKGoal g) const { return goals[static_cast<size_t>(g)]; }
    const IKHintTarget& hint(IKHint h) const { return hints[static_cast<size_t>(h)]; }
};

// Implemented by components that pose a character procedurally: called in every
// inverse-kinematics pass of the animator on their entity, after its update, for each
// layer marked "ikPass", while the component is active and enabled. Set goals through
// the animator (SetGoalPosition...) from inside the call.
class IKPassReceiver {
public:
    virtual ~IKPassReceiver() = default;
    virtual void OnIKPass(int layer) = 0;
};

// Implemented by components that want an animation event's float or text argument too:
// they receive every event of the animator on their entity (besides any operation call).
class AnimationEventReceiver {
public:
    virtual ~AnimationEventReceiver() = default;
    virtual void OnAnimationEvent(const AnimationEventDef& event) = 0;
};

enum class AnimatorTimeMode { Scaled = 0, Unscaled = 1 };

template <>
struct FieldCodec<AnimatorTimeMode> {
    static bool Read(const Json& j, AnimatorTimeMode& out, FieldLoadContext& ctx);
    static Json Write(const AnimatorTimeMode& v) { return v == AnimatorTimeMode::Unscaled ? "unscaled" : "scaled"; }
    static void Copy(const AnimatorTimeMode& s, AnimatorTimeMode& d, const CloneMap&) { d = s; }
};

class Animator : public AnimationStepper {
public:
    // Replacing the controller (here or with SetController) rebinds on the next use: every
    // layer back to its default state, parameters to their defaults.
    std::shared_ptr<AnimatorController> controller;
    float speed = 1;
    AnimatorTimeMode timeMode = AnimatorTimeMode::Scaled;

    void SetController(std::shared_ptr<AnimatorController> c);

    // ---- Parameters ----
    // A trigger stays set until a transition consumes it or it is reset. The setters
    // taking a key do what those taking its name do, without the search by name.
    void SetTrigger(std::string_view name);
    void SetTrigger(const AnimatorParamKey& key);
    void SetBool(const AnimatorParamKey& key, bool value);
    void SetInt(const AnimatorParamKey& key, int value);
    void SetFloat(const AnimatorParamKey& key, float value);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetInt(std::string_view name, int value);
    int GetInt(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    bool HasParameter(std::string_view name) const;

    // ---- States ----
    // Plays a state of that name on the layer (-1: the first layer that has one) from the
    // next update. Without a normalised time, a state already playing (or already asked
    // for) goes on undisturbed; with one, it starts again there.
    void Play(std::string_view state, int layer = -1, std::optional<float> normalizedTime = std::nullopt);
    // Back to every layer's default state at time 0, parameters and layer weights to
    // their defaults, at once.
    void Rebind();
    AnimationStateInfo CurrentState(int layer) const;

    int layerCount() const;
    int LayerIndex(std::string_view name) const;  // -1 when absent
    std::string_view LayerName(int layer) const;
    float LayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);  // clamped to [0, 1]

    // The controller's clips in stored order (empty without a controller).
    const std::vector<AnimationClipInfo>& Clips() const;
    // The bone map on the same entity, for humanoid characters.
    Transform* GetBone(HumanBone bone) const;

    // ---- Inverse kinematics: for IKPassReceiver::OnIKPass ----
    // Written to the layer whose pass is running (layer 0 outside a pass, overwritten by
    // the next pass). Weights are clamped to [0, 1].
    void SetGoalPosition(IKGoal goal, const Vec3& position);
    void SetGoalRotation(IKGoal goal, const Quat& rotation);
    void SetGoalPositionWeight(IKGoal goal, float weight);
    void SetGoalRotationWeight(IKGoal goal, float weight);
    void SetHintPosition(IKHint hint, const Vec3& position);
    void SetHintWeight(IKHint hint, float weight);
    void SetLookAtPosition(const Vec3& position);
    void SetLookAtWeights(float weight, float bodyWeight = 0, float headWeight = 1, float eyesWeight = 0,
                          float clampWeight = 0.5f);
    // A chest turn about `axis` of intensity x weight x 10 degrees, recorded in order.
    void InclineSpine(const Vec3& axis, float intensity, float weight);
    const IKPose& ikPose(int layer) const;

    // Advances by `delta` seconds of animator time (before its own speed): what the
    // service calls each frame; tests may call it directly.
    void Update(float delta);

    void AnimationStep(float scaled, float unscaled) override;
    void OnCreate() override;

private:
    union Value {
        bool b;
        int i;
        float f;
        static Value Flag(bool v) {
            Value x{};
            x.b = v;
            return x;
        }
        static Value Number(int v) {
            Value x{};
            x.i = v;
            return x;
        }
    };
    struct LayerState {
        int state = -1;
        double time = 0;         // normalised
        bool fromStart = true;   // the entry point itself counts as passed
        float weight = 1;
        int pending = -1;        // asked for by Play
        float pendingOffset = 0;
    };
    struct PendingEvent {
        const AnimationEventDef* def;
    };

    bool Bound() const;  // binds to `controller` when it changed; false without one
    void Bind();
    int Param(std::string_view name, AnimatorParamType type, const char* use) const;
    int Param(const AnimatorParamKey& key, AnimatorParamType type, const char* use) const;
    template <class Name>
    void Store(const Name& name, AnimatorParamType type, const char* use, Value value);
    template <class Name>
    void StoreFloat(const Name& name, float value);
    void Enter(LayerState& layer, int state, float offset);
    double Rate(const AnimatorStateDef& st) const;
    bool Holds(const AnimatorTransition& t, const AnimatorStateDef& from, double n0, double n1, bool fromStart) const;
    const AnimatorTransition* Choose(const AnimatorLayerDef& def, const LayerState& layer, double n0, double n1,
                                     bool fromStart) const;
    void Dispatch();
    void RunIKPasses();
    IKPose* WritablePose();
    bool ValidLayer(int layer, const char* use) const;

    // Mutable: binding is lazy, so a const query right after a controller change still
    // sees the new controller.
    mutable std::shared_ptr<AnimatorController> bound_;
    mutable std::vector<Value> params_;
    mutable std::vector<LayerState> layers_;
    mutable std::vector<IKPose> ik_;
    mutable bool warnedUnbound_ = false;
    std::vector<PendingEvent> events_;
    int ikLayer_ = -1;
};

}  // namespace bh
