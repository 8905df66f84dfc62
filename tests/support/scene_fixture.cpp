/*
 * Makes a test's own asset database the current one and turns JSON text into live entities. The
 * constructor remembers the database that was current and the destructor puts it back, so nested
 * fixtures must end in reverse order. Text is loaded into the database first, then the scene or
 * template is found there by name and built in the world.
 */
#include "support/scene_fixture.h"

#include "platform/storage/json_file.h"

#include <gtest/gtest.h>

namespace bh::test {

SceneFixture::SceneFixture(float frameTime) : TestWorld(frameTime), previous_(&AssetDatabase::Current()) {
    AssetDatabase::SetCurrent(&db_);
}

SceneFixture::~SceneFixture() {
    // The world's entities may still reach for the database while they are destroyed.
    world().DestroyAllNow();
    // If the remembered database is this fixture's own, restoring it would leave a pointer to an
    // object about to be destroyed, so none is made current instead.
    AssetDatabase::SetCurrent(previous_ == &db_ ? nullptr : previous_);
}

Entity* SceneFixture::LoadSceneJson(std::string_view json) {
    // The counter rises on every call, so unnamed scenes do not collide: the first becomes
    // "FixtureScene1", the second "FixtureScene2".
    std::string sceneName = "FixtureScene" + std::to_string(++scenes_);
    std::string text(json);
    if (auto doc = ParseJson(text); doc && doc->is_object()) {
        auto it = doc->find("scene");
        if (it == doc->end()) {
            (*doc)["scene"] = sceneName;
            text = DumpJson(*doc);
        } else if (it->is_string() && !it->get<std::string>().empty()) {
            // The lookup below must use the name the text gives itself. Text that does not parse
            // skips this block and is left for LoadText to reject.
            sceneName = it->get<std::string>();
        }
    }
    LoadResult r = db_.LoadText(sceneName + ".json", text);
    const SceneAsset* scene = r.ok ? db_.FindScene(sceneName) : nullptr;
    if (!scene) return nullptr;
    std::vector<Entity*> roots = CreateScene(world(), db_, *scene);
    return roots.empty() ? nullptr : roots.front();
}

LoadResult SceneFixture::AddAssets(std::string_view fileName, std::string_view json) {
    return db_.LoadText(fileName, json);
}

Entity* SceneFixture::Instantiate(std::string_view templateName, Transform* parent) {
    const Template* t = db_.FindTemplate(templateName);
    if (!t) {
        ADD_FAILURE() << "no template " << templateName;
        return nullptr;
    }
    // The bh:: is needed: inside the class, the plain name finds this method and hides the free
    // function.
    return bh::Instantiate(world(), *t, parent);
}

}  // namespace bh::test
