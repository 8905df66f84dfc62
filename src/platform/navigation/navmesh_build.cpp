/*
 * Turns oriented boxes into a tiled Detour navigation mesh with a tile cache behind it. Bake
 * measures the boxes, fits a tile grid around them and calls BuildTileLayers per tile, which runs
 * the Recast steps and appends one data blob per surface layer. The number of layers then decides
 * how the cache and the mesh are sized, so neither can be set up before the last tile is
 * rasterised. The blobs pass into the cache, and the cache builds the mesh tiles from them, using
 * the allocator, compressor and polygon callbacks held in Callbacks. Those callbacks must outlive
 * the cache, and blobs it has not yet accepted must be freed by hand.
 */
#include "platform/navigation/navmesh_build.h"

#include "platform/core/log.h"
#include "platform/storage/shutdown.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>
#include <Recast.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace bh::nav {
namespace {

// Recast reserves area 0 for "not walkable"; our area i travels through the bake as i + 1.
unsigned char AreaCode(int area) { return static_cast<unsigned char>(std::clamp(area, 0, 15) + 1); }

class BuildContext : public rcContext {
public:
    // The base constructor's flag switches on logging and timers together, so the timers are
    // switched off again here.
    BuildContext() : rcContext(true) { enableTimer(false); }

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_PROGRESS) return;
        // The length is signed; without the clamp a negative one would become a huge size_t.
        Log::Warning("Navigation bake: {}", std::string_view(msg, static_cast<size_t>(std::max(0, len))));
    }
};

