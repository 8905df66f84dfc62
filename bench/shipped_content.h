// The shipped content for benchmarks of real levels: loaded once for all runs and made
// the current asset database at every call.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/log.h"

namespace bench {

inline bh::AssetDatabase& Content() {
    static bh::AssetDatabase* db = [] {
        auto* d = new bh::AssetDatabase;
        bh::LoadResult r = d->LoadFolder(BARNHOLD_ASSETS_DIR);
        if (!r.ok)
            bh::Log::Error("bench: the shipped content did not load: {}", r.errors.empty() ? "" : r.errors.front());
        return d;
    }();
    bh::AssetDatabase::SetCurrent(db);
    return *db;
}

}  // namespace bench
