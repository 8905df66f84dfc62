// The 3D pass of the window: every enabled renderer of an active entity, seen from the main
// camera, as instanced primitives.
//
//  - Meshes and skinned meshes: the mesh name's shape from the MeshShapes table, placed
//    by the entity's world pose; a name missing from the table draws the renderer's local
//    bounds as a box and is warned about once. Colour: "_Color" of material slot 0 (the
//    renderer's own copy once it made one, since the copy takes the slot), plus
//    "_EmissionColor" when "_EMISSION" is on. One light (ambient plus diffuse) and a
//    light distance fog.
//  - Sprites: unlit quads in their entity's pose (billboards turn their own entity), in
//    the renderer's colour times the sprite's table colour.
//  - Particle systems: `particleCount()` small unlit quads facing the camera, scattered
//    about their entity by a fixed hash of the particle's index, so a frame is the same
//    every time it is drawn (at most kMaxQuadsPerSystem per system).
//  - Anything not opaque (alpha below 1) is drawn after the opaque pass, blended, without
//    writing depth.
// One instance list per primitive and pass, so the cost in draw calls does not grow with
// the number of zombies.
// Assumes: a current OpenGL 3.3 core context while it lives.
#pragma once

#include "platform/core/world.h"
#include "platform/render/shapes.h"

#include <array>
#include <set>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

namespace bh {
class Camera;
class ParticleSystem;
}

namespace bh::window {

class SceneDraw {
public:
    static constexpr int kMaxQuadsPerSystem = 256;

    SceneDraw();
    void SetTables(MeshShapeTable meshes, SpriteColorTable sprites) {
        meshes_ = std::move(meshes);
        sprites_ = std::move(sprites);
    }
    ~SceneDraw();
    SceneDraw(const SceneDraw&) = delete;
    SceneDraw& operator=(const SceneDraw&) = delete;

    bool ok() const { return program_ != 0; }
    // Walks the world into instance lists (CPU only).
    void Build(World& world);
    // Clears and draws what Build gathered into the current framebuffer.
    void Submit(int width, int height);
    size_t instanceCount() const;
    int drawCalls() const { return drawCalls_; }

    struct Instance {
        float model[16];
        float color[4];
        float emission[4];  // rgb added after lighting; w 1 for unlit
        float normal[9];    // the model's inverse transpose, worked out here once per instance
    };

private:
    // Box .. Cone, then the quad of sprites and particles (x-y plane, facing -z).
    static constexpr int kMeshCount = static_cast<int>(Primitive::Count) + 1;
    static constexpr int kQuad = static_cast<int>(Primitive::Count);
    // Each pass has its own vertex arrays and instance buffers, so no buffer is written
    // again in a frame after a draw read it (a software rasterizer would wait for that draw).
    struct Mesh {
        unsigned vao[2] = {0, 0};
        unsigned instances[2] = {0, 0};
        unsigned vbo = 0, ibo = 0;
        int indexCount = 0;
    };
    void Add(int mesh, const float* model, const Color& color, const Color& emission, bool unlit);
    void WarnMissing(const std::string& mesh);
    void AddParticles(const Entity& e, const ParticleSystem& ps, const glm::mat4& facing);

    MeshShapeTable meshes_;
    SpriteColorTable sprites_;
    std::set<std::string> warned_;
    std::array<Mesh, kMeshCount> mesh_{};
    // [pass][mesh]: pass 0 opaque, 1 blended
    std::array<std::array<std::vector<Instance>, kMeshCount>, 2> lists_;
    unsigned program_ = 0;
    int viewProjLoc_ = -1, cameraLoc_ = -1, fogLoc_ = -1;
    float viewProj_[16]{};
    float cameraPos_[3]{};
    bool haveCamera_ = false;
    int drawCalls_ = 0;
};

}  // namespace bh::window
