/*
 * Checks scene requests against the build list and swaps the world's content. Direct loads and
 * ready asynchronous loads both end up as one pending index, which ApplyPendingLoad takes and
 * passes to LoadNow. AdvanceLoads has to run before it in the frame, so that a load reaching 0.9
 * is swapped in at the end of that same frame.
 */
#include "platform/core/scene.h"

#include "platform/core/log.h"
#include "platform/core/world.h"

#include <algorithm>

namespace bh {

void AsyncLoad::HoldProgressAt(float value) { held_ = std::clamp(value, 0.f, 0.9f); }

int SceneManager::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& SceneManager::activeName() const {
    static const std::string none;
    if (activeIndex_ < 0 || activeIndex_ >= sceneCount()) return none;
    return buildList_[static_cast<size_t>(activeIndex_)];
}

bool SceneManager::Start(int index) {
    // Run from a copy, so a hook may add another without upsetting the loop; the added one does
    // not run in this start.
    auto hooks = startupHooks_;
    for (auto& h : hooks) h();
    return LoadNow(index);
}

bool SceneManager::Load(int index) {
    if (index < 0 || index >= sceneCount()) {
        Log::Error("Scene with build index {} is not in the build list", index);
        return false;
    }
    // A later request in the same frame replaces an earlier one.
    pending_ = index;
    return true;
}

bool SceneManager::Load(const std::string& name) {
    int index = IndexOf(name);
    if (index < 0) {
        Log::Error("Scene \"{}\" is not in the build list", name);
        return false;
    }
    return Load(index);
}

std::shared_ptr<AsyncLoad> SceneManager::LoadAsync(int index) {
    if (index < 0 || index >= sceneCount()) {
        Log::Error("Scene with build index {} is not in the build list", index);
        return nullptr;
    }
    auto op = std::make_shared<AsyncLoad>();
    op->sceneIndex_ = index;
    asyncLoads_.push_back(op);
    return op;
}

std::shared_ptr<AsyncLoad> SceneManager::LoadAsync(const std::string& name) {
    int index = IndexOf(name);
    if (index < 0) {
        Log::Error("Scene \"{}\" is not in the build list", name);
        return nullptr;
    }
    return LoadAsync(index);
}

void SceneManager::AdvanceLoads() {
    const float dt = world_.time().unscaledDeltaTime;
    for (auto& op : asyncLoads_) {
        if (op->done_) continue;
        // Progress begins with the frame after the request.
        if (!op->started_) {
            op->started_ = true;
        } else {
            op->elapsed_ += dt;
        }
        // With 0.5 s to simulate and frames of 0.1 s, the first advance gives 0, the third 0.9 *
        // 0.4 = 0.36 and the sixth 0.9. A duration of zero or less gives 0.9 at once and avoids
        // the division.
        float p = simulatedLoadSeconds > 0 ? static_cast<float>(0.9 * std::min(1.0, op->elapsed_ / simulatedLoadSeconds))
                                           : 0.9f;
        op->progress_ = op->held_ ? *op->held_ : p;
    }
    // The first load that is ready and allowed activates; the engine queues the rest.
    for (auto& op : asyncLoads_) {
        if (op->done_ || op->held_ || op->progress_ < 0.9f || !op->allowActivation_) continue;
        // A direct load already pending goes first; this operation stays listed and is tried again
        // next frame.
        if (!pending_) pending_ = op->sceneIndex_;
        break;
    }
}

void SceneManager::ApplyPendingLoad() {
    if (!pending_) return;
    int index = *pending_;
    // Cleared before the swap, so a load requested by one of the new scene's callbacks stays
    // pending for a later call.
    pending_.reset();
    // Async loads for this index complete with the swap.
    for (auto& op : asyncLoads_)
        if (!op->done_ && op->sceneIndex_ == index && op->progress_ >= 0.9f && op->allowActivation_ && !op->held_) {
            op->done_ = true;
            op->progress_ = 1;
            break;
        }
    asyncLoads_.erase(std::remove_if(asyncLoads_.begin(), asyncLoads_.end(), [](auto& o) { return o->done_; }),
                      asyncLoads_.end());
    LoadNow(index);
}

bool SceneManager::LoadNow(int index) {
    if (index < 0 || index >= sceneCount()) {
        Log::Error("Scene with build index {} is not in the build list", index);
        return false;
    }
    world_.UnloadSceneEntities();
    world_.time_.fixedTime = world_.time_.frameTime;  // in phase with the frame (header)
    world_.time_.sceneStart = world_.time_.frameTime;
    activeIndex_ = index;
    world_.loadingSceneIndex = index;
    // Holds back OnCreate until the source has made all its entities, so callbacks find the scene
    // complete.
    world_.BeginCreation();
    bool ok = true;
    if (source_) ok = source_(world_, buildList_[static_cast<size_t>(index)]);
    world_.EndCreation();
    world_.loadingSceneIndex = -1;
    if (!ok) Log::Error("Scene \"{}\" could not be loaded", buildList_[static_cast<size_t>(index)]);
    // Services hear of the load before the listeners. Both are told even if the source failed, as
    // the old scene is gone by then and the active index has changed.
    for (auto& s : world_.services_) s->OnSceneLoaded();
    auto listeners = onSceneLoaded;
    for (auto& l : listeners) l(index);
    return ok;
}

}  // namespace bh