// Layers are small and rebuilt often; compressing them would only cost time.
struct PassThroughCompressor : dtTileCacheCompressor {
    // Detour sizes the output buffer from this value. A plain copy never grows, so the input size
    // is enough.
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        if (bufferSize > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, static_cast<size_t>(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override {
        if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, static_cast<size_t>(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// One tile rebuild allocates a few dozen blocks and frees them all at once; a bump
// allocator that spills to the heap (and grows to the high-water mark) never fails.
struct BumpAllocator : dtTileCacheAlloc {
    std::vector<unsigned char> buffer = std::vector<unsigned char>(64 * 1024);
    size_t top = 0;
    // Furthest end, in bytes, that a request since the last reset would have needed, whether or
    // not it fitted the buffer.
    size_t high = 0;
    std::vector<void*> spilled;

    ~BumpAllocator() override { reset(); }
    // Resizing may move the buffer, so this may run only when no block handed out earlier is still
    // in use. Detour resets the allocator before it builds a tile.
    void reset() override {
        for (void* p : spilled) dtFree(p);
        spilled.clear();
        // Half as much again is added as headroom. With top at 60000 in the 65536-byte buffer, a
        // request for 10000 bytes spills and sets high to 70000; the next reset grows the buffer
        // to 105000.
        if (high > buffer.size()) buffer.resize(high + high / 2);
        top = 0;
        high = 0;
    }
    void* alloc(const size_t size) override {
        // Rounds up to a multiple of 16 (20 becomes 32), so that top stays a multiple of 16 and
        // blocks keep the alignment of the buffer's start.
        const size_t aligned = (size + 15) & ~size_t(15);
        high = std::max(high, top + aligned);
        if (top + aligned <= buffer.size()) {
            void* p = buffer.data() + top;
            top += aligned;
            return p;
        }
        // A spilled block leaves top where it is, so a smaller request can still use the rest of
        // the buffer.
        void* p = dtAlloc(aligned, DT_ALLOC_TEMP);
        if (p) spilled.push_back(p);
        return p;
    }
    // Single blocks are not given back; reset() reclaims the buffer and the spilled blocks
    // together.
    void free(void*) override {}
};

// Every polygon must carry flags: a filter never accepts a polygon whose flags are 0, and
// the queries then report success with no result.
struct AreaFlagsProcess : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override {
        // Layer heights sit one cell above the surface they were rasterised from (a
        // surface on the grid would read a full cell high); lowering the tile by a cell
        // makes such surfaces exact and leaves others within a cell below.
        params->bmin[1] -= params->ch;
        params->bmax[1] -= params->ch;
        for (int i = 0; i < params->polyCount; ++i) {
            int code = polyAreas[i];
            // Undoes the shift of AreaCode: code 5 becomes area 4 with flags 1 << 4 = 16. A code
            // outside 1..16 falls back to area 0, which still gets a non-zero flag.
            int area = (code >= 1 && code <= 16) ? code - 1 : 0;
            polyAreas[i] = static_cast<unsigned char>(area);
            polyFlags[i] = static_cast<unsigned short>(1u << area);
        }
    }
};

struct Aabb {
    glm::vec3 min{0};
    glm::vec3 max{0};
};

// Tightest axis-aligned box around an oriented one: along each world axis the half-extent is the
// sum of the absolute parts of the three half-axes. Half-axes (1,0,1), (0,1,0) and (-1,0,1) give
// an extent of (2,1,2).
Aabb BoundsOf(const BakeBox& b) {
    glm::vec3 ext(0);
    for (const glm::vec3& a : b.axes) ext += glm::abs(a);
    return {b.center - ext, b.center + ext};
}

// The bits of the index pick the signs: corner 5 is binary 101, so plus axis 0, minus axis 1, plus
// axis 2. The face table in AppendTriangles depends on this numbering.
std::array<glm::vec3, 8> CornersOf(const BakeBox& b) {
    std::array<glm::vec3, 8> c;
    for (int i = 0; i < 8; ++i) {
        float s0 = (i & 1) ? 1.f : -1.f, s1 = (i & 2) ? 1.f : -1.f, s2 = (i & 4) ? 1.f : -1.f;
        c[static_cast<size_t>(i)] = b.center + s0 * b.axes[0] + s1 * b.axes[1] + s2 * b.axes[2];
    }
    return c;
}

// Convex hull of the corners seen from above, as x, y, z triples for rcMarkConvexPolyArea.
std::vector<float> FootprintOf(const BakeBox& b) {
    auto corners = CornersOf(b);
    std::vector<glm::vec2> pts;
    for (auto& c : corners) pts.emplace_back(c.x, c.z);
    // The hull is built in two sweeps along x, which work only on points sorted by x with ties
    // broken by the second coordinate.
    std::sort(pts.begin(), pts.end(), [](const glm::vec2& a, const glm::vec2& c) {
        return a.x != c.x ? a.x < c.x : a.y < c.y;
    });
    // Positive when o, a, c turn one way, negative for the other, and zero when they lie on a line
    // or coincide. The sweeps drop the middle point unless the turn is clearly positive, which
    // also removes duplicates: the eight corners of an upright box come down to four.
    auto cross = [](const glm::vec2& o, const glm::vec2& a, const glm::vec2& c) {
        return (a.x - o.x) * (c.y - o.y) - (a.y - o.y) * (c.x - o.x);
    };
    // Each sweep pushes a point at most once, so twice the point count is enough room.
    std::vector<glm::vec2> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 1e-9f) --k;
        hull[k++] = pts[i];
    }
    // The way back starts at the last point but one, as the last is already on the hull. The bound
    // t keeps this sweep from popping the points of the first one.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 1e-9f) --k;
        hull[k++] = pts[i - 1];
    }
    // The second sweep ends on the starting point again, so the repeated last entry is dropped. A
    // box seen edge-on leaves two points, which callers reject as fewer than 9 floats.
    hull.resize(k > 0 ? k - 1 : 0);
    std::vector<float> out;
    for (auto& p : hull) {
        out.push_back(p.x);
        // The height is a filler: rcMarkConvexPolyArea reads x and z here and takes its height
        // range as separate arguments.
        out.push_back(0);
        out.push_back(p.y);
    }
    return out;
}

// The twelve triangles of a box with their area codes: for walkable boxes only faces
// flat enough to stand on are walkable, obstacles are solid everywhere.
void AppendTriangles(const BakeBox& b, float cosSlope, std::vector<float>& verts, std::vector<unsigned char>& areas) {
    auto c = CornersOf(b);
    // Faces as corner indices (bit 0: axis 0 sign, bit 1: axis 1, bit 2: axis 2).
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (int f = 0; f < 6; ++f) {
        const int axis = f / 2;
        const float sign = (f % 2) ? 1.f : -1.f;
        // The cross product of the other two axes is perpendicular to the face even if the box is
        // skewed. Its sign depends on the handedness of the axes, so the next line turns it to
        // point outwards.
        glm::vec3 n = glm::cross(b.axes[(axis + 1) % 3], b.axes[(axis + 2) % 3]);
        if (glm::dot(n, sign * b.axes[axis]) < 0) n = -n;
        float len = glm::length(n);
        // A box squashed to no area on this face has length 0 and counts as not flat, which also
        // avoids the division. With a 45 degree limit cosSlope is about 0.707, so a face tilted by
        // 30 degrees (0.866) passes. An underside has a negative n.y and fails.
        bool flat = len > 0 && n.y / len >= cosSlope;
        unsigned char area = (b.walkable && flat) ? AreaCode(b.area) : RC_NULL_AREA;
        const int* q = faces[f];
        for (int t = 0; t < 2; ++t) {
            // Splits the face into a fan from its first corner: {1, 3, 7, 5} gives 1-3-7 and
            // 1-7-5. The winding differs between faces, which is harmless because the area is
            // decided above and rasterisation ignores winding.
            int tri[3] = {q[0], q[1 + t], q[2 + t]};
            for (int v : tri) {
                verts.push_back(c[static_cast<size_t>(v)].x);
                verts.push_back(c[static_cast<size_t>(v)].y);
                verts.push_back(c[static_cast<size_t>(v)].z);
            }
            areas.push_back(area);
        }
    }
}

// Grid shared by all tiles of a bake. orig and maxY are in world units; walkableHeight and
// walkableClimb count cell heights, while walkableRadius and borderSize count cells on the ground.
struct TileGrid {
    float orig[3];
    int tilesX, tilesZ;
    float maxY;
    int walkableHeight, walkableClimb, walkableRadius, borderSize;
};

// Owns the intermediate Recast data of one tile, so that each early return of BuildTileLayers
// releases it. The free functions accept null for stages not reached.
struct Heightfields {
    rcHeightfield* hf = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcHeightfieldLayerSet* lset = nullptr;
    ~Heightfields() {
        rcFreeHeightField(hf);
        rcFreeCompactHeightfield(chf);
        rcFreeHeightfieldLayerSet(lset);
    }
};

// Plain handle to memory from dtBuildTileCacheLayer. It has no destructor: its holder must call
// dtFree, until the tile cache takes the data over.
struct LayerBlob {
    unsigned char* data;
    int size;
};

// Rasterises the boxes touching one tile (with its border) into cache layers.
bool BuildTileLayers(BuildContext& ctx, const BakeParams& p, const TileGrid& g, int tx, int tz,
                     const std::vector<BakeBox>& boxes, const std::vector<Aabb>& bounds,
                     dtTileCacheCompressor& comp, std::vector<LayerBlob>& out) {
    const float tileWorld = static_cast<float>(p.tileSize) * p.cellSize;
    const float border = static_cast<float>(g.borderSize) * p.cellSize;
    // The tile is widened by the border on each side. With the default parameters a tile is 48 *
    // 0.25 = 12 units wide and the border 5 cells = 1.25, so tile 1 spans orig + 10.75 to orig +
    // 25.25, or 58 cells.
    float bmin[3] = {g.orig[0] + tx * tileWorld - border, g.orig[1], g.orig[2] + tz * tileWorld - border};
    float bmax[3] = {g.orig[0] + (tx + 1) * tileWorld + border, g.maxY, g.orig[2] + (tz + 1) * tileWorld + border};
    const int size = p.tileSize + 2 * g.borderSize;

    std::vector<float> verts;
    std::vector<unsigned char> areas;
    const float cosSlope = std::cos(glm::radians(p.maxSlope));
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Aabb& a = bounds[i];
        // Height is not tested because a tile covers the full height of the grid. Boxes that
        // merely touch the edge are kept.
        if (a.max.x < bmin[0] || a.min.x > bmax[0] || a.max.z < bmin[2] || a.min.z > bmax[2]) continue;
        AppendTriangles(boxes[i], cosSlope, verts, areas);
    }
    // An empty tile is no failure; it just adds no layer.
    if (areas.empty()) return true;

