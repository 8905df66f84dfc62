// Scenes: the build list and loading.
//
// The build list maps indices to scene names (index 0 is the boot scene). A scene's
// content comes from a source installed by the content system (or by a test): a
// function that creates the scene's entities in the world.
//
// Loading replaces every entity not kept across loads at the end of the frame in which
// the load was asked for (phase 11 of the frame), then creates the new scene's
// entities; the new scene's first frame is the next frame.
//
// A load also brings the fixed-step clock into phase with the frame (the part of a step
// it had run up is dropped, so it moves forward by less than a step): the new scene's
// fixed steps fall at the same moments of its frames whatever ran before it, so a level
// plays the same after the menu as after another level. The clock never runs backwards.
// TimeState::sceneStart is set to the load's moment: the game time the scene has run.
//
// Asynchronous loads report progress by a fixed rule: progress rises linearly with
// real (unscaled) time from 0 to 0.9 over `simulatedLoadSeconds` (default 0.5 s),
// starting with the frame after the request; a test can hold it at any value with
// HoldProgressAt. With activation allowed, the frame in which progress is at 0.9 swaps
// the scene at its end; from then on progress reads 1 and IsDone() is true, so a routine
// waiting for IsDone() resumes on the new scene's first frame (if it survives the load).
// With activation held back progress stays at 0.9 until AllowActivation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bh {

class World;

class AsyncLoad {
public:
    float progress() const { return progress_; }
    bool IsDone() const { return done_; }
    bool allowSceneActivation() const { return allowActivation_; }
    void SetAllowSceneActivation(bool allow) { allowActivation_ = allow; }
    int sceneIndex() const { return sceneIndex_; }
    // Test hook: freeze progress at a value in [0, 0.9] until released.
    void HoldProgressAt(float value);
    void ReleaseHold() { held_.reset(); }

private:
    friend class SceneManager;
    int sceneIndex_ = -1;
    float progress_ = 0;
    double elapsed_ = 0;
    bool started_ = false;
    bool done_ = false;
    bool allowActivation_ = true;
    std::optional<float> held_;
};

class SceneManager {
public:
    using SceneSource = std::function<bool(World& world, const std::string& sceneName)>;

    explicit SceneManager(World& world) : world_(world) {}

    void SetBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }
    const std::vector<std::string>& buildList() const { return buildList_; }
    int IndexOf(const std::string& name) const;
    int sceneCount() const { return static_cast<int>(buildList_.size()); }
    void SetSource(SceneSource source) { source_ = std::move(source); }

    // Runs once before the first scene loads (Start).
    void AddStartupHook(std::function<void()> hook) { startupHooks_.push_back(std::move(hook)); }
    // Runs the start-up hooks and creates scene 0 at once.
    bool Start(int index = 0);

    // Direct loads, applied at the end of the frame. False for an unknown scene.
    bool Load(int index);
    bool Load(const std::string& name);
    std::shared_ptr<AsyncLoad> LoadAsync(int index);
    std::shared_ptr<AsyncLoad> LoadAsync(const std::string& name);

    int activeIndex() const { return activeIndex_; }
    const std::string& activeName() const;
    float simulatedLoadSeconds = 0.5f;
    // Raised after a scene's entities were created (index of the new scene).
    std::vector<std::function<void(int)>> onSceneLoaded;

    // Called by the world.
    void AdvanceLoads();          // once a frame, after scheduled calls
    void ApplyPendingLoad();      // end of frame
    bool LoadNow(int index);      // replaces the scene immediately

private:
    World& world_;
    std::vector<std::string> buildList_;
    SceneSource source_;
    std::vector<std::function<void()>> startupHooks_;
    int activeIndex_ = -1;
    std::optional<int> pending_;
    std::vector<std::shared_ptr<AsyncLoad>> asyncLoads_;
};

}  // namespace bh
