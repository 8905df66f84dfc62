/*
 * Runs a state machine per layer. Update moves each layer's normalised time, gathers the clip
 * events it passed and takes at most one transition; events are called only after all layers have
 * moved, and the IK passes come last. The controller holds the definitions, while params_, layers_
 * and ik_ hold this animator's own state, sized to match them in Bind. Methods that read this
 * state go through Bound first, which notices a changed controller and binds again. Play only
 * leaves a request that the next Update carries out.
 */
#include "platform/animation/animator.h"

#include "platform/core/log.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

// A loop pass cannot fire an event more often than this in one update: a frame far
// longer than a tiny clip must not flood the game with calls.
constexpr int kMaxPassesPerUpdate = 8;

// How often playback from n0 to n1 passes the point `f` (a fraction of a pass). With
// `fromStart` a point exactly at n0 counts as passed.
int Passes(double n0, double n1, double f, bool loop, bool fromStart) {
    // Written as a negation so that NaN ends here too, along with playback that runs backwards:
    // neither passes anything.
    if (!(n1 >= n0)) return 0;
    if (!loop) {
        // The start is left out and the end counted, so a point exactly on a frame boundary fires
        // in one update, not two. fromStart adds the start back, or an event at 0 would never
        // fire.
        const bool after = fromStart ? f >= n0 : f > n0;
        return after && f <= n1 ? 1 : 0;
    }
    // k is the first pass whose point lies ahead of n0, `last` the final one reached. From 0.9 to
    // 2.1 with f = 0, k is 1 and last is 2, so the point is passed twice. The floor at 0 rules out
    // passes before the first.
    double k = std::max(0.0, std::ceil(n0 - f));
    if (!fromStart && k + f <= n0) k += 1;
    const double last = std::floor(n1 - f);
    if (last < k) return 0;
    // The limit is applied in double, before the cast, so a huge count cannot overflow the int.
    return static_cast<int>(std::min<double>(last - k + 1, kMaxPassesPerUpdate));
}

// Empty results with a lasting address, for the getters that return a reference when there is no
// controller or no such layer.
const std::vector<AnimationClipInfo> kNoClips;
const IKPose kNoPose;

}  // namespace

// Takes the mode as a word or as the number 0 or 1. Anything else warns, returns false and leaves
// `out` untouched.
bool FieldCodec<AnimatorTimeMode>::Read(const Json& j, AnimatorTimeMode& out, FieldLoadContext& ctx) {
    if (j.is_string()) {
        const auto s = j.get<std::string>();
        if (s == "scaled") out = AnimatorTimeMode::Scaled;
        else if (s == "unscaled") out = AnimatorTimeMode::Unscaled;
        else {
            ctx.Warn("expected \"scaled\" or \"unscaled\"");
            return false;
        }
        return true;
    }
    if (j.is_number_integer() && (j.get<int>() == 0 || j.get<int>() == 1)) {
        out = static_cast<AnimatorTimeMode>(j.get<int>());
        return true;
    }
    ctx.Warn("expected \"scaled\" or \"unscaled\"");
    return false;
}

// ---- Binding ----

void Animator::OnCreate() { Bound(); }

void Animator::SetController(std::shared_ptr<AnimatorController> c) {
    controller = std::move(c);
    Bound();
}

bool Animator::Bound() const {
    // `controller` can be assigned directly, so the change is found by comparison at the next use.
    // The cast is there because const getters may be the first to notice it.
    if (controller != bound_) const_cast<Animator*>(this)->Bind();
    return bound_ != nullptr;
}

void Animator::Bind() {
    // Set before Rebind is called: Rebind asks Bound, which would call Bind again without end if
    // the two still differed.
    bound_ = controller;
    warnedUnbound_ = false;
    params_.clear();
    layers_.clear();
    ik_.clear();
    // Without a controller the lists stay empty, so no index into them is valid.
    if (!bound_) return;
    params_.resize(bound_->parameters.size());
    layers_.resize(bound_->layers.size());
    ik_.resize(bound_->layers.size());
    Rebind();
}

