// The sound table: a content file read through the asset database beside the shipped
// clips it names, handed to a fresh sound service, every entry played and a missing one
// asked for.
#include "fuzz_support.h"

#include "audio/audio_manager.h"
#include "platform/storage/files.h"
#include "platform/storage/json_file.h"

namespace {

struct ClipInfo {
    std::string name;
    float length = 0;
};

// The shipped clips, read once: parsing their file for every input would cost more than
// the table itself. The fuzzer mutates the table alone.
const std::vector<ClipInfo>& ShippedClips() {
    static const std::vector<ClipInfo> clips = [] {
        std::vector<ClipInfo> out;
        std::string text;
        if (bh::ReadFile(BARNHOLD_ASSETS_DIR "/audio/sounds.json", text) != bh::ReadStatus::Ok) return out;
        const auto doc = bh::ParseJson(text);
        if (!doc || !doc->contains("assets")) return out;
        for (const bh::Json& a : (*doc)["assets"])
            if (a.is_object() && a.value("type", "") == "AudioClip")
                out.push_back({a.value("name", ""), a.value("length", 0.0f)});
        return out;
    }();
    return clips;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::FreshState state;
    bh::AssetDatabase& db = state.assets();
    for (const ClipInfo& clip : ShippedClips()) db.Add("AudioClip", clip.name, bh::AudioClip::Make(clip.name, clip.length));
    db.LoadText("configs/sounds.json", bh::fuzz::AsText(data, size));
    for (const auto& config : db.All<barnhold::AudioConfig>("AudioConfig")) {
        bh::Entity& e = state.world().CreateEntity("AudioManager", nullptr, false);
        auto& audio = e.AddComponent<barnhold::AudioManager>();
        audio.audioConfig = config;
        e.SetActive(true);
        std::vector<std::string> names;
        for (const auto& [name, entry] : audio.m_sounds) names.push_back(name);
        for (const std::string& name : names) audio.PlaySound(name);
        audio.PlaySound("NoSuchSound");
        audio.PlayClipAtPlayerSourse(names);
        audio.SetSoundEffectsState(false);
        audio.SetMusicState(false);
    }
    state.Step(2);
    return 0;
}
