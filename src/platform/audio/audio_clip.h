// Audio clips: what a source plays. Headless, a clip is a name and a length; a front end
// maps the name to its sound data. Assets of kind "AudioClip", one per object, often
// many per file:
//   {"assets": [{"type": "AudioClip", "name": "SND_Button_1", "length": 0.3}, ...]}
//
// Assumes: clips are shared, read-only data.
// Guarantees: a clip always has a name (the asset name when the object has none) and a
// finite length >= 0 (0, with a warning, when missing or bad).
#pragma once

#include "platform/core/registry.h"

#include <functional>
#include <memory>
#include <string>

namespace bh {

struct AudioClip {
    std::string name;
    float length = 0;  // seconds at pitch 1

    static std::shared_ptr<AudioClip> Make(std::string name, float length);
    static std::shared_ptr<AudioClip> FromJson(const Json& data, const std::function<void(std::string_view)>& warn);
};

// The clip's name, or its asset name when it was loaded without one; "" for null.
const std::string& ClipName(const AudioClip* clip);

}  // namespace bh
