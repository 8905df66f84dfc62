/*
 * Turns a world into instanced OpenGL draws. Construction links one shader program and uploads a
 * unit-sized mesh per primitive plus a quad, and each frame then takes two steps. Build reads the
 * camera and the render list on the CPU and files one record per drawn object in lists_, by pass
 * and mesh. Submit uploads those lists and issues one draw for each that is not empty. Build has
 * to run first, since Submit uses the matrix, camera position and lists it left behind.
 * Construction, Submit and destruction make GL calls; Build makes none.
 */
#include "platform/window/scene_draw.h"

#include "platform/core/log.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/particles.h"
#include "platform/render/renderers.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <cstring>

namespace bh::window {

namespace {

constexpr float kPi = 3.14159265358979f;

// Uploaded as raw bytes, so the field order and the absence of other members must agree with the
// offsets and stride given to attributes 0 and 1 in the constructor.
struct Vertex {
    float p[3];
    float n[3];
};

struct Geometry {
    std::vector<Vertex> v;
    std::vector<unsigned> i;
    void Quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
        // The base is read before the four corners are pushed, so the indices point at this quad's
        // own vertices. MakeBox therefore ends with 24 vertices and 36 indices: corners are not
        // shared between faces, because each face needs its own flat normal.
        const auto base = static_cast<unsigned>(v.size());
        for (const Vec3& p : {a, b, c, d}) v.push_back({{p.x, p.y, p.z}, {n.x, n.y, n.z}});
        i.insert(i.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
};

Geometry MakeBox() {
    Geometry g;
    const float h = 0.5f;
    g.Quad({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
    g.Quad({-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});
    g.Quad({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
    g.Quad({-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});
    g.Quad({h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});
    g.Quad({-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
    return g;
}

// A surface of revolution about y: `ring(t)` gives (radius, y, normal radius, normal y)
// for t in [0, 1] from bottom to top.
template <class Ring>
Geometry Revolve(int rings, int segments, Ring ring) {
    Geometry g;
    // Both loops run to their bound inclusive, giving (rings + 1) * (segments + 1) vertices. The
    // last column repeats the position of the first at a full turn, so the index loop can close
    // the seam without wrapping around.
    for (int r = 0; r <= rings; ++r) {
        const glm::vec4 q = ring(static_cast<float>(r) / static_cast<float>(rings));
        for (int s = 0; s <= segments; ++s) {
            const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const float c = std::cos(a), sn = std::sin(a);
            Vec3 n(q.z * c, q.w, q.z * sn);
            const float len = glm::length(n);
            // A zero normal is left as it is, since dividing by its length would give NaN; the
            // fragment shader has its own fallback for that case.
            if (len > 0) n /= len;
            g.v.push_back({{q.x * c, q.y, q.x * sn}, {n.x, n.y, n.z}});
        }
    }
    // Vertices per ring, including the repeated seam vertex: 14 segments give a row of 15, so
    // vertex s of ring r sits at r * 15 + s.
    const auto row = static_cast<unsigned>(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const unsigned a = static_cast<unsigned>(r) * row + static_cast<unsigned>(s);
            g.i.insert(g.i.end(), {a, a + row, a + 1, a + 1, a + row, a + row + 1});
        }
    return g;
}

// Appends a flat disc to an existing mesh as a fan about a centre vertex. The rim is built again
// rather than shared with the side wall, because the disc needs the normal (0, ny, 0) and the wall
// a sideways one.
void Cap(Geometry& g, float y, float radius, float ny, int segments) {
    const auto centre = static_cast<unsigned>(g.v.size());
    g.v.push_back({{0, y, 0}, {0, ny, 0}});
    for (int s = 0; s <= segments; ++s) {
        const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
        g.v.push_back({{radius * std::cos(a), y, radius * std::sin(a)}, {0, ny, 0}});
    }
    for (int s = 0; s < segments; ++s)
        g.i.insert(g.i.end(), {centre, centre + 1 + static_cast<unsigned>(s), centre + 2 + static_cast<unsigned>(s)});
}

// Maps a slot of mesh_ to its shape. The shapes with volume fit a unit cube about the origin, so
// the scale Build applies is directly the size in the entity's own units. Any value without a
// case, kQuad among them, gets the x-y quad facing -z.
Geometry MakeMesh(int which) {
    constexpr int kSeg = 14;
    switch (which) {
        case static_cast<int>(Primitive::Box): return MakeBox();
        case static_cast<int>(Primitive::Sphere):
            return Revolve(8, kSeg, [](float t) {
                const float a = kPi * (t - 0.5f);
                return glm::vec4(0.5f * std::cos(a), 0.5f * std::sin(a), std::cos(a), std::sin(a));
            });
        case static_cast<int>(Primitive::Capsule):
            // Half-sphere caps a quarter of the height each, about a straight middle half.
            return Revolve(10, kSeg, [](float t) {
                // Both branches use the same angle, -90 to 90 degrees over the whole range, and
                // differ only in the y offset. t = 0 gives radius 0 at y = -0.25 - 0.25 = -0.5,
                // and t = 1 gives radius 0 at y = 0.25 + 0.25 = 0.5.
                if (t <= 0.5f) {
                    const float a = kPi * (t - 0.5f);  // -90 .. 0 degrees
                    return glm::vec4(0.5f * std::cos(a), -0.25f + 0.25f * std::sin(a), std::cos(a), std::sin(a));
                }
                const float a = kPi * (t - 0.5f);  // 0 .. 90
                return glm::vec4(0.5f * std::cos(a), 0.25f + 0.25f * std::sin(a), std::cos(a), std::sin(a));
            });
        case static_cast<int>(Primitive::Cylinder): {
            Geometry g = Revolve(1, kSeg, [](float t) { return glm::vec4(0.5f, t - 0.5f, 1, 0); });
            Cap(g, 0.5f, 0.5f, 1, kSeg);
            Cap(g, -0.5f, 0.5f, -1, kSeg);
            return g;
        }
        case static_cast<int>(Primitive::Plane): {
            Geometry g;
            g.Quad({-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {0, 1, 0});
            return g;
        }
        case static_cast<int>(Primitive::Cone): {
            // Slant normal of a cone of radius 0.5 and height 1.
            Geometry g = Revolve(1, kSeg, [](float t) { return glm::vec4(0.5f * (1 - t), t - 0.5f, 1, 0.5f); });
            Cap(g, -0.5f, 0.5f, -1, kSeg);
            return g;
        }
        default: {
            Geometry g;
            g.Quad({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -1});
            return g;
        }
    }
}

// A matrix attribute takes one location per column: iModel fills 2 to 5 and iNormal 8 to 10, which
// is why iColor starts at 6. These numbers are repeated by hand in the constructor, so the two
// must change together.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;
layout(location = 6) in vec4 iColor;
layout(location = 7) in vec4 iEmission;
layout(location = 8) in mat3 iNormal;
uniform mat4 uViewProj;
uniform vec3 uCamera;
out vec3 vNormal;
out vec4 vColor;
out vec4 vEmission;
out float vDistance;
void main() {
    vec4 world = iModel * vec4(aPos, 1.0);
    gl_Position = uViewProj * world;
    vNormal = iNormal * aNormal;
    vColor = iColor;
    vEmission = iEmission;
    vDistance = length(world.xyz - uCamera);
}
)";

// vEmission.w picks the path: above 0.5 the colour is used unlit, otherwise it is lit by a factor
// from 0.42 to 1.04 and emission is added. Fog applies to both and is capped at 0.6, so distant
// objects keep 40 percent of their colour. With uFog at 0.004, an object 100 units away is about
// 33 percent fogged, and the cap is reached near 229 units.
const char* kFragmentShader = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
in vec4 vEmission;
in float vDistance;
uniform float uFog;
out vec4 outColor;
const vec3 kToLight = normalize(vec3(0.45, 1.0, -0.6));
const vec3 kSky = vec3(0.58, 0.75, 0.92);
void main() {
    vec3 rgb;
    if (vEmission.w > 0.5) {
        rgb = vColor.rgb;
    } else {
        float lenN = length(vNormal);
        vec3 n = lenN > 0.0 ? vNormal / lenN : vec3(0.0, 1.0, 0.0);
        float diffuse = max(dot(n, kToLight), 0.0);
        rgb = vColor.rgb * (0.42 + 0.62 * diffuse) + vEmission.rgb;
    }
    float fog = 1.0 - exp(-uFog * vDistance);
    outColor = vec4(mix(rgb, kSky, clamp(fog, 0.0, 0.6)), vColor.a);
}
)";

// Returns 0 on failure, which GL never uses as a shader name, so callers can test the result as a
// flag. The log is read before the shader is deleted, because it goes with it.
unsigned Compile(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Log::Error("Window: a shader did not compile: {}", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

unsigned Link() {
    const unsigned vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    const unsigned fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    // Both stages are compiled before either is tested, so a run logs the errors of both; the one
    // that did compile is then released here.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting an attached shader only marks it: GL keeps it until the program itself goes, so
    // nothing else has to remember these two names.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        Log::Error("Window: the shader program did not link: {}", log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Applied right to left: scale, then rotation, then translation. The matrix is rebuilt from three
// separate parts, so it cannot carry the shear that a rotated child of an unevenly scaled parent
// would have.
glm::mat4 WorldMatrix(const Transform& t) {
    return glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation()) *
           glm::scale(glm::mat4(1), t.lossyScale());
}

glm::mat4 ViewProjection(const Camera& cam) {
    // The view is the inverse of the camera's pose, built from position and rotation only, so a
    // scale on the camera's entity does not distort the picture.
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1), cam.position()) * glm::mat4_cast(cam.rotation()));
    const float aspect = cam.aspect();
    glm::mat4 proj;
    if (cam.orthographic) {
        // The size is half the visible height: 5 with an aspect of 1.6 shows 16 by 10 units. The
        // LH_NO forms look along +z and map depth to -1..1, matching OpenGL's default clip range.
        const float h = cam.orthographicSize;
        proj = glm::orthoLH_NO(-h * aspect, h * aspect, -h, h, cam.nearClip, cam.farClip);
    } else {
        float fov = cam.fieldOfView;
        // Written as a negated range test so that NaN, which fails every comparison, also falls
        // back to 60 degrees.
        if (!(fov > 0.01f && fov < 179.9f)) fov = 60;
        proj = glm::perspectiveLH_NO(glm::radians(fov), aspect, cam.nearClip, cam.farClip);
    }
    return proj * view;
}

// A fixed pseudo-random number in [-1, 1] for a particle index and a channel.
float Scatter(uint32_t index, uint32_t channel) {
    // Unsigned arithmetic wraps, so each index and channel gives the same value on every run.
    // Adding 1 keeps channel 0 from contributing nothing to the hash.
    uint32_t h = index * 2654435761u ^ (channel + 1) * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    // The low 16 bits span 0 to 65535, so 0 maps to -1 and 65535 to 1.
    return static_cast<float>(h & 0xffff) / 32767.5f - 1.0f;
}

Color MaterialColor(const Renderer& r, Color& emission) {
    // Written before any return, so the caller gets black emission for a missing material or one
    // whose keyword is off. A missing material also yields light grey instead of failing.
    emission = Color(0, 0, 0, 0);
    const MaterialRef& m = r.sharedMaterial();
    if (!m) return Color(0.8f, 0.8f, 0.8f, 1);
    if (m->IsKeywordEnabled(Material::kEmissionKeyword)) emission = m->GetColor(Material::kEmissionColor);
    return m->color();
}

}  // namespace

SceneDraw::SceneDraw() {
    program_ = Link();
    // After a failed link no buffers are made and their names stay 0. The object remains usable:
    // Build still fills the lists, and Submit only clears the screen.
    if (!program_) return;
    viewProjLoc_ = glGetUniformLocation(program_, "uViewProj");
    cameraLoc_ = glGetUniformLocation(program_, "uCamera");
    fogLoc_ = glGetUniformLocation(program_, "uFog");
    for (int m = 0; m < kMeshCount; ++m) {
        const Geometry g = MakeMesh(m);
        Mesh& mesh = mesh_[static_cast<size_t>(m)];
        glGenBuffers(1, &mesh.vbo);
        glGenBuffers(1, &mesh.ibo);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.v.size() * sizeof(Vertex)), g.v.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.i.size() * sizeof(unsigned)), g.i.data(),
                     GL_STATIC_DRAW);
        mesh.indexCount = static_cast<int>(g.i.size());
        // The two vertex arrays of a mesh read the same vertex buffer but different instance
        // buffers, so the attribute setup below is done once per pass.
        for (int pass = 0; pass < 2; ++pass) {
            glGenVertexArrays(1, &mesh.vao[pass]);
            glGenBuffers(1, &mesh.instances[pass]);
            glBindVertexArray(mesh.vao[pass]);
            glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, p)));
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, n)));
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo);
            // glVertexAttribPointer records whichever array buffer is bound at the call, so this
            // bind must come after attributes 0 and 1 and before the per-instance ones.
            glBindBuffer(GL_ARRAY_BUFFER, mesh.instances[pass]);
            // Four vec4 columns at byte offsets 0, 16, 32 and 48 of the model. The divisor of 1
            // moves to the next record once per instance instead of once per vertex.
            for (int c = 0; c < 4; ++c) {
                glEnableVertexAttribArray(static_cast<GLuint>(2 + c));
                glVertexAttribPointer(static_cast<GLuint>(2 + c), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                      reinterpret_cast<void*>(offsetof(Instance, model) +
                                                              sizeof(float) * 4 * static_cast<size_t>(c)));
                glVertexAttribDivisor(static_cast<GLuint>(2 + c), 1);
            }
            glEnableVertexAttribArray(6);
            glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(offsetof(Instance, color)));
            glVertexAttribDivisor(6, 1);
            glEnableVertexAttribArray(7);
            glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(offsetof(Instance, emission)));
            glVertexAttribDivisor(7, 1);
            // The normal matrix is packed as nine floats without padding, so its columns lie 12
            // bytes apart, not 16.
            for (int c = 0; c < 3; ++c) {
                glEnableVertexAttribArray(static_cast<GLuint>(8 + c));
                glVertexAttribPointer(static_cast<GLuint>(8 + c), 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                      reinterpret_cast<void*>(offsetof(Instance, normal) +
                                                              sizeof(float) * 3 * static_cast<size_t>(c)));
                glVertexAttribDivisor(static_cast<GLuint>(8 + c), 1);
            }
        }
    }
    glBindVertexArray(0);
}