    Heightfields h;
    h.hf = rcAllocHeightfield();
    if (!h.hf || !rcCreateHeightfield(&ctx, *h.hf, size, size, bmin, bmax, p.cellSize, p.cellHeight)) return false;
    if (!rcRasterizeTriangles(&ctx, verts.data(), areas.data(), static_cast<int>(areas.size()), *h.hf,
                              g.walkableClimb))
        return false;
    // This filter may make low steps walkable, including the top of a low obstacle, so the ledge
    // filter has to come after it to have the last word on drops. The obstacle cut further down
    // removes such obstacle tops again.
    rcFilterLowHangingWalkableObstacles(&ctx, g.walkableClimb, *h.hf);
    rcFilterLedgeSpans(&ctx, g.walkableHeight, g.walkableClimb, *h.hf);
    rcFilterWalkableLowHeightSpans(&ctx, g.walkableHeight, *h.hf);

    h.chf = rcAllocCompactHeightfield();
    if (!h.chf || !rcBuildCompactHeightfield(&ctx, g.walkableHeight, g.walkableClimb, *h.hf, *h.chf)) return false;
    // The compact form holds what the later steps need, so the larger field is released early. The
    // pointer is cleared so that the destructor does not free it twice.
    rcFreeHeightField(h.hf);
    h.hf = nullptr;