// Puts parameters, layer weights and states back to the controller's defaults and drops a waiting
// Play. The controller itself stays bound.
void Animator::Rebind() {
    if (!Bound()) return;
    for (size_t i = 0; i < params_.size(); ++i) {
        const AnimatorParamDef& p = bound_->parameters[i];
        // Writes the member that belongs to the parameter's type, the same one the setters and
        // getters use.
        switch (p.type) {
            case AnimatorParamType::Trigger: params_[i].b = false; break;
            case AnimatorParamType::Bool: params_[i].b = p.defaultBool; break;
            case AnimatorParamType::Int: params_[i].i = p.defaultInt; break;
            case AnimatorParamType::Float: params_[i].f = p.defaultFloat; break;
        }
    }
    for (size_t i = 0; i < layers_.size(); ++i) {
        LayerState& l = layers_[i];
        l.weight = bound_->layers[i].weight;
        l.pending = -1;
        Enter(l, bound_->layers[i].defaultState, 0);
    }
}

void Animator::Enter(LayerState& layer, int state, float offset) {
    layer.state = state;
    layer.time = offset;
    // Entered at 0, the state still owes the events placed at 0. Entered at 0.5, an event exactly
    // at 0.5 counts as already passed.
    layer.fromStart = offset <= 0;
}

// ---- Parameters ----

int Animator::Param(std::string_view name, AnimatorParamType type, const char* use) const {
    if (!Bound()) {
        // Warned once per binding: Bind clears the flag when the controller changes.
        if (!warnedUnbound_) {
            warnedUnbound_ = true;
            Log::Warning("Animator on \"{}\" has no controller; {} \"{}\" ignored", this->name(), use, name);
        }
        return -1;
    }
    const int i = bound_->FindParameter(name);
    if (i < 0) {
        // The record of given warnings sits in the controller, so animators sharing it do not
        // repeat the same message.
        if (bound_->FirstTime(std::string("param:") + std::string(name)))
            Log::Warning("Animator controller \"{}\" has no parameter \"{}\" ({} on \"{}\")", bound_->name, name, use,
                         this->name());
        return -1;
    }
    // A mismatch is refused rather than converted; a setter then writes nothing and a getter
    // returns false or 0.
    if (bound_->parameters[static_cast<size_t>(i)].type != type) {
        if (bound_->FirstTime(std::string("type:") + std::string(use) + ":" + std::string(name)))
            Log::Warning("Animator controller \"{}\": parameter \"{}\" is of another type ({} on \"{}\"); ignored",
                         bound_->name, name, use, this->name());
        return -1;
    }
    return i;
}

// Tries the key first and returns without building any text. Only when that fails does it repeat
// the lookup by name, where the warnings are.
int Animator::Param(const AnimatorParamKey& key, AnimatorParamType type, const char* use) const {
    if (Bound()) {
        const int i = bound_->FindParameter(key);
        if (i >= 0 && bound_->parameters[static_cast<size_t>(i)].type == type) return i;
    }
    return Param(std::string_view(key.name()), type, use);  // the warnings
}

namespace {
std::string_view NameOf(std::string_view name) { return name; }
std::string_view NameOf(const AnimatorParamKey& key) { return key.name(); }
}  // namespace

template <class Name>
void Animator::Store(const Name& n, AnimatorParamType type, const char* use, Value v) {
    if (int i = Param(n, type, use); i >= 0) params_[static_cast<size_t>(i)] = v;
}

template <class Name>
void Animator::StoreFloat(const Name& n, float v) {
    // A stored NaN would fail both Greater and Less, and through a speed parameter it would reach
    // a layer's time and stay there.
    if (!std::isfinite(v)) {
        Log::Warning("Animator on \"{}\": float \"{}\" must be finite; ignored", name(), NameOf(n));
        return;
    }
    Value value{};
    value.f = v;
    Store(n, AnimatorParamType::Float, "SetFloat", value);
}

