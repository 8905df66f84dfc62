// A configuration file: every asset it holds read through the asset database (records of
// every registered type, and the kinds other modules parse), then every record's fields
// written back, as the editor-side tools and saves do.
#include "fuzz_support.h"

#include "platform/core/registry.h"
#include "platform/storage/json_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::FreshState state;
    bh::AssetDatabase& db = state.assets();
    db.LoadText("configs/FuzzConfig.json", bh::fuzz::AsText(data, size));
    for (const bh::TypeInfo* info : bh::TypeRegistry::Get().All()) {
        if (info->isComponent || !info->createRecord) continue;
        for (const std::string& name : db.NamesOf(info->name)) {
            const std::shared_ptr<void> record = db.Find(info->name, name, info->type);
            if (!record) continue;
            bh::Json out = bh::Json::object();
            for (const bh::TypeInfo* t = info; t; t = t->Base())
                for (const bh::FieldInfo& field : t->fields) out[field.name] = field.write(record.get());
            (void)bh::DumpJson(out);
            (void)db.ReferenceOf(record.get());
        }
    }
    return 0;
}