    const float climb = static_cast<float>(g.walkableClimb) * p.cellHeight;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const BakeBox& b = boxes[i];
        // Area 0 boxes keep the code they got at rasterisation, so in an overlap the box with
        // another area wins. Among marked boxes the later one in the input wins. Marking skips
        // spans that are already unwalkable, so steep faces stay closed.
        if (!b.walkable || b.area == 0) continue;
        auto fp = FootprintOf(b);
        if (fp.size() < 9) continue;
        rcMarkConvexPolyArea(&ctx, fp.data(), static_cast<int>(fp.size() / 3), bounds[i].min.y,
                             bounds[i].max.y + climb, AreaCode(b.area), *h.chf);
    }
    // Obstacles are cut before the erosion so that it keeps agents a radius away from
    // them, as from any other edge.
    for (size_t i = 0; i < boxes.size(); ++i) {
        const BakeBox& b = boxes[i];
        if (b.walkable) continue;
        auto fp = FootprintOf(b);
        if (fp.size() < 9) continue;
        // The range starts one climb below the obstacle, so that a floor just under it is cut too,
        // and ends one cell above its top, since surfaces can read a cell high. With default
        // parameters an obstacle from 0 to 1 cuts -0.375 to 1.0625.
        rcMarkConvexPolyArea(&ctx, fp.data(), static_cast<int>(fp.size() / 3), bounds[i].min.y - climb,
                             bounds[i].max.y + p.cellHeight, RC_NULL_AREA, *h.chf);
    }
    if (g.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, g.walkableRadius, *h.chf)) return false;

    // The border has served the filters and the erosion by now; it is left out of the layers,
    // whose sides are tileSize cells.
    h.lset = rcAllocHeightfieldLayerSet();
    if (!h.lset || !rcBuildHeightfieldLayers(&ctx, *h.chf, g.borderSize, g.walkableHeight, *h.lset)) return false;

    for (int i = 0; i < h.lset->nlayers; ++i) {
        const rcHeightfieldLayer& layer = h.lset->layers[i];
        dtTileCacheLayerHeader header{};
        header.magic = DT_TILECACHE_MAGIC;
        header.version = DT_TILECACHE_VERSION;
        header.tx = tx;
        // Detour calls the second tile coordinate y; it runs along world z.
        header.ty = tz;
        // Surfaces above one another, such as a floor and a bridge over it, become separate layers
        // of the same tile.
        header.tlayer = i;
        std::memcpy(header.bmin, layer.bmin, sizeof(header.bmin));
        std::memcpy(header.bmax, layer.bmax, sizeof(header.bmax));
        header.width = static_cast<unsigned char>(layer.width);
        header.height = static_cast<unsigned char>(layer.height);
        header.minx = static_cast<unsigned char>(layer.minx);
        header.maxx = static_cast<unsigned char>(layer.maxx);
        header.miny = static_cast<unsigned char>(layer.miny);
        header.maxy = static_cast<unsigned char>(layer.maxy);
        header.hmin = static_cast<unsigned short>(layer.hmin);
        header.hmax = static_cast<unsigned short>(layer.hmax);
        LayerBlob blob{nullptr, 0};
        dtStatus st = dtBuildTileCacheLayer(&comp, &header, layer.heights, layer.areas, layer.cons, &blob.data,
                                            &blob.size);
        // Blobs already in out stay there on failure; the caller frees them.
        if (dtStatusFailed(st)) return false;
        out.push_back(blob);
    }
    return true;
}