void Animator::SetTrigger(std::string_view n) { Store(n, AnimatorParamType::Trigger, "SetTrigger", Value::Flag(true)); }
void Animator::SetTrigger(const AnimatorParamKey& k) { Store(k, AnimatorParamType::Trigger, "SetTrigger", Value::Flag(true)); }
void Animator::SetBool(const AnimatorParamKey& k, bool v) { Store(k, AnimatorParamType::Bool, "SetBool", Value::Flag(v)); }
void Animator::SetInt(const AnimatorParamKey& k, int v) { Store(k, AnimatorParamType::Int, "SetInt", Value::Number(v)); }
void Animator::SetFloat(const AnimatorParamKey& k, float v) { StoreFloat(k, v); }
void Animator::ResetTrigger(std::string_view n) {
    if (int i = Param(n, AnimatorParamType::Trigger, "ResetTrigger"); i >= 0) params_[static_cast<size_t>(i)].b = false;
}
bool Animator::IsTriggerSet(std::string_view n) const {
    int i = Param(n, AnimatorParamType::Trigger, "IsTriggerSet");
    return i >= 0 && params_[static_cast<size_t>(i)].b;
}
void Animator::SetBool(std::string_view n, bool v) { Store(n, AnimatorParamType::Bool, "SetBool", Value::Flag(v)); }
bool Animator::GetBool(std::string_view n) const {
    int i = Param(n, AnimatorParamType::Bool, "GetBool");
    return i >= 0 && params_[static_cast<size_t>(i)].b;
}
void Animator::SetInt(std::string_view n, int v) { Store(n, AnimatorParamType::Int, "SetInt", Value::Number(v)); }
int Animator::GetInt(std::string_view n) const {
    int i = Param(n, AnimatorParamType::Int, "GetInt");
    return i >= 0 ? params_[static_cast<size_t>(i)].i : 0;
}
void Animator::SetFloat(std::string_view n, float v) { StoreFloat(n, v); }
float Animator::GetFloat(std::string_view n) const {
    int i = Param(n, AnimatorParamType::Float, "GetFloat");
    return i >= 0 ? params_[static_cast<size_t>(i)].f : 0.0f;
}
// Asks without a warning, unlike the getters, so it suits parameters that a controller may lack.
bool Animator::HasParameter(std::string_view n) const { return Bound() && bound_->FindParameter(n) >= 0; }

// ---- States and layers ----

bool Animator::ValidLayer(int layer, const char* use) const {
    if (!Bound()) return false;
    if (layer >= 0 && layer < static_cast<int>(layers_.size())) return true;
    if (bound_->FirstTime(std::string("layer:") + std::to_string(layer)))
        Log::Warning("Animator controller \"{}\" has no layer {} ({} on \"{}\")", bound_->name, layer, use, name());
    return false;
}

void Animator::Play(std::string_view state, int layer, std::optional<float> normalizedTime) {
    if (!Bound()) {
        // With no controller Param returns before it looks at the name or the type, so passing a
        // state name here is harmless.
        Param(state, AnimatorParamType::Trigger, "Play");  // the no-controller warning
        return;
    }
    int index = -1;
    if (layer < 0) {
        // A negative layer means the first one, in layer order, that has a state of this name.
        for (size_t l = 0; l < layers_.size() && index < 0; ++l) {
            index = bound_->layers[l].FindState(state);
            if (index >= 0) layer = static_cast<int>(l);
        }
    } else if (ValidLayer(layer, "Play")) {
        index = bound_->layers[static_cast<size_t>(layer)].FindState(state);
    } else {
        // ValidLayer has already given the warning.
        return;
    }
    if (index < 0) {
        if (bound_->FirstTime(std::string("state:") + std::string(state)))
            Log::Warning("Animator controller \"{}\" has no state \"{}\" (Play on \"{}\")", bound_->name, state, name());
        return;
    }
    LayerState& l = layers_[static_cast<size_t>(layer)];
    // An explicit time always restarts the state, even the one playing. Negative and non-finite
    // times count as 0.
    if (normalizedTime) {
        float t = std::isfinite(*normalizedTime) ? std::max(0.0f, *normalizedTime) : 0.0f;
        l.pending = index;
        l.pendingOffset = t;
        return;
    }
    // The same request is already waiting and keeps its offset. Together with the next line this
    // lets a caller ask for a state every frame without restarting it.
    if (l.pending == index) return;
    if (l.pending < 0 && l.state == index) return;
    // Here another state is waiting: with A playing and B requested, Play(A) withdraws B and A
    // continues from where it is.
    if (l.state == index) {
        l.pending = -1;  // the state asked for last is the one playing: it goes on
        return;
    }
    l.pending = index;
    l.pendingOffset = 0;
}

// Passes of the clip per second: a 3 s clip at speed 1.5 advances 0.5 a second, and a speed
// parameter of 2 doubles that to 1.
double Animator::Rate(const AnimatorStateDef& st) const {
    double s = st.speed;
    if (st.speedParam >= 0) s *= params_[static_cast<size_t>(st.speedParam)].f;
    return s / st.length;
}

