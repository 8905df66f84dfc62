// Animator controllers as the asset loader reads them: each run by an animator for a few
// frames with every parameter set, the way the game's characters drive them.
#include "fuzz_support.h"

#include "platform/animation/animator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::FreshState state;
    state.assets().LoadText("animators/Fuzz.json", bh::fuzz::AsText(data, size));
    std::vector<bh::Animator*> animators;
    for (const auto& controller : state.assets().All<bh::AnimatorController>("AnimatorController")) {
        auto& animator = state.world().CreateEntity(controller->name).AddComponent<bh::Animator>();
        animator.SetController(controller);
        animators.push_back(&animator);
    }
    state.Step(2);
    for (bh::Animator* animator : animators) {
        for (const bh::AnimatorParamDef& p : animator->controller->parameters) {
            switch (p.type) {
                case bh::AnimatorParamType::Trigger: animator->SetTrigger(p.name); break;
                case bh::AnimatorParamType::Bool: animator->SetBool(p.name, !p.defaultBool); break;
                case bh::AnimatorParamType::Int: animator->SetInt(p.name, p.defaultInt + 1); break;
                case bh::AnimatorParamType::Float: animator->SetFloat(p.name, p.defaultFloat + 1); break;
            }
        }
        for (const bh::AnimatorLayerDef& layer : animator->controller->layers)
            if (!layer.states.empty()) animator->Play(layer.states.back().name);
    }
    state.Step(4);
    return 0;
}
