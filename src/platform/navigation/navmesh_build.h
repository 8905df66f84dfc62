// Baking of the navigation mesh: boxes of static geometry in, a tiled Detour mesh with
// a tile cache (for run-time obstacles) out. Internal to the navigation module.
//
// Assumes: boxes are in world space; walkable boxes carry an area 0..15; the numbers in
// BakeParams were checked by the caller (positive sizes, slope in [0, 90)).
// Guarantees:
//  - every polygon gets area = its box's area and flags = 1 << area, so a query filter
//    whose include flags are an area mask accepts exactly the areas of that mask;
//  - obstacle boxes are cut out of the walkable surface, grown by the agent radius like
//    every other wall, and their tops are never walkable;
//  - cylinder and box obstacles added to the tile cache are grown by the agent radius
//    too (the layers are eroded once at bake time, the tile cache never erodes again);
//  - a ground that needs more than 4096 tiles at the largest tile size (counted without
//    int overflow), a tile whose polygons outgrow their share of the 22 reference bits,
//    or a tile Detour cannot build is refused with a reason, never wrapped;
//  - heights are exact for surfaces at whole multiples of the cell height (the default
//    1/16 is exact in binary) and within one cell height below the surface otherwise.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class dtNavMesh;
class dtTileCache;

namespace bh::nav {

struct BakeBox {
    glm::vec3 center{0};
    glm::vec3 axes[3] = {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}};  // half-extent vectors
    bool walkable = true;
    int area = 0;
};

struct BakeParams {
    float cellSize = 0.25f;
    float cellHeight = 0.0625f;
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float maxClimb = 0.4f;
    float maxSlope = 45.0f;
    int tileSize = 48;  // cells along a tile's side
    int maxObstacles = 256;
};

// The products of a bake. Owns the tile cache, the mesh and the callbacks they use.
class BakedMesh {
public:
    BakedMesh();
    ~BakedMesh();
    BakedMesh(const BakedMesh&) = delete;
    BakedMesh& operator=(const BakedMesh&) = delete;

    // Null (with `error` set) when nothing walkable was given or Detour refused the data.
    static std::unique_ptr<BakedMesh> Bake(const BakeParams& params, const std::vector<BakeBox>& boxes,
                                           std::string& error);

    dtNavMesh* mesh() const { return mesh_; }
    dtTileCache* cache() const { return cache_; }
    const BakeParams& params() const { return params_; }
    int tileCount() const { return tilesX_ * tilesZ_; }
    int layerCount() const { return layers_; }

private:
    struct Callbacks;
    std::unique_ptr<Callbacks> callbacks_;
    dtNavMesh* mesh_ = nullptr;
    dtTileCache* cache_ = nullptr;
    BakeParams params_;
    int tilesX_ = 0;
    int tilesZ_ = 0;
    int layers_ = 0;
};

}  // namespace bh::nav