AnimationStateInfo Animator::CurrentState(int layer) const {
    AnimationStateInfo info;
    info.layer = layer;
    if (!ValidLayer(layer, "CurrentState")) return info;
    const LayerState& l = layers_[static_cast<size_t>(layer)];
    if (l.state < 0) return info;
    const AnimatorStateDef& st = bound_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(l.state)];
    info.valid = true;
    info.name = st.name;
    info.tag = st.tag;
    info.clip = st.clip;
    info.normalizedTime = static_cast<float>(l.time);
    info.clipLength = st.length;
    // Multiplying by the length undoes the division in Rate, leaving the state's speed with its
    // parameter. The animator's own `speed` is not part of it.
    info.speed = static_cast<float>(Rate(st) * st.length);
    // Seconds one pass takes: 3 s at speed 1.5 gives 2. Near speed 0 the plain clip length is
    // given, as the division would blow up.
    info.length = std::abs(info.speed) > 1e-6f ? st.length / std::abs(info.speed) : st.length;
    info.loop = st.loop;
    return info;
}

int Animator::layerCount() const { return Bound() ? static_cast<int>(layers_.size()) : 0; }

int Animator::LayerIndex(std::string_view n) const { return Bound() ? bound_->FindLayer(n) : -1; }

std::string_view Animator::LayerName(int layer) const {
    return ValidLayer(layer, "LayerName") ? std::string_view(bound_->layers[static_cast<size_t>(layer)].name)
                                          : std::string_view();
}

float Animator::LayerWeight(int layer) const {
    return ValidLayer(layer, "LayerWeight") ? layers_[static_cast<size_t>(layer)].weight : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) {
    if (!ValidLayer(layer, "SetLayerWeight")) return;
    // Kept within 0..1, with a non-finite weight taken as 0. At 0 the layer still runs but raises
    // no events.
    layers_[static_cast<size_t>(layer)].weight = std::isfinite(weight) ? std::clamp(weight, 0.0f, 1.0f) : 0.0f;
}

const std::vector<AnimationClipInfo>& Animator::Clips() const { return Bound() ? bound_->clips : kNoClips; }

Transform* Animator::GetBone(HumanBone bone) const {
    const BoneMap* map = GetComponent<BoneMap>();
    return map ? map->GetBone(bone) : nullptr;
}

// ---- Update ----

void Animator::AnimationStep(float scaled, float unscaled) {
    Update(timeMode == AnimatorTimeMode::Unscaled ? unscaled : scaled);
}

// True when the exit time, if there is one, has been reached and all conditions hold. A transition
// with neither holds at once.
bool Animator::Holds(const AnimatorTransition& t, const AnimatorStateDef& from, double n0, double n1,
                     bool fromStart) const {
    if (t.exitTime) {
        const float e = *t.exitTime;
        // In a looping state an exit time below 1 comes round in every pass: 0.75 is met again at
        // 1.75 and 2.75, only in the update that crosses it. Otherwise it is compared with the
        // total time and stays met once reached.
        const bool reached = from.loop && e < 1 ? Passes(n0, n1, e, true, fromStart) > 0 : n1 >= e;
        if (!reached) return false;
    }
    for (const AnimatorCondition& c : t.conditions) {
        const Value& v = params_[static_cast<size_t>(c.param)];
        const bool isFloat = bound_->parameters[static_cast<size_t>(c.param)].type == AnimatorParamType::Float;
        bool ok = false;
        switch (c.op) {
            case ConditionOp::Set:
            case ConditionOp::True: ok = v.b; break;
            case ConditionOp::False: ok = !v.b; break;
            case ConditionOp::Equals: ok = v.i == c.intValue; break;
            case ConditionOp::NotEqual: ok = v.i != c.intValue; break;
            // Compared in the parameter's own type, each with its own threshold.
            case ConditionOp::Greater: ok = isFloat ? v.f > c.floatValue : v.i > c.intValue; break;
            case ConditionOp::Less: ok = isFloat ? v.f < c.floatValue : v.i < c.intValue; break;
        }
        if (!ok) return false;
    }
    return true;
}

const AnimatorTransition* Animator::Choose(const AnimatorLayerDef& def, const LayerState& layer, double n0, double n1,
                                           bool fromStart) const {
    const AnimatorStateDef& from = def.states[static_cast<size_t>(layer.state)];
    // Any-state transitions are tried before the state's own, and in both lists the first that
    // holds wins, so their order is their priority.
    for (const AnimatorTransition& t : def.anyState) {
        // Without this, a Bool condition that stays true would enter the same state afresh every
        // frame.
        if (t.to == layer.state && !t.canTransitionToSelf) continue;
        if (Holds(t, from, n0, n1, fromStart)) return &t;
    }
    for (const AnimatorTransition& t : from.transitions)
        if (Holds(t, from, n0, n1, fromStart)) return &t;
    return nullptr;
}