constexpr int kMaxTiles = 4096;
constexpr int kMaxTileSize = 240;  // a layer's side is stored in a byte
constexpr int kIdBits = 22;        // tile and polygon bits of a 32-bit polygon reference

// Smallest power of two not below v: 5 gives 8, and 1 or less gives 1.
int NextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Rounds up, so it is the number of bits needed to tell v values apart: 8 gives 3.
int Log2(int v) {
    int r = 0;
    while ((1 << r) < v) ++r;
    return r;
}

}  // namespace

// Lives on the heap behind callbacks_, so the addresses the tile cache keeps stay valid as long as
// the BakedMesh.
struct BakedMesh::Callbacks {
    BumpAllocator alloc;
    PassThroughCompressor comp;
    AreaFlagsProcess process;
};

BakedMesh::BakedMesh() : callbacks_(std::make_unique<Callbacks>()) {}

BakedMesh::~BakedMesh() {
    // The body runs before the members are destroyed, so the cache is gone before its callbacks.
    // Either pointer may still be null after a bake that stopped early; both calls accept that.
    dtFreeTileCache(cache_);
    dtFreeNavMesh(mesh_);
}

std::unique_ptr<BakedMesh> BakedMesh::Bake(const BakeParams& params, const std::vector<BakeBox>& boxes,
                                           std::string& error) {
    // A copy, because the tile size may be raised below. params() reports the value really used.
    BakeParams p = params;
    std::vector<Aabb> bounds;
    bounds.reserve(boxes.size());
    bool anyWalkable = false;
    // Starts inside out, so that the first box replaces both ends. An empty list never gets to use
    // these values: it leaves anyWalkable false and returns.
    Aabb all{glm::vec3(1e30f), glm::vec3(-1e30f)};
    for (const BakeBox& b : boxes) {
        bounds.push_back(BoundsOf(b));
        all.min = glm::min(all.min, bounds.back().min);
        all.max = glm::max(all.max, bounds.back().max);
        anyWalkable = anyWalkable || b.walkable;
    }
    if (!anyWalkable) {
        error = "no walkable geometry";
        return nullptr;
    }

    TileGrid g{};
    // Whole cells from a grid anchored at the world origin keep surfaces at multiples
    // of the cell height exact.
    g.orig[0] = std::floor(all.min.x / p.cellSize) * p.cellSize - p.cellSize;
    // Snaps down to a whole cell, then goes at least one unit deeper in whole cells. With cells of
    // 0.0625 a lowest point of -0.1 snaps to -0.125, and 16 more cells give -1.125.
    g.orig[1] = std::floor(all.min.y / p.cellHeight) * p.cellHeight - std::ceil(1.0f / p.cellHeight) * p.cellHeight;
    g.orig[2] = std::floor(all.min.z / p.cellSize) * p.cellSize - p.cellSize;
    // Leaves room for an agent standing on the highest surface.
    g.maxY = all.max.y + p.agentHeight + 1.0f;
    const float extentY = g.maxY - g.orig[1];
    // Recast stores span heights in a fixed number of bits, so the whole column must fit in that
    // many cells.
    if (extentY / p.cellHeight >= static_cast<float>(RC_SPAN_MAX_HEIGHT)) {
        error = "the geometry is too tall for the cell height";
        return nullptr;
    }
    // Detour identifies a polygon with 22 bits shared by tiles and polygons; larger
    // tiles keep big levels within that budget. Counted in double: a far-flung box would
    // overflow an int count of tiles per side (or their product) and wrap to a small one.
    if (!std::isfinite(all.min.x) || !std::isfinite(all.max.x) || !std::isfinite(all.min.z) ||
        !std::isfinite(all.max.z) || !std::isfinite(all.min.y) || !std::isfinite(all.max.y)) {
        error = "the geometry is not finite";
        return nullptr;
    }
    double tilesX = 0, tilesZ = 0;
    for (;;) {
        const double tileWorld = static_cast<double>(p.tileSize) * p.cellSize;
        tilesX = std::max(1.0, std::ceil((static_cast<double>(all.max.x) + p.cellSize - g.orig[0]) / tileWorld));
        tilesZ = std::max(1.0, std::ceil((static_cast<double>(all.max.z) + p.cellSize - g.orig[2]) / tileWorld));
        if (tilesX * tilesZ <= kMaxTiles || p.tileSize >= kMaxTileSize) break;
        // Doubles up to the limit: 48, 96, 192, 240. A level 2000 units square with cells of 0.25
        // needs 167 by 167 tiles at 48, 84 by 84 at 96, and fits with 42 by 42 at 192.
        p.tileSize = std::min(kMaxTileSize, p.tileSize * 2);
    }
    if (tilesX * tilesZ > kMaxTiles) {
        // The counts are capped before the cast because converting a double outside the range of
        // long long is undefined.
        error = "the geometry spans too many tiles (" + std::to_string(static_cast<long long>(std::min(tilesX, 1e9))) +
                " by " + std::to_string(static_cast<long long>(std::min(tilesZ, 1e9))) + ", more than " +
                std::to_string(kMaxTiles) + " in all)";
        return nullptr;
    }
    // Both counts are at least 1 and their product is at most kMaxTiles, so the casts cannot
    // overflow.
    g.tilesX = static_cast<int>(tilesX);
    g.tilesZ = static_cast<int>(tilesZ);
    if (p.tileSize != params.tileSize)
        Log::Info("Navigation bake: tile size raised to {} cells for a large level", p.tileSize);

    // Height and radius round up and climb rounds down, so the mesh never promises more than the
    // agent can do. The defaults give 32, floor(6.4) = 6 and 2.
    g.walkableHeight = static_cast<int>(std::ceil(p.agentHeight / p.cellHeight));
    g.walkableClimb = static_cast<int>(std::floor(p.maxClimb / p.cellHeight));
    g.walkableRadius = static_cast<int>(std::ceil(p.agentRadius / p.cellSize));
    // The border must reach beyond the erosion radius, or walls just across a tile edge would not
    // push the walkable area back on this side.
    g.borderSize = g.walkableRadius + 3;

    // From here on, a failed return destroys this object and with it the cache and the mesh, but
    // not the blobs still waiting in the list.
    auto baked = std::unique_ptr<BakedMesh>(new BakedMesh());
    baked->params_ = p;
    baked->tilesX_ = g.tilesX;
    baked->tilesZ_ = g.tilesZ;

    BuildContext ctx;
    std::vector<LayerBlob> blobs;
    auto freeBlobs = [&blobs](size_t from) {
        for (size_t i = from; i < blobs.size(); ++i) dtFree(blobs[i].data);
    };
    for (int tz = 0; tz < g.tilesZ; ++tz)
        for (int tx = 0; tx < g.tilesX; ++tx) {
            // A large bake takes seconds; a SIGINT or SIGTERM must not wait for it.
            if (ShutdownSignals::Requested()) {
                freeBlobs(0);
                error = "stopped: the game is shutting down";
                return nullptr;
            }
            if (!BuildTileLayers(ctx, p, g, tx, tz, boxes, bounds, baked->callbacks_->comp, blobs)) {
                freeBlobs(0);
                error = "a tile could not be rasterised";
                return nullptr;
            }
        }
    if (blobs.empty()) {
        error = "nothing walkable remains after the obstacles and the agent's size";
        return nullptr;
    }
    const int layerCount = static_cast<int>(blobs.size());
    baked->layers_ = layerCount;
    // The tile count is rounded up to a power of two: 100 layers take 128 slots, or 7 bits, and
    // leave 15 bits, or 32768 polygons per tile. The limit of 14 keeps at least 8 bits, or 256
    // polygons.
    const int tileBits = Log2(NextPow2(layerCount));
    if (tileBits > 14) {
        freeBlobs(0);
        error = "the geometry has too many tile layers";
        return nullptr;
    }

    dtTileCacheParams tcp{};
    std::memcpy(tcp.orig, g.orig, sizeof(tcp.orig));
    tcp.cs = p.cellSize;
    tcp.ch = p.cellHeight;
    tcp.width = p.tileSize;
    tcp.height = p.tileSize;
    // The tile cache takes the agent's size in world units, unlike the Recast steps, which took
    // cells.
    tcp.walkableHeight = p.agentHeight;
    tcp.walkableRadius = p.agentRadius;
    tcp.walkableClimb = p.maxClimb;
    tcp.maxSimplificationError = 1.3f;
    tcp.maxTiles = layerCount;
    tcp.maxObstacles = std::max(1, p.maxObstacles);

    baked->cache_ = dtAllocTileCache();
    if (!baked->cache_ || dtStatusFailed(baked->cache_->init(&tcp, &baked->callbacks_->alloc,
                                                             &baked->callbacks_->comp, &baked->callbacks_->process))) {
        freeBlobs(0);
        error = "the tile cache could not be set up";
        return nullptr;
    }

    dtNavMeshParams nmp{};
    std::memcpy(nmp.orig, g.orig, sizeof(nmp.orig));
    nmp.tileWidth = static_cast<float>(p.tileSize) * p.cellSize;
    nmp.tileHeight = nmp.tileWidth;
    nmp.maxTiles = NextPow2(layerCount);
    // The other 10 bits of a reference go to Detour's salt, which is the fewest its init accepts.
    nmp.maxPolys = 1 << (kIdBits - tileBits);
    baked->mesh_ = dtAllocNavMesh();
    if (!baked->mesh_ || dtStatusFailed(baked->mesh_->init(&nmp))) {
        freeBlobs(0);
        error = "the navigation mesh could not be set up";
        return nullptr;
    }

    for (size_t i = 0; i < blobs.size(); ++i) {
        // On success the cache owns the data and frees it. On failure this blob is still ours, as
        // are those after it; the earlier ones go with the cache.
        dtStatus st = baked->cache_->addTile(blobs[i].data, blobs[i].size, DT_COMPRESSEDTILE_FREE_DATA, nullptr);
        if (dtStatusFailed(st)) {
            dtFree(blobs[i].data);
            freeBlobs(i + 1);
            error = "the tile cache refused a layer";
            return nullptr;
        }
    }
    // Runs after all layers are added, because one call builds all layers of a tile column. A
    // column without layers succeeds and builds nothing.
    for (int tz = 0; tz < g.tilesZ; ++tz)
        for (int tx = 0; tx < g.tilesX; ++tx)
            if (dtStatusFailed(baked->cache_->buildNavMeshTilesAt(tx, tz, baked->mesh_))) {
                error = "a tile could not be built";
                return nullptr;
            }
    // A tile with more polygons than its share of the reference bits would hand out
    // references that name another tile's polygons.
    const dtNavMesh* mesh = baked->mesh_;
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh->getTile(i);
        // Slots without a tile have no header; there can be some because the slot count was
        // rounded up.
        if (tile && tile->header && tile->header->polyCount > nmp.maxPolys) {
            error = "a tile has " + std::to_string(tile->header->polyCount) + " polygons, more than the " +
                    std::to_string(nmp.maxPolys) + " that " + std::to_string(layerCount) + " tile layers leave";
            return nullptr;
        }
    }
    return baked;
}

}  // namespace bh::nav
