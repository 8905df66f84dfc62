// A scene file: parsed, created, run for a few frames and unloaded.
#include "content_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::RunContentInput("scenes/FuzzScene.json", bh::fuzz::AsText(data, size));
    return 0;
}