void Animator::Update(float delta) {
    if (!Bound()) return;
    // A bad delta becomes 0 instead of ending the update, so waiting Play requests and transitions
    // still go through.
    if (!std::isfinite(delta) || delta < 0) delta = 0;
    // Held for the whole update: an event may replace the controller.
    std::shared_ptr<AnimatorController> ctrl = bound_;
    const double dt = static_cast<double>(delta) * (std::isfinite(speed) ? speed : 0.0f);
    events_.clear();
    for (size_t li = 0; li < layers_.size(); ++li) {
        LayerState& l = layers_[li];
        const AnimatorLayerDef& def = ctrl->layers[li];
        // Applied before time moves, so the requested state receives this frame's time at once.
        if (l.pending >= 0) {
            Enter(l, l.pending, l.pendingOffset);
            l.pending = -1;
        }
        if (l.state < 0) continue;
        const AnimatorStateDef& st = def.states[static_cast<size_t>(l.state)];
        const double n0 = l.time;
        const double n1 = n0 + dt * Rate(st);
        const bool fromStart = l.fromStart;
        l.time = n1;
        // Cleared only once time has moved; a frame of zero delta would otherwise lose the events
        // at 0.
        if (n1 != n0) l.fromStart = false;
        // Events are only gathered here. Calling them inside the loop could replace the controller
        // and resize layers_ under it.
        if (l.weight > 0 && n1 > n0) {
            for (const AnimationEventDef& ev : st.events) {
                const int times = Passes(n0, n1, ev.position, st.loop, fromStart);
                for (int k = 0; k < times; ++k) events_.push_back({&ev});
            }
        }
        if (const AnimatorTransition* t = Choose(def, l, n0, n1, fromStart)) {
            // Only the triggers of the chosen transition are used up; others stay set until one
            // takes them. Parameters are shared and layers run in order, so a later layer no
            // longer sees a trigger spent here.
            for (const AnimatorCondition& c : t->conditions)
                if (ctrl->parameters[static_cast<size_t>(c.param)].type == AnimatorParamType::Trigger)
                    params_[static_cast<size_t>(c.param)].b = false;
            // The new state starts at its offset, and the rest of this frame's time is not carried
            // into it.
            Enter(l, t->to, t->offset);
        }
    }
    Dispatch();
    // When an event has changed the binding, the IK passes wait for an update with the new
    // controller.
    if (bound_ == ctrl) RunIKPasses();
}

void Animator::Dispatch() {
    if (events_.empty()) return;
    Entity& e = entity();
    for (const PendingEvent& pe : events_) {
        // An event that switches the animator off ends the others of this update.
        if (!isActiveAndEnabled()) break;
        const AnimationEventDef& ev = *pe.def;
        // Registered operations go first, then the receivers below; both count, so the warning
        // appears only when nobody took the event.
        int called = AnimationService::CallOnEntity(e, ev.op, ev.intArg);
        for (size_t i = 0; i < e.components().size(); ++i) {
            Component* c = e.components()[i].get();
            if (auto* r = dynamic_cast<AnimationEventReceiver*>(c); r && !c->IsPendingRemoval()) {
                r->OnAnimationEvent(ev);
                ++called;
            }
        }
        // bound_ is tested because the event just called may have removed the controller.
        if (called == 0 && bound_ && bound_->FirstTime("event:" + ev.op))
            Log::Warning("Animation event \"{}\" of controller \"{}\" on \"{}\" has no receiver", ev.op, bound_->name,
                         e.name());
    }
    events_.clear();
}

// ---- Inverse kinematics ----

void Animator::RunIKPasses() {
    for (size_t li = 0; li < layers_.size(); ++li) {
        if (!bound_->layers[li].ikPass) continue;
        // Each pass starts from an empty pose, so a goal must be set again every frame to last.
        // The frame number shows a reader how fresh the pose is.
        ik_[li] = IKPose{};
        ik_[li].frame = world().time().frameCount;
        // Tells WritablePose which layer the setters called from OnIKPass belong to. It goes back
        // to -1 after the layer.
        ikLayer_ = static_cast<int>(li);
        Entity& e = entity();
        for (size_t i = 0; i < e.components().size(); ++i) {
            Component* c = e.components()[i].get();
            if (!c->isActiveAndEnabled()) continue;
            if (auto* r = dynamic_cast<IKPassReceiver*>(c)) r->OnIKPass(static_cast<int>(li));
            if (!bound_ || li >= ik_.size()) break;  // the controller was replaced in the pass
        }
        ikLayer_ = -1;
        if (!bound_) return;
    }
}