// Must run with the GL context still current. Names left at 0 by an early return from the
// constructor are passed over.
SceneDraw::~SceneDraw() {
    for (Mesh& m : mesh_) {
        for (int pass = 0; pass < 2; ++pass) {
            if (m.vao[pass]) glDeleteVertexArrays(1, &m.vao[pass]);
            if (m.instances[pass]) glDeleteBuffers(1, &m.instances[pass]);
        }
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
    }
    if (program_) glDeleteProgram(program_);
}

size_t SceneDraw::instanceCount() const {
    size_t n = 0;
    for (const auto& pass : lists_)
        for (const auto& list : pass) n += list.size();
    return n;
}

// Files one record. `model` must point at 16 floats in column order, and `mesh` must be a valid
// slot of mesh_, since neither is checked here.
void SceneDraw::Add(int mesh, const float* model, const Color& color, const Color& emission, bool unlit) {
    Instance in;
    std::memcpy(in.model, model, sizeof in.model);
    in.color[0] = color.r;
    in.color[1] = color.g;
    in.color[2] = color.b;
    in.color[3] = color.a;
    in.emission[0] = emission.r;
    in.emission[1] = emission.g;
    in.emission[2] = emission.b;
    // The alpha of the emission colour is dropped; this slot carries the lit or unlit choice to
    // the fragment shader.
    in.emission[3] = unlit ? 1.0f : 0.0f;
    // The small margins absorb rounding in multiplied colours: alpha up to 0.001 draws nothing,
    // 0.5 goes to the blended pass, and 0.999 or more counts as opaque.
    if (color.a <= 0.001f) return;
    const size_t pass = color.a < 0.999f ? 1 : 0;
    if (!unlit) {
        // Normals need the inverse transpose because an uneven scale would tilt them if they were
        // moved by the model matrix. The unlit path never reads them, so it skips the inversion
        // and stores zeros.
        const glm::mat3 n = glm::inverseTranspose(glm::mat3(glm::make_mat4(model)));
        std::memcpy(in.normal, glm::value_ptr(n), sizeof in.normal);
    } else {
        std::memset(in.normal, 0, sizeof in.normal);
    }
    lists_[pass][static_cast<size_t>(mesh)].push_back(in);
}

