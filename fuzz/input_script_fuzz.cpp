// A scripted-input file: parsed, then played on a world's input for two seconds, in
// quarter-second frames (each frame polls every control, so few frames keep inputs fast).
#include "fuzz_support.h"

#include "platform/input/input.h"
#include "platform/input/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::InputScript script = bh::InputScript::Parse(bh::fuzz::AsText(data, size), "fuzz.jsonl");
    bh::fuzz::FreshState state;
    state.world().Service<bh::Input>().PlayScript(std::move(script));
    state.world().StepFrames(8, 0.25f);
    return 0;
}