IKPose* Animator::WritablePose() {
    if (!Bound() || ik_.empty()) return nullptr;
    // Outside a pass the setters write to layer 0, where the values last until that layer's next
    // pass clears them.
    const size_t li = ikLayer_ >= 0 && static_cast<size_t>(ikLayer_) < ik_.size() ? static_cast<size_t>(ikLayer_) : 0;
    return &ik_[li];
}

namespace {
float Weight(float w) { return std::isfinite(w) ? std::clamp(w, 0.0f, 1.0f) : 0.0f; }
// Caps the index at 3, so an enum value past the end lands on the last slot instead of outside the
// array.
size_t Index(IKGoal g) { return std::min<size_t>(static_cast<size_t>(g), 3); }
size_t Index(IKHint h) { return std::min<size_t>(static_cast<size_t>(h), 3); }
}  // namespace

void Animator::SetGoalPosition(IKGoal goal, const Vec3& position) {
    if (IKPose* p = WritablePose()) p->goals[Index(goal)].position = position;
}
void Animator::SetGoalRotation(IKGoal goal, const Quat& rotation) {
    if (IKPose* p = WritablePose()) p->goals[Index(goal)].rotation = rotation;
}
void Animator::SetGoalPositionWeight(IKGoal goal, float weight) {
    if (IKPose* p = WritablePose()) p->goals[Index(goal)].positionWeight = Weight(weight);
}
void Animator::SetGoalRotationWeight(IKGoal goal, float weight) {
    if (IKPose* p = WritablePose()) p->goals[Index(goal)].rotationWeight = Weight(weight);
}
void Animator::SetHintPosition(IKHint hint, const Vec3& position) {
    if (IKPose* p = WritablePose()) p->hints[Index(hint)].position = position;
}
void Animator::SetHintWeight(IKHint hint, float weight) {
    if (IKPose* p = WritablePose()) p->hints[Index(hint)].weight = Weight(weight);
}
void Animator::SetLookAtPosition(const Vec3& position) {
    if (IKPose* p = WritablePose()) p->lookAt.position = position;
}
void Animator::SetLookAtWeights(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight) {
    if (IKPose* p = WritablePose()) {
        p->lookAt.weight = Weight(weight);
        p->lookAt.bodyWeight = Weight(bodyWeight);
        p->lookAt.headWeight = Weight(headWeight);
        p->lookAt.eyesWeight = Weight(eyesWeight);
        p->lookAt.clampWeight = Weight(clampWeight);
    }
}

void Animator::InclineSpine(const Vec3& axis, float intensity, float weight) {
    IKPose* p = WritablePose();
    // Inclines add up in call order until the array is full; further ones are dropped silently
    // until a new pose begins.
    if (!p || p->spineInclineCount >= IKPose::kMaxSpineInclines) return;
    IKSpineIncline& in = p->spineInclines[static_cast<size_t>(p->spineInclineCount++)];
    const bool finite = std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z);
    // A broken axis becomes the zero vector, and the entry still takes its slot.
    in.axis = finite ? axis : Vec3(0, 0, 0);
    in.intensity = std::isfinite(intensity) ? intensity : 0.0f;
    in.weight = Weight(weight);
    // Ten degrees per unit of weighted intensity: intensity 1.5 at weight 0.5 gives 7.5.
    in.degrees = in.intensity * in.weight * 10.0f;
}

const IKPose& Animator::ikPose(int layer) const {
    // An unknown layer yields the shared empty pose without a warning, so a reader may probe
    // freely.
    if (!Bound() || layer < 0 || static_cast<size_t>(layer) >= ik_.size()) return kNoPose;
    return ik_[static_cast<size_t>(layer)];
}

BH_REGISTER_COMPONENT(Animator, "Animator") {
    r.Field("controller", &Animator::controller);
    r.Field("speed", &Animator::speed);
    r.Field("timeMode", &Animator::timeMode);
    r.Op("Rebind", &Animator::Rebind);
}

}  // namespace bh