void SceneDraw::WarnMissing(const std::string& mesh) {
    // insert reports whether the name was new, so a missing mesh met every frame is logged once in
    // the life of this object.
    if (warned_.insert(mesh).second)
        Log::Warning("Window: the mesh \"{}\" has no shape in the mesh table; its bounds are drawn as a box", mesh);
}

void SceneDraw::Build(World& world) {
    // Clearing comes before the camera test, so a world without a camera leaves no instances from
    // the previous frame. The vectors keep their capacity, which spares most allocations once the
    // scene has settled.
    for (auto& pass : lists_)
        for (auto& list : pass) list.clear();
    const Camera* cam = Camera::MainOf(world);
    haveCamera_ = cam != nullptr;
    if (!cam) return;
    const glm::mat4 vp = ViewProjection(*cam);
    std::memcpy(viewProj_, glm::value_ptr(vp), sizeof viewProj_);
    const Vec3 cp = cam->position();
    cameraPos_[0] = cp.x;
    cameraPos_[1] = cp.y;
    cameraPos_[2] = cp.z;
    const glm::mat4 facing = glm::mat4_cast(cam->rotation());

    const RenderList* list = world.FindService<RenderList>();
    if (!list) return;
    for (Renderer* renderer : list->renderers()) {
        const Entity& e = renderer->entity();
        if (!e.activeInHierarchy() || e.IsPendingDestroy()) continue;
        const glm::mat4 pose = WorldMatrix(e.transform());
        // Sprites are settled first because they need the quad, their own colour and the tint
        // table. MaterialColor also returns an emission here, but the unlit path has no use for
        // it.
        if (auto* sprite = dynamic_cast<SpriteRenderer*>(renderer)) {
            Color emission;
            Color color = sprite->color * MaterialColor(*sprite, emission);
            if (const Color* tint = sprites_.Find(sprite->sprite)) color = color * *tint;
            const glm::mat4 m = pose * glm::scale(glm::mat4(1), Vec3(sprite->spriteSize.x, sprite->spriteSize.y, 1));
            Add(kQuad, glm::value_ptr(m), color, Color(0, 0, 0, 0), true);
            continue;
        }
        const std::string* meshName = nullptr;
        if (auto* mr = dynamic_cast<MeshRenderer*>(renderer))
            meshName = &mr->mesh;
        else if (auto* sk = dynamic_cast<SkinnedMeshRenderer*>(renderer))
            meshName = &sk->mesh;
        // A renderer that is neither a sprite, a mesh nor a skinned mesh has no shape to look up
        // and is passed over.
        if (!meshName) continue;
        Color emission;
        const Color color = MaterialColor(*renderer, emission);
        glm::mat4 m;
        int prim;
        if (const MeshShape* shape = meshes_.Find(*meshName)) {
            // The scale acts before the offset, so the offset is in the entity's units and is not
            // multiplied by the size. A box of height 2 with offset y = 1 spans 0 to 2.
            m = pose * glm::translate(glm::mat4(1), shape->offset) * glm::scale(glm::mat4(1), shape->size);
            prim = static_cast<int>(shape->primitive);
        } else {
            WarnMissing(*meshName);
            const Bounds b = renderer->localBounds();
            // The unit box runs from -0.5 to 0.5, so scaling by the size and moving to the centre
            // reproduces the bounds exactly.
            m = pose * glm::translate(glm::mat4(1), b.center) * glm::scale(glm::mat4(1), b.size);
            prim = static_cast<int>(Primitive::Box);
        }
        Add(prim, glm::value_ptr(m), color, emission, false);
    }
    for (ParticleSystem* ps : list->particleSystems())
        if (ps->entity().activeInHierarchy() && !ps->entity().IsPendingDestroy()) AddParticles(ps->entity(), *ps, facing);
}

