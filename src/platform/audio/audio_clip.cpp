/*
 * Builds clips from code or JSON, finds their names, and registers the "AudioClip" kind so that
 * the asset database can load them through FromJson. Bad members are reported and leave their
 * defaults, while data that is not an object gives no clip at all.
 */
#include "platform/audio/audio_clip.h"

#include "platform/assets/asset_database.h"

#include <cmath>

namespace bh {

std::shared_ptr<AudioClip> AudioClip::Make(std::string name, float length) {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    // NaN, infinity and negative lengths all become 0.
    c->length = std::isfinite(length) && length > 0 ? length : 0.0f;
    return c;
}

std::shared_ptr<AudioClip> AudioClip::FromJson(const Json& data, const std::function<void(std::string_view)>& warn) {
    auto say = [&](std::string_view s) {
        if (warn) warn(s);
    };
    if (!data.is_object()) {
        say("an audio clip must be an object");
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    for (auto it = data.begin(); it != data.end(); ++it) {
        const std::string& k = it.key();
        if (k == "type") continue;
        if (k == "name") {
            if (it->is_string()) clip->name = it->get<std::string>();
        } else if (k == "length") {
            if (it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() >= 0)
                clip->length = it->get<float>();
            else
                say("length: expected seconds >= 0; 0 used");
        } else {
            say("unknown key \"" + k + "\"; ignored");
        }
    }
    // Warns only when the key is absent. A bad value such as -1 was already reported in the loop,
    // so it is not reported twice.
    if (!data.contains("length")) say("no length; 0 used");
    return clip;
}

// Returns a reference, so null needs a static string to refer to; otherwise it is good as long as
// the clip is. A name found in the database is stored in the clip, so later calls skip the lookup.
const std::string& ClipName(const AudioClip* clip) {
    static const std::string empty;
    if (!clip) return empty;
    if (clip->name.empty()) {
        // Loaded from a one-asset file without "name": the database knows it by the stem.
        std::string n = AssetDatabase::Current().NameOf(clip);
        if (!n.empty()) const_cast<AudioClip*>(clip)->name = std::move(n);
    }
    return clip->name;
}

namespace {
// The flag exists only so that its initialiser runs the registration during static initialisation.
const bool g_clipKind = [] {
    AssetDatabase::RegisterKind("AudioClip", typeid(AudioClip),
                                [](const Json& data, FieldLoadContext& ctx) -> std::shared_ptr<void> {
                                    return AudioClip::FromJson(data, [&](std::string_view p) { ctx.Warn(p); });
                                });
    return true;
}();
}  // namespace

}  // namespace bh
