// A test world with content: a TestWorld (fixed frame time, log capture, stepping) plus
// an asset database made current for the fixture's life, and helpers that load scenes
// and assets from JSON text, and a temporary data folder made current (TempDataFolder).
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/assets/instantiate.h"
#include "support/data_folder.h"
#include "support/test_world.h"

#include <string_view>

namespace bh::test {

class SceneFixture : public TestWorld {
public:
    explicit SceneFixture(float frameTime = 1.0f / 64.0f);
    ~SceneFixture();
    SceneFixture(const SceneFixture&) = delete;
    SceneFixture& operator=(const SceneFixture&) = delete;

    AssetDatabase& assets() { return db_; }
    const TempDataFolder& dataFolder() const { return data_; }

    // Adds a scene from text and creates it in the world. The text is a scene file, or an
    // object with just "entities" (a name is made up). Returns the first root entity;
    // null when the text does not load or the scene has no entities.
    Entity* LoadSceneJson(std::string_view json);
    LoadResult AddAssets(std::string_view fileName, std::string_view json);
    // A copy of a loaded template; null (after a test failure) when it is unknown.
    Entity* Instantiate(std::string_view templateName, Transform* parent = nullptr);

private:
    TempDataFolder data_;
    AssetDatabase db_;
    AssetDatabase* previous_ = nullptr;
    int scenes_ = 0;
};

}  // namespace bh::test