void SceneDraw::AddParticles(const Entity& e, const ParticleSystem& ps, const glm::mat4& facing) {
    const int count = std::min(ps.particleCount(), kMaxQuadsPerSystem);
    if (count <= 0) return;
    const Vec3 centre = e.transform().position();
    const Vec3 scale = e.transform().lossyScale();
    // The largest scale axis sets the spread, with a floor of 0.5 so a tiny emitter still shows a
    // cloud: scale 1 gives 0.6 units, scale 0.1 gives 0.3.
    const float spread = 0.6f * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z), 0.5f});
    // Entities with neighbouring sequence numbers start 977 apart, more than the 256 quads a
    // system may use, so their clouds do not share hash indices.
    const auto seed = static_cast<uint32_t>(e.sequence() * 977u);
    for (int i = 0; i < count; ++i) {
        const auto k = seed + static_cast<uint32_t>(i);
        // The y term is remapped from -1..1 to 0..1, so the cloud rises from the entity's position
        // while x and z spread to both sides.
        const Vec3 p = centre + Vec3(Scatter(k, 0), 0.5f + 0.5f * Scatter(k, 1), Scatter(k, 2)) * spread;
        // The camera's rotation stands in for the entity's, which turns each quad to the view; its
        // side is 0.12 world units whatever the entity's scale.
        const glm::mat4 m = glm::translate(glm::mat4(1), p) * facing * glm::scale(glm::mat4(1), Vec3(0.12f));
        Add(kQuad, glm::value_ptr(m), Color(1, 0.93f, 0.75f, 1), Color(0, 0, 0, 0), true);
    }
}

