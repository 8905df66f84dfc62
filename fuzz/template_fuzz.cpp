// A template file: parsed, copied into a fresh world, run for a few frames and destroyed.
#include "content_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::RunContentInput("templates/FuzzTemplate.json", bh::fuzz::AsText(data, size));
    return 0;
}