void SceneDraw::Submit(int width, int height) {
    // Reset before the early return below, so a frame that only clears reports no draw calls.
    drawCalls_ = 0;
    glViewport(0, 0, width, height);
    // The same colour as kSky in the fragment shader, so fogged objects fade towards the
    // background. Change both together.
    glClearColor(0.58f, 0.75f, 0.92f, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!haveCamera_ || !program_) return;
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Quads and planes have to show from behind as well, and with culling off the winding of the
    // generated triangles does not matter.
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    glUniformMatrix4fv(viewProjLoc_, 1, GL_FALSE, viewProj_);
    glUniform3fv(cameraLoc_, 1, cameraPos_);
    glUniform1f(fogLoc_, 0.004f);
    // Opaque instances go first and fill the depth buffer, so blended ones behind them are
    // rejected. Blended ones test depth but do not write it, and are drawn in mesh order, then in
    // the order Build met them, without sorting by distance.
    for (size_t pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            glDisable(GL_BLEND);
            glDepthMask(GL_TRUE);
        } else {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
        }
        for (int m = 0; m < kMeshCount; ++m) {
            const auto& list = lists_[pass][static_cast<size_t>(m)];
            if (list.empty()) continue;
            const Mesh& mesh = mesh_[static_cast<size_t>(m)];
            glBindBuffer(GL_ARRAY_BUFFER, mesh.instances[pass]);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(Instance)), list.data(),
                         GL_STREAM_DRAW);
            glBindVertexArray(mesh.vao[pass]);
            glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(list.size()));
            ++drawCalls_;
        }
    }
    glBindVertexArray(0);
    // glClear obeys the depth mask, so leaving it off after the blended pass would keep the next
    // frame's depth buffer from being cleared.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

}  // namespace bh::window
